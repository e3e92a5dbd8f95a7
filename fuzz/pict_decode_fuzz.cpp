// Scan + decode of a whole PICT file held in memory: the picture start, the opcode
// walk and the scanner's checks (through the same in-memory steps ScanPict runs after
// reading a file), and DecodePict for every picture they accept: pixel maps, JPEG
// bands, bitmap records of every kind, QuickTime codecs and composition. The input is
// copied into a block of exactly its size so that any read past the file data is
// caught by the address sanitizer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/bmp_image.h"
#include "pict/decode_pict.h"
#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"

namespace {
// Pictures whose BMP would be larger are valid but only slow the fuzzer down.
constexpr int32_t kMaxFuzzImageBytes = 64 << 20;
// Images decoded on the way to a composed picture: the same bound in pixels.
constexpr int64_t kMaxFuzzPixels = 16 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (16u << 20)) return 0;
    std::vector<uint8_t> file(data, data + size);
    file.shrink_to_fit();

    PictScan scan;
    if (ScanPict(file.data(), static_cast<int32_t>(size), scan) != kScanOk) return 0;
    if (scan.offset < 0 || scan.length < 0 || int64_t{scan.offset} + scan.length > static_cast<int64_t>(size))
        std::abort();
    // An accepted picture has an image or draws something.
    if (scan.records.empty() && !DrawsSomething(scan.drawing)) std::abort();
    if (scan.records.empty()) return 0;  // drawing alone: the drawing fuzzer's
    for (const PictImageRecord& record : scan.records)
        if (record.offset < 0 || record.offset >= scan.end) std::abort();

    BmpLayout layout;
    if (!BmpImageLayout(scan.bits, scan.width, scan.height, layout)) std::abort();  // refused with 17
    if (layout.length > kMaxFuzzImageBytes) return 0;

    uint8_t* image = nullptr;
    int32_t capacity = 0;
    const PictDecode decoded = DecodePict(file.data(), scan, image, capacity, kMaxFuzzPixels);
    const int32_t imageLength = decoded.imageLength;
    // The pixel map of old and JPEG bands always give an image; a picture decoded
    // record by record may have none to place (a codec not decoded, images too large).
    if (imageLength <= 0) {
        if (scan.historic || HoldsJpegBands(scan)) std::abort();
        FreeBuffer(image, capacity);
        return 0;
    }
    // A complete BMP: its size field is the image length, its size the one reported.
    if (image[0] != 'B' || image[1] != 'M' || LoadLE32(image + 2) != uint32_t(imageLength)) std::abort();
    if (decoded.width <= 0 || decoded.height <= 0) std::abort();
    if ((scan.historic || HoldsJpegBands(scan)) && (decoded.width != scan.width || decoded.height != scan.height))
        std::abort();
    FreeBuffer(image, capacity);
    return 0;
}
