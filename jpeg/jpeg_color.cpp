// Colour output: one 8 x 8 luminance block with its share of the chroma blocks,
// converted from YCbCr to blue, green, red and stored bottom-up into the band's rows
// of the picture's image (or a buffer of them). Chroma is replicated, not interpolated.
//
// The luminance term and both chroma terms are clamped to the JPEG sample range
// before the colour products. The inverse transform overshoots near hard edges of
// saturated pictures (a sample of 263 or -9), and a sample outside 0-255 does not
// exist: adding chroma to it would carry the overshoot into the colour channels.
#include <algorithm>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_color_rules.h"

namespace {

using namespace jpeg_color;

// Limits written as min/max so that the compiler turns them into conditional moves:
// the samples of a photograph fall on either side of every limit at random, and a
// mispredicted jump per channel cost more than all the arithmetic of a pixel.
constexpr int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// A channel value v to its byte: 0 or less gives 0, 256 << 20 or more gives 255, any
// other value its integer part v >> 20. With the luminance and chroma terms clamped,
// v >> 20 can only lie in [kChannelLow, kChannelHigh] (checked below), so after the
// shift the limit is one look-up in a table over that range instead of two compares
// and conditional moves per channel. Every value in (-2^20, 2^20) shifts to -1 or 0,
// and both give 0, as the rule does.
//
// The channel values are carried with kLimitOffset << 20 added (in kStoreBias), which
// makes them positive: the table index is then the plain unsigned shift.
constexpr int32_t kTermMaxMagnitude = (kBlueFromCb + kBlueFromCr) * 4096;  // the largest |chroma term|
static_assert((kGreenFromCr + kGreenFromCb) * 4096 <= kTermMaxMagnitude && kRedFromCr * 4096 <= kTermMaxMagnitude);
constexpr int32_t kChannelLow = (0x80000 - kTermMaxMagnitude) >> 20;
constexpr int32_t kChannelHigh = (0xFF80000 + kTermMaxMagnitude) >> 20;
constexpr int32_t kLimitOffset = 256;  // table index of v >> 20 == 0
constexpr int32_t kLimitSize = 1024;
static_assert(kChannelLow + kLimitOffset >= 0 && kChannelHigh + kLimitOffset < kLimitSize);
constexpr int32_t kStoreBias = kLumaShift + (kLimitOffset << 20);

struct ByteLimits {
    uint8_t byte[kLimitSize];
};
constexpr ByteLimits MakeByteLimits() {
    ByteLimits t{};
    for (int32_t i = 0; i < kLimitSize; ++i) t.byte[i] = static_cast<uint8_t>(Clamp(i - kLimitOffset, 0, 255));
    return t;
}
constexpr ByteLimits kByteLimits = MakeByteLimits();

// biased: the channel value plus kLimitOffset << 20. The mask only restates the range
// proven above: no index can leave the table.
inline uint8_t ToByte(int32_t biased) {
    return kByteLimits.byte[(static_cast<uint32_t>(biased) >> kChannelShift) & (kLimitSize - 1)];
}

struct ChromaTerms {
    int32_t blue, green, red;
};

inline ChromaTerms TermsOf(int32_t cbSample, int32_t crSample) {
    const int32_t cb = Clamp(cbSample >> kChromaShift, kChromaMin, kChromaMax);
    const int32_t cr = Clamp(crSample >> kChromaShift, kChromaMin, kChromaMax);
    return {kBlueFromCb * cb - kBlueFromCr * cr, -kGreenFromCb * cb - kGreenFromCr * cr, kRedFromCr * cr};
}

inline void StorePixel(uint8_t* out, int32_t ySample, const ChromaTerms& t) {
    const int32_t lum = Clamp(ySample, kLumaMin, kLumaMax) + kStoreBias;
    out[0] = ToByte(lum + t.blue);
    out[1] = ToByte(lum + t.green);
    out[2] = ToByte(lum + t.red);
}

// Sample blocks are stored column by column (column j of row i at j * 8 + i), so
// within a row luminance steps by 8, and chroma by 8 per chroma column.
//
// One block row of cols pixels, or with kPair two that share one chroma row
// (vertically subsampled chroma): luma points at the first row's first sample, cb and
// cr at the chroma sample of its first pixel, out and outNext at the memory rows of
// the upper and the lower block row. Each chroma sample is converted once for all the
// pixels it covers. With kChromaShiftX one chroma sample covers a pair of pixels; an
// odd last column takes the first half of its pair.
template <int kChromaShiftX, bool kPair>
void StoreRows(uint8_t* out, uint8_t* outNext, const int32_t* luma, const int32_t* cb, const int32_t* cr,
               int32_t cols) {
    int32_t j = 0;
    if (kChromaShiftX) {
        for (; j + 1 < cols; j += 2) {
            const ChromaTerms t = TermsOf(cb[j * 4], cr[j * 4]);
            StorePixel(out + 3 * j, luma[j * 8], t);
            StorePixel(out + 3 * j + 3, luma[j * 8 + 8], t);
            if constexpr (kPair) {
                StorePixel(outNext + 3 * j, luma[j * 8 + 1], t);
                StorePixel(outNext + 3 * j + 3, luma[j * 8 + 9], t);
            }
        }
    }
    // Every column without subsampling; with it, only an odd last column.
    for (; j < cols; ++j) {
        const int32_t c = kChromaShiftX ? j * 4 : j * 8;
        const ChromaTerms t = TermsOf(cb[c], cr[c]);
        StorePixel(out + 3 * j, luma[j * 8], t);
        if constexpr (kPair) StorePixel(outNext + 3 * j, luma[j * 8 + 1], t);
    }
}

// kChromaShiftX/Y: 1 where one chroma sample covers two pixels in that direction.
template <int kChromaShiftX, int kChromaShiftY>
void StoreBlock(JpegBandDecoder& d, int32_t y0, int32_t x0, int32_t cx, int32_t cy) {
    BlockRows rows;
    if (!BlockRowsOf(d, y0, x0, rows)) return;
    const int32_t cols = rows.cols, endRow = rows.endRow;
    int64_t rowOffset = rows.rowOffset;
    int32_t i = rows.firstRow;
    while (i < endRow) {
        const int32_t chromaRow = kChromaShiftY ? cy + (i >> 1) : i;
        const int32_t chromaStart = (kChromaShiftX ? cx * 8 : 0) + chromaRow;
        const int32_t* cb = d.cbSamples + chromaStart;
        const int32_t* cr = d.crSamples + chromaStart;
        uint8_t* out = d.storeImage + rowOffset;
        if (kChromaShiftY && (i & 1) == 0 && i + 1 < endRow) {
            StoreRows<kChromaShiftX, true>(out, d.storeImage + (rowOffset - d.storeStride), d.ySamples + i, cb, cr,
                                           cols);
            i += 2;
            rowOffset -= 2 * d.storeStride;
        } else {
            StoreRows<kChromaShiftX, false>(out, nullptr, d.ySamples + i, cb, cr, cols);
            ++i;
            rowOffset -= d.storeStride;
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
