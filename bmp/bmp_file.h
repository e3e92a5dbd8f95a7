// The bitmap file format, written once: an image (base/image.h) is a BMP file's
// headers followed by its own pixel block unchanged, since the image keeps its rows
// in the bitmap pixel-array layout. Two layouts only: 8 bits with a 256-entry
// palette for every indexed image, 24 bits otherwise. The writer never copies the
// pixels; the streamed output takes the header bytes alone and sends the pixel
// block after them (at BmpPixelOffset) as bands finish. The reader gives back an
// image from such a file (the tests read the program's outputs through it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/image.h"

constexpr int32_t kBmpHeaderSize24 = 54;   // 14 + 40
constexpr int32_t kBmpHeaderSize8 = 1078;  // 14 + 40 + 256 * 4
constexpr int32_t kBmpMaxHeaderSize = kBmpHeaderSize8;

// The largest BMP file the system writes: sizes are signed 32-bit values.
constexpr int64_t kMaxBmpImageBytes = INT32_MAX;

// Row strides: (n + 3) with the two low bits cleared, in 64 bits so that a width
// from a file cannot overflow.
constexpr int64_t BmpStride8(int64_t width) { return (width + 3) & ~int64_t{3}; }
constexpr int64_t BmpStride24(int64_t width) { return (3 * width + 3) & ~int64_t{3}; }

struct BmpLayout {
    int32_t headerSize = 0;  // offset of the pixel rows: 1078 or 54
    int32_t stride = 0;      // bytes per row, a multiple of 4
    int32_t length = 0;      // headerSize + stride * height: the BMP file size
    int32_t bmpBits = 0;     // 8 or 24
};

// The layout of a file of `bits` (8: the palette layout, anything else 24 bits).
// False when a side is not positive or the file would pass kMaxBmpImageBytes.
bool BmpImageLayout(int32_t bits, int32_t width, int32_t height, BmpLayout& out);

inline void StoreLE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The 14-byte file header and the 40-byte info header at out[0..53], for a file of
// `bmpBits` (8 or 24) whose pixels start at headerSize: "BM", file size, pixel
// offset, 40, width, height (positive: rows bottom-up), one plane, bits per pixel,
// no compression, no resolution, colours used (256 for 8 bits, else 0).
void WriteBmpHeaders(uint8_t* out, int32_t width, int32_t height, int32_t bmpBits, int32_t headerSize,
                     int32_t stride);

// Bytes before the pixel block in the image's file: 1078 for an indexed image, 54
// otherwise; 0 for an empty image (which has no file).
int32_t BmpHeaderSize(const CImage& image);
// Where the pixel block starts in the file: the header size.
inline int32_t BmpPixelOffset(const CImage& image) { return BmpHeaderSize(image); }
// The whole file's size; 0 for an empty image or one whose file would pass
// kMaxBmpImageBytes.
int32_t BmpFileSize(const CImage& image);

// The file header, the info header and (indexed) the palette, BmpHeaderSize(image)
// bytes at `out`: "BM", file size, pixel offset, 40, width, height (positive: rows
// bottom-up), one plane, 8 or 24 bits, no compression, the image's pixels per metre,
// colours used (256 for 8 bits, else 0); palette entries the image does not define
// are black. Returns the bytes written, 0 (nothing written) when BmpFileSize is 0.
int32_t WriteBmpHeader(const CImage& image, uint8_t* out);

// The file in pieces, in order: the header bytes, then the pixel block itself.
// False (nothing written) when BmpFileSize is 0.
using BmpSink = std::function<void(const uint8_t* bytes, size_t count)>;
bool WriteBmp(const CImage& image, const BmpSink& write);

// The file as one block of bytes (a copy of the pixels): for readers that want it
// whole in memory. Empty when BmpFileSize is 0.
std::vector<uint8_t> BmpFileBytes(const CImage& image);

// A BMP file of one of the two layouts as an image (blocks from `pool`): width,
// height, depth, pixels per metre, the palette (all 256 entries of an 8-bit file, so
// PaletteSize 256) and the pixel rows. False, with `out` empty, for anything else (a
// file cut short, another depth, compression, rows stored top-down, a header of
// another size).
bool ReadBmp(const uint8_t* data, size_t size, CBufferPool* pool, CImage& out);
