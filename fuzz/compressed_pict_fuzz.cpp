// Whole QuickTime-compressed pictures through DecodePict: the records the opcode walk
// finds (with its 532-byte resynchronising step), band placement, and every band's
// JPEG data through the decoder.
// The scanner is left out (its own fuzzer covers it) so that every input reaches
// the records: bytes 0-1 and 2-3 are the picture's width and height (each limited
// to 1-1024), the rest is the picture data from the first 0x8200 record to the end
// of the file (its first two bytes forced to 0x8200), copied into a block of exactly
// its size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/bmp_image.h"
#include "pict/decode_pict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (4u << 20)) return 0;
    const int32_t width = 1 + (((data[0] << 8) | data[1]) & 1023);
    const int32_t height = 1 + (((data[2] << 8) | data[3]) & 1023);
    std::vector<uint8_t> picture(data + 4, data + size);
    picture.shrink_to_fit();
    // Always a compressed picture: the first record's opcode is what the scanner found.
    if (picture.size() >= 2) {
        picture[0] = 0x82;
        picture[1] = 0x00;
    }
    uint8_t* image = nullptr;
    int32_t capacity = 0;
    PictScan scan;
    scan.kind = PictKind::kCompressed;
    scan.bits = 24;
    scan.width = width;
    scan.height = height;
    scan.length = static_cast<int32_t>(picture.size());
    const PictDecode decoded = DecodePict(picture.data(), scan, image, capacity);
    const int32_t imageLength = decoded.imageLength, bands = decoded.bandCount;
    if (imageLength != 54 + static_cast<int32_t>(BmpStride24(width)) * height) std::abort();
    if (image[0] != 'B' || image[1] != 'M' || LoadLE32(image + 2) != static_cast<uint32_t>(imageLength)) std::abort();
    if (bands < 0) std::abort();
    FreeBuffer(image, capacity);
    return 0;
}
