// DecodeBand on its own: any stream, into a picture buffer of exactly its size, at
// a band offset that may point below, into or beyond the buffer's pixel rows. The
// data is copied into a block of exactly its size, so any read past the band's data
// or write outside the picture is caught by the address sanitizer.
//
// Input: byte 0 picks the picture width (1 + 3 * b0), byte 1 the height (1 + b1),
// byte 2 the band offset in rows (signed), byte 3 an extra byte offset (signed);
// the rest is the band's JPEG stream. Also the header check alone (a decoded band
// must pass it) and the measure of where the band's data ends, on the stream and on
// its first half.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "jpeg/band_decoder.h"
#include "base/bmp_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const int32_t width = 1 + 3 * data[0];
    const int32_t height = 1 + data[1];
    const int32_t stride = static_cast<int32_t>(BmpStride24(width));
    const int32_t bandOffset = 54 + stride * static_cast<int8_t>(data[2]) + static_cast<int8_t>(data[3]);
    std::vector<uint8_t> jpeg(data + 4, data + size);
    jpeg.shrink_to_fit();
    const int32_t imageLength = 54 + stride * height;
    std::vector<uint8_t> image(static_cast<size_t>(imageLength), 0xA5);
    image.shrink_to_fit();
    // About 12 KB: on the heap, zeroed like the one a picture's decoding creates.
    auto decoder = std::make_unique<JpegBandDecoder>();
    const JpegResult result = decoder->DecodeBand(jpeg.data(), static_cast<int32_t>(jpeg.size()), image.data(), imageLength,
                                           bandOffset, width, height);
    if (result != kJpegOk && result != kJpegRefused) std::abort();
    if (result == kJpegOk && (image[0] != 'B' || LoadLE32(image.data() + 2) != static_cast<uint32_t>(imageLength)))
        std::abort();
    // Only headers a baseline decoder accepts are decoded.
    const bool valid = BaselineHeadersValid(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    if (result == kJpegOk && !valid) std::abort();
    // A second band on the same record, as in a picture of several bands: the same
    // stream cut short in mid-data, as a record whose data size says too little.
    const int32_t half = static_cast<int32_t>(jpeg.size() / 2);
    decoder->DecodeBand(jpeg.data(), half, image.data(), imageLength, 54, width, height);
    // Where the data ends: never more rows than the frame has, never a byte outside it.
    for (const int32_t length : {static_cast<int32_t>(jpeg.size()), half}) {
        BandEnd end;
        if (!MeasureBandEnd(*decoder, jpeg.data(), length, end)) continue;
        if (end.rowsHeld < 0 || end.rowsHeld > decoder->frameHeight || end.keepEnd < jpeg.data() ||
            end.keepEnd > jpeg.data() + length)
            std::abort();
    }
    return 0;
}
