// PNG output of a decoded picture. The one place that knows the PNG library; callers
// hand over the picture as it lies in a BMP image buffer and a sink for the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// A picture in the two layouts of the BMP image buffer: 8 bits per pixel with a
// 256-entry palette (blue, green, red, 0), or 24 bits per pixel stored blue, green,
// red. Rows are reached from the top row by rowStep bytes (negative for the
// bottom-up rows of a BMP file).
struct PngPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;         // 8 or 24
    const uint8_t* palette = nullptr; // 8 bits only: 256 * 4 bytes
    const uint8_t* topRow = nullptr;
    ptrdiff_t rowStep = 0;
    // Resolution in pixels per metre (the BMP header's fields); 0 when unknown, and
    // then no pHYs chunk is written.
    uint32_t pixelsPerMetreX = 0;
    uint32_t pixelsPerMetreY = 0;
};

// Takes the next bytes of the PNG file; false stops the writing (the sink keeps
// the reason, which is what the caller reports).
using PngSink = std::function<bool(const uint8_t* bytes, size_t count)>;

// The picture described by a complete BMP image buffer of either layout; false when
// the headers do not describe one inside `length` bytes.
bool PngPictureOfBmp(const uint8_t* image, size_t length, PngPicture& picture);

enum class PngWriteResult { ok, sinkFailed, badPicture, libraryFailed };

// 8-bit pictures become palette PNGs (every one of the 256 entries kept, so indices
// stay as they are), 24-bit ones RGB PNGs with 8 bits a sample. Compression favours
// speed: a conversion of thousands of scans should be bound by reading and decoding,
// not by deflate.
PngWriteResult WritePng(const PngPicture& picture, const PngSink& sink);
