// The decoded picture as a plain value: what every decoder writes and every writer
// (BMP, PNG), the trimmer, the viewer and the library read. Nothing but the BMP
// writer and reader knows a BMP header.
//
// Rows are kept in one block, bottom row first, each padded to a multiple of 4 bytes,
// and colour pixels as blue, green, red: the layout of a bitmap file's pixel array.
// The band decoders write straight into it from several threads, and a bitmap output
// is its header followed by this block unchanged, so a picture is never copied or
// reordered on its way out. Row(y) hides the order: y = 0 is the top row.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/buffer_pool.h"

enum class PixelFormat : uint8_t {
    // One byte per pixel, an index into the palette. The depth says how many
    // palette entries the picture can reach (2, 4, 16, 256); storage is always a byte.
    kIndexed1,
    kIndexed2,
    kIndexed4,
    kIndexed8,
    kBgr24,  // three bytes per pixel: blue, green, red
};

constexpr bool IsIndexed(PixelFormat f) { return f != PixelFormat::kBgr24; }
constexpr int32_t BytesPerPixel(PixelFormat f) { return IsIndexed(f) ? 1 : 3; }

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// The largest image the system builds: every size here is a signed 32-bit value and
// a bitmap file stores its size in 32 bits, so 2^31 - 1 bytes less the largest
// bitmap header is the natural ceiling; no real PICT comes near it (a 16383 x 16383
// 24-bit picture is about 805 MB).
constexpr int64_t kMaxImageBytes = INT32_MAX - 1078;

// Padded row length: (n + 3) with the two low bits cleared, in 64 bits so that a
// width from a file cannot overflow.
constexpr int64_t ImageStride(PixelFormat f, int64_t width) {
    return (width * BytesPerPixel(f) + 3) & ~int64_t{3};
}

class CImage {
public:
    CImage() = default;
    // Blocks come from and go back to `pool` (null: the heap).
    explicit CImage(CBufferPool* pool) : m_block(pool) {}
    // A moved-from image is empty (and holds no block).
    CImage(CImage&& other) noexcept { *this = std::move(other); }
    CImage& operator=(CImage&& other) noexcept {
        if (this == &other) return *this;
        m_block = std::move(other.m_block);
        m_format = other.m_format;
        m_width = other.m_width;
        m_height = other.m_height;
        m_stride = other.m_stride;
        m_palette = other.m_palette;
        m_paletteSize = other.m_paletteSize;
        m_pixelsPerMetreX = other.m_pixelsPerMetreX;
        m_pixelsPerMetreY = other.m_pixelsPerMetreY;
        other.Clear();
        return *this;
    }
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Shapes the image for `format`, width x height, keeping the block when it is
    // large enough (contents undefined; the palette is cleared to black and its size
    // set to 0). False, with the image left empty and nothing allocated, when a side
    // is not positive or the pixels would pass kMaxImageBytes.
    bool Reset(PixelFormat format, int32_t width, int32_t height) {
        Clear();
        if (width <= 0 || height <= 0) return false;
        const int64_t stride = ImageStride(format, width);
        if (stride > kMaxImageBytes / height) return false;
        m_block.Reserve(static_cast<int32_t>(stride * height));
        m_format = format;
        m_width = width;
        m_height = height;
        m_stride = static_cast<int32_t>(stride);
        return true;
    }

    // Empty again; the block is kept for the next Reset.
    void Clear() {
        m_width = m_height = m_stride = 0;
        m_format = PixelFormat::kBgr24;
        m_palette = {};
        m_paletteSize = 0;
        m_pixelsPerMetreX = m_pixelsPerMetreY = 0;
    }
    // Empty, and the block handed back.
    void Free() {
        Clear();
        m_block.Free();
    }

    bool Empty() const { return m_width == 0; }
    PixelFormat Format() const { return m_format; }
    bool Indexed() const { return IsIndexed(m_format); }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t Stride() const { return m_stride; }

    // Narrows the image to its first width x height pixels in place: the block and
    // its bytes stay as they lie, so the caller has already moved the rows it keeps
    // to where the narrower layout has them (bottom row first, at the new stride).
    // False, with nothing changed, when a side is not positive or larger than now.
    bool Shrink(int32_t width, int32_t height) {
        if (width <= 0 || height <= 0 || width > m_width || height > m_height) return false;
        m_width = width;
        m_height = height;
        m_stride = static_cast<int32_t>(ImageStride(m_format, width));
        return true;
    }

    // Top-down row access.
    uint8_t* Row(int32_t y) { return m_block.Data() + int64_t{m_height - 1 - y} * m_stride; }
    const uint8_t* Row(int32_t y) const { return m_block.Data() + int64_t{m_height - 1 - y} * m_stride; }

    // The whole pixel block, bottom row first: Stride() * Height() bytes.
    uint8_t* Pixels() { return m_block.Data(); }
    const uint8_t* Pixels() const { return m_block.Data(); }
    int32_t PixelBytes() const { return m_stride * m_height; }
    // Bytes of the block held, at least PixelBytes() (a kept block may be larger).
    int32_t Capacity() const { return m_block.Capacity(); }

    // Indexed images: entries the picture does not define stay black.
    std::array<PaletteEntry, 256>& Palette() { return m_palette; }
    const std::array<PaletteEntry, 256>& Palette() const { return m_palette; }
    int32_t PaletteSize() const { return m_paletteSize; }
    void SetPaletteSize(int32_t n) { m_paletteSize = n < 0 ? 0 : (n > 256 ? 256 : n); }

    // The resolution the picture records, for the outputs that carry one; 0: none.
    uint32_t PixelsPerMetreX() const { return m_pixelsPerMetreX; }
    uint32_t PixelsPerMetreY() const { return m_pixelsPerMetreY; }
    void SetPixelsPerMetre(uint32_t x, uint32_t y) {
        m_pixelsPerMetreX = x;
        m_pixelsPerMetreY = y;
    }

    CBufferPool* Pool() const { return m_block.Pool(); }

private:
    CByteBlock m_block;
    PixelFormat m_format = PixelFormat::kBgr24;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    std::array<PaletteEntry, 256> m_palette{};
    int32_t m_paletteSize = 0;
    uint32_t m_pixelsPerMetreX = 0;
    uint32_t m_pixelsPerMetreY = 0;
};

// Row y (top-down) of a 24-bit image from `rgb`, Width() pixels of red, green, blue
// (the order drawing canvases and reduced decodes keep), its padding cleared so that
// every byte of the block is defined.
inline void StoreRgbRow(CImage& image, int32_t y, const uint8_t* rgb) {
    const int64_t rowBytes = 3 * int64_t{image.Width()};
    uint8_t* row = image.Row(y);
    for (int64_t x = 0; x < rowBytes; x += 3) {
        row[x] = rgb[x + 2];
        row[x + 1] = rgb[x + 1];
        row[x + 2] = rgb[x];
    }
    std::memset(row + rowBytes, 0, static_cast<size_t>(image.Stride() - rowBytes));
}
