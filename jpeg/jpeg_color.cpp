// Colour output: one 8 x 8 luminance block with its share of the chroma blocks,
// converted from YCbCr to blue, green, red and stored bottom-up into the band's rows
// of the BMP image buffer. Chroma is replicated, not interpolated.
//
// The luminance term and both chroma terms are clamped to the JPEG sample range
// before the colour products. The inverse transform overshoots near hard edges of
// saturated pictures (a sample of 263 or -9), and a sample outside 0-255 does not
// exist: adding chroma to it would carry the overshoot into the colour channels.
#include "jpeg/band_decoder.h"

namespace {

// Luminance in 20-bit fixed point with the level shift and the rounding half:
// (sample + 0.5) << 20, so the sample range 0-255 is [0x80000, 0xFF80000].
constexpr int32_t kLumaBias = 0x8080000;
constexpr int32_t kLumaMin = 0x80000 - kLumaBias;
constexpr int32_t kLumaMax = 0xFF80000 - kLumaBias;
// Chroma after the shift by 15: (sample - 128) in steps of 1/32, range -128..127.
constexpr int32_t kChromaMin = -128 * 32;
constexpr int32_t kChromaMax = 127 * 32;

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

inline uint8_t ToByte(int32_t v) {
    if (v <= 0) return 0;
    if (v >= 0x10000000) return 255;
    return static_cast<uint8_t>(v >> 20);
}

// kChromaShiftX/Y: 1 where one chroma sample covers two pixels in that direction.
template <int kChromaShiftX, int kChromaShiftY>
void StoreBlock(JpegBandDecoder& d, int32_t y0, int32_t x0, int32_t cx, int32_t cy) {
    int32_t cols = d.storeWidth - x0;
    int32_t rows = d.frameHeight - y0;
    if (cols <= 0 || rows <= 0) return;
    if (cols > 8) cols = 8;
    if (rows > 8) rows = 8;
    for (int32_t i = 0; i < rows; ++i) {
        // Band row y0 + i lives in memory row frameHeight - 1 - (y0 + i) of the band
        // area; rows that fall outside the buffer's pixel rows are not written.
        const int32_t memoryRow = d.frameHeight - 1 - (y0 + i);
        if (memoryRow < d.storeRowBegin || memoryRow >= d.storeRowEnd) continue;
        uint8_t* out = d.storeImage + (d.storeBandOffset + d.storeStride * memoryRow + 3 * int64_t{x0});
        const int32_t ci = kChromaShiftY ? cy + (i >> 1) : i;
        int32_t blueTerm = 0, greenTerm = 0, redTerm = 0;
        for (int32_t j = 0; j < cols; ++j) {
            // Horizontally subsampled chroma is fetched at even j and reused at the odd
            // j that follows.
            if (!kChromaShiftX || (j & 1) == 0) {
                const int32_t cj = kChromaShiftX ? cx + (j >> 1) : j;
                const int32_t cb = Clamp(d.cbSamples[cj * 8 + ci] >> 15, kChromaMin, kChromaMax);
                const int32_t cr = Clamp(d.crSamples[cj * 8 + ci] >> 15, kChromaMin, kChromaMax);
                blueTerm = 58058 * cb - 39 * cr;
                greenTerm = -11275 * cb - 23393 * cr;
                redTerm = 45941 * cr;
            }
            const int32_t lum = Clamp(d.ySamples[j * 8 + i], kLumaMin, kLumaMax) + kLumaBias;
            out[0] = ToByte(lum + blueTerm);
            out[1] = ToByte(lum + greenTerm);
            out[2] = ToByte(lum + redTerm);
            out += 3;
        }
    }
}

}  // namespace

void JpegBandDecoder::StoreBlock420(int32_t y0, int32_t x0, int32_t cx, int32_t cy) {
    StoreBlock<1, 1>(*this, y0, x0, cx, cy);
}
void JpegBandDecoder::StoreBlock422(int32_t y0, int32_t x0, int32_t cx, int32_t cy) {
    StoreBlock<1, 0>(*this, y0, x0, cx, cy);
}
void JpegBandDecoder::StoreBlock440(int32_t y0, int32_t x0, int32_t cx, int32_t cy) {
    StoreBlock<0, 1>(*this, y0, x0, cx, cy);
}
void JpegBandDecoder::StoreBlock444(int32_t y0, int32_t x0, int32_t cx, int32_t cy) {
    StoreBlock<0, 0>(*this, y0, x0, cx, cy);
}
