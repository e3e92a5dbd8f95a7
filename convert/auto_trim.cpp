#include "convert/auto_trim.h"

#include <cstring>

#include "bmp/bmp_file.h"

namespace {

// What the trim needs of the headers, checked against the buffer so that no scan
// or move can leave it.
struct TrimLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;  // 1 (palette index) or 3
    int32_t stride = 0;
    int32_t pixelOffset = 0;
    const uint8_t* palette = nullptr;  // 256 entries of blue, green, red, 0; 8-bit only
};

bool ReadTrimLayout(const uint8_t* image, int32_t size, TrimLayout& out) {
    if (image == nullptr || size < kBmpHeaderSize24) return false;
    const int32_t offBits = static_cast<int32_t>(LoadLE32(image + 10));
    const int32_t width = static_cast<int32_t>(LoadLE32(image + 18));
    const int32_t height = static_cast<int32_t>(LoadLE32(image + 22));
    const int32_t bitCount = LoadLE16(image + 28);
    if (width <= 0 || height <= 0 || offBits < kBmpHeaderSize24) return false;
    const bool indexed = bitCount < 16;
    if (indexed && (size < kBmpHeaderSize8 || offBits < kBmpHeaderSize8)) return false;
    const int64_t stride = indexed ? BmpStride8(width) : BmpStride24(width);
    if (offBits > size || stride > (int64_t{size} - offBits) / height) return false;
    out.width = width;
    out.height = height;
    out.bytesPerPixel = indexed ? 1 : 3;
    out.stride = static_cast<int32_t>(stride);
    out.pixelOffset = offBits;
    out.palette = indexed ? image + kBmpHeaderSize24 : nullptr;
    return true;
}

// Content: not light (AND of the channels below 0xC0) and not dark (OR above the level).
inline bool IsContent(uint8_t blue, uint8_t green, uint8_t red, int trimLevel) {
    return (blue & green & red) < 0xC0 && (blue | green | red) > trimLevel;
}

inline bool IsContentPixel(const TrimLayout& layout, const uint8_t* pixel, int trimLevel) {
    if (layout.palette != nullptr) {
        const uint8_t* entry = layout.palette + 4 * size_t{pixel[0]};
        return IsContent(entry[0], entry[1], entry[2], trimLevel);
    }
    return IsContent(pixel[0], pixel[1], pixel[2], trimLevel);
}

}  // namespace

int AutoTrimBitmap(uint8_t* image, int32_t& size, int trimLevel) {
    if (image == nullptr || size < kBmpHeaderSize24) return kTrimWrite;
    if (LoadLE16(image + 28) < 8) return kTrimWrite;
    TrimLayout layout;
    if (!ReadTrimLayout(image, size, layout)) return kTrimWrite;

    // The bounding box of the content pixels in stored row order (row 0 is the
    // bottom of the picture). Scanning row by row finds the same box as scanning
    // the four edges inwards, and reads memory in order.
    uint8_t* pixels = image + layout.pixelOffset;
    const int32_t bpp = layout.bytesPerPixel;
    int32_t left = layout.width, right = -1, first = -1, last = -1;
    for (int32_t y = 0; y < layout.height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * layout.stride;
        int32_t x = 0;
        while (x < layout.width && !IsContentPixel(layout, row + static_cast<size_t>(x) * bpp, trimLevel)) ++x;
        if (x == layout.width) continue;
        int32_t xr = layout.width - 1;
        while (xr > x && !IsContentPixel(layout, row + static_cast<size_t>(xr) * bpp, trimLevel)) --xr;
        if (first < 0) first = y;
        last = y;
        if (x < left) left = x;
        if (xr > right) right = xr;
    }
    if (first < 0) return kTrimNothing;
    if (left == 0 && right == layout.width - 1 && first == 0 && last == layout.height - 1) return kTrimWrite;

    const int32_t newWidth = right - left + 1;
    const int32_t newHeight = last - first + 1;
    const size_t rowBytes = static_cast<size_t>(newWidth) * bpp;
    const int32_t newStride =
        static_cast<int32_t>(bpp == 1 ? BmpStride8(newWidth) : BmpStride24(newWidth));
    for (int32_t i = 0; i < newHeight; ++i) {
        uint8_t* to = pixels + static_cast<size_t>(i) * newStride;
        const uint8_t* from = pixels + static_cast<size_t>(first + i) * layout.stride + static_cast<size_t>(left) * bpp;
        std::memmove(to, from, rowBytes);  // the destination never lies after its source, but may overlap it
        std::memset(to + rowBytes, 0, static_cast<size_t>(newStride) - rowBytes);
    }

    // The rows start at bfOffBits, which is 1078 with the palette and 54 without in
    // the two layouts the system builds; counting from it keeps bfSize true for any
    // header that passed the layout check.
    const int32_t newSize = layout.pixelOffset + newStride * newHeight;
    StoreLE32(image + 2, static_cast<uint32_t>(newSize));
    StoreLE32(image + 18, static_cast<uint32_t>(newWidth));
    StoreLE32(image + 22, static_cast<uint32_t>(newHeight));
    size = newSize;
    return kTrimWrite;
}
