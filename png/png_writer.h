// PNG output of a decoded picture. The one place that knows the PNG library; callers
// hand over the image (base/image.h), or rows of their own, and a sink for the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/image.h"

// The rows the writer reads: 8 bits per pixel, each an index into a 256-entry
// palette, or 24 bits per pixel stored blue, green, red. Rows are reached from the
// top row by rowStep bytes (negative for rows kept bottom-up, as an image keeps them).
struct PngPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;  // 8 or 24
    std::array<PaletteEntry, 256> palette{};  // 8 bits only
    const uint8_t* topRow = nullptr;
    ptrdiff_t rowStep = 0;
    // Resolution in pixels per metre; 0 when unknown, and then no pHYs chunk is
    // written.
    uint32_t pixelsPerMetreX = 0;
    uint32_t pixelsPerMetreY = 0;
};

// Takes the next bytes of the PNG file; false stops the writing (the sink keeps
// the reason, which is what the caller reports).
using PngSink = std::function<bool(const uint8_t* bytes, size_t count)>;

// The rows of `image`: every indexed depth as 8 bits with the whole palette (entries
// the picture does not define black), so that indices stay as they are, the colour
// images as 24 bits, with the image's resolution. False for an empty image.
bool PngPictureOf(const CImage& image, PngPicture& picture);

enum class PngWriteResult { ok, sinkFailed, badPicture, libraryFailed };

// 8-bit pictures become palette PNGs (every one of the 256 entries kept, so indices
// stay as they are), 24-bit ones RGB PNGs with 8 bits a sample. Compression favours
// speed: a conversion of thousands of scans should be bound by reading and decoding,
// not by deflate.
PngWriteResult WritePng(const PngPicture& picture, const PngSink& sink);

// The image as a PNG: PngPictureOf, then WritePng; badPicture for an empty image.
PngWriteResult WritePng(const CImage& image, const PngSink& sink);
