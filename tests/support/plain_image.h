// The tests' plain view of an image: rows top-down without padding, colour pixels as
// red, green, blue, the palette as red, green, blue triples. Expected values in the
// tests are written this way; Plain and ToImage convert at the decoders' interface,
// which holds images in the bitmap row layout (bottom-up, blue first, padded).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/image.h"

namespace testsupport {

struct PlainImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 3;  // 1: each pixel an index into palette
    int32_t paletteSize = 0;
    uint8_t palette[256][3] = {};
    std::vector<uint8_t> pixels;

    uint8_t* Row(int32_t y) { return pixels.data() + int64_t{y} * width * bytesPerPixel; }
    const uint8_t* Row(int32_t y) const { return pixels.data() + int64_t{y} * width * bytesPerPixel; }
};

inline PlainImage Plain(const CImage& image) {
    PlainImage out;
    if (image.Empty()) return out;
    out.width = image.Width();
    out.height = image.Height();
    out.bytesPerPixel = image.Indexed() ? 1 : 3;
    out.paletteSize = image.PaletteSize();
    for (size_t i = 0; i < 256; ++i) {
        out.palette[i][0] = image.Palette()[i].red;
        out.palette[i][1] = image.Palette()[i].green;
        out.palette[i][2] = image.Palette()[i].blue;
    }
    out.pixels.resize(static_cast<size_t>(int64_t{out.width} * out.height * out.bytesPerPixel));
    for (int32_t y = 0; y < out.height; ++y) {
        const uint8_t* src = image.Row(y);
        uint8_t* dst = out.Row(y);
        if (out.bytesPerPixel == 1) {
            std::memcpy(dst, src, static_cast<size_t>(out.width));
            continue;
        }
        for (int32_t x = 0; x < out.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

inline CImage ToImage(const PlainImage& plain) {
    CImage image;
    if (!image.Reset(plain.bytesPerPixel == 1 ? PixelFormat::kIndexed8 : PixelFormat::kBgr24, plain.width,
                     plain.height))
        return image;
    std::memset(image.Pixels(), 0, static_cast<size_t>(image.PixelBytes()));
    for (size_t i = 0; i < 256; ++i)
        image.Palette()[i] = PaletteEntry{plain.palette[i][0], plain.palette[i][1], plain.palette[i][2]};
    image.SetPaletteSize(plain.paletteSize);
    for (int32_t y = 0; y < plain.height; ++y) {
        const uint8_t* src = plain.Row(y);
        uint8_t* dst = image.Row(y);
        if (plain.bytesPerPixel == 1) {
            std::memcpy(dst, src, static_cast<size_t>(plain.width));
            continue;
        }
        for (int32_t x = 0; x < plain.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return image;
}

}  // namespace testsupport
