#include "convert/auto_trim.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "base/image.h"

namespace {

// The rows the trim reads and moves: bottom row first, as an image keeps them.
struct TrimRows {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    PixelFormat format = PixelFormat::kBgr24;
    const std::array<PaletteEntry, 256>* palette = nullptr;  // indexed only
};

// Content: not light (AND of the channels below 0xC0) and not dark (OR above the level).
inline bool IsContent(uint8_t blue, uint8_t green, uint8_t red, int trimLevel) {
    return (blue & green & red) < 0xC0 && (blue | green | red) > trimLevel;
}

inline bool IsContentPixel(const TrimRows& rows, const uint8_t* pixel, int trimLevel) {
    if (rows.palette != nullptr) {
        const PaletteEntry& entry = (*rows.palette)[pixel[0]];
        return IsContent(entry.blue, entry.green, entry.red, trimLevel);
    }
    return IsContent(pixel[0], pixel[1], pixel[2], trimLevel);
}

struct TrimBox {
    int32_t width = 0;
    int32_t height = 0;
    bool whole = false;
};

// Crops the rows in place to the box of the content pixels, moved to the start of
// the block at the narrower stride. A box of width 0: no content at all.
TrimBox TrimInPlace(TrimRows& rows, int trimLevel) {
    // The bounding box of the content pixels in stored row order (row 0 is the
    // bottom of the picture). Scanning row by row finds the same box as scanning
    // the four edges inwards, and reads memory in order.
    const int32_t bpp = BytesPerPixel(rows.format);
    int32_t left = rows.width, right = -1, first = -1, last = -1;
    for (int32_t y = 0; y < rows.height; ++y) {
        const uint8_t* row = rows.pixels + static_cast<size_t>(y) * rows.stride;
        int32_t x = 0;
        while (x < rows.width && !IsContentPixel(rows, row + static_cast<size_t>(x) * bpp, trimLevel)) ++x;
        if (x == rows.width) continue;
        int32_t xr = rows.width - 1;
        while (xr > x && !IsContentPixel(rows, row + static_cast<size_t>(xr) * bpp, trimLevel)) --xr;
        if (first < 0) first = y;
        last = y;
        if (x < left) left = x;
        if (xr > right) right = xr;
    }
    if (first < 0) return TrimBox{};
    if (left == 0 && right == rows.width - 1 && first == 0 && last == rows.height - 1)
        return TrimBox{rows.width, rows.height, true};

    const int32_t newWidth = right - left + 1;
    const int32_t newHeight = last - first + 1;
    const size_t rowBytes = static_cast<size_t>(newWidth) * bpp;
    const int32_t newStride = static_cast<int32_t>(ImageStride(rows.format, newWidth));
    for (int32_t i = 0; i < newHeight; ++i) {
        uint8_t* to = rows.pixels + static_cast<size_t>(i) * newStride;
        const uint8_t* from =
            rows.pixels + static_cast<size_t>(first + i) * rows.stride + static_cast<size_t>(left) * bpp;
        std::memmove(to, from, rowBytes);  // the destination never lies after its source, but may overlap it
        std::memset(to + rowBytes, 0, static_cast<size_t>(newStride) - rowBytes);
    }
    return TrimBox{newWidth, newHeight, false};
}

}  // namespace

int AutoTrimImage(CImage& image, int trimLevel) {
    if (image.Empty()) return kTrimWrite;
    TrimRows rows{image.Pixels(), image.Width(), image.Height(), image.Stride(), image.Format(),
                  image.Indexed() ? &image.Palette() : nullptr};
    const TrimBox box = TrimInPlace(rows, trimLevel);
    if (box.width == 0) return kTrimNothing;
    if (!box.whole) image.Shrink(box.width, box.height);
    return kTrimWrite;
}
