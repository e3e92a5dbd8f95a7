// The column pass and the colour output written once over the eight 32-bit lanes of
// jpeg_simd.h: one lane per block column, so a block row of samples (or of pixels) is
// one vector. Included only by the per-instruction-set files, which compile it with
// their own flags; the arithmetic is the plain code's (jpeg_idct.cpp,
// jpeg_color.cpp), operation for operation where it matters and in wrapping 32-bit
// arithmetic everywhere, so the bytes are the same.
//
// Samples are kept row by row here (the plain code keeps them column by column):
// the vector of a block row is then one load or store.
#pragma once

#include <cstring>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_color_rules.h"
#include "jpeg/jpeg_kernels.h"
#include "jpeg/jpeg_simd.h"

#if defined(VEXO_SIMD_LANES)

namespace jpeg_simd {
namespace {

using namespace jpeg_color;

// The plain column pass for all eight columns at once. A block whose rows 1-7 are
// all zero (a block with only its DC term, and any block with only horizontal
// frequencies) gives every sample of a column the value of its row 0, scaled by 8.
inline void Idct(const int32_t* block, int32_t* samples) {
    const I32x8 r0 = Load(block);
    const I32x8 r1 = Load(block + 8), r2 = Load(block + 16), r3 = Load(block + 24);
    const I32x8 r4 = Load(block + 32), r5 = Load(block + 40), r6 = Load(block + 48), r7 = Load(block + 56);
    const I32x8 s0 = ShiftLeft<3>(r0);
    if (AllZero(r1 | r2 | r3 | r4 | r5 | r6 | r7)) {
        for (int y = 0; y < 8; ++y) Store(samples + y * 8, s0);
        return;
    }
    const I32x8 s4 = ShiftLeft<3>(r4);
    const I32x8 s1 = ShiftRightArithmetic<11>(r1), s2 = ShiftRightArithmetic<11>(r2);
    const I32x8 s3 = ShiftRightArithmetic<11>(r3), s5 = ShiftRightArithmetic<11>(r5);
    const I32x8 s6 = ShiftRightArithmetic<11>(r6), s7 = ShiftRightArithmetic<11>(r7);

    const I32x8 c0 = s0 + s4, c1 = s0 - s4;
    const I32x8 e0 = s2 * Splat(21407) + s6 * Splat(8867);
    const I32x8 e1 = s2 * Splat(8867) - s6 * Splat(21407);
    const I32x8 even0 = c0 + e0, even1 = c1 + e1, even2 = c1 - e1, even3 = c0 - e0;

    const I32x8 o0 = s1 * Splat(22725) + s3 * Splat(19266) + s5 * Splat(12873) + s7 * Splat(4520);
    Store(samples + 0 * 8, even0 + o0);
    Store(samples + 7 * 8, even0 - o0);
    const I32x8 o1 = s1 * Splat(19266) - s3 * Splat(4520) - s5 * Splat(22725) - s7 * Splat(12873);
    Store(samples + 1 * 8, even1 + o1);
    Store(samples + 6 * 8, even1 - o1);
    const I32x8 o2 = s1 * Splat(12873) - s3 * Splat(22725) + s5 * Splat(4520) + s7 * Splat(19266);
    Store(samples + 2 * 8, even2 + o2);
    Store(samples + 5 * 8, even2 - o2);
    const I32x8 o3 = s1 * Splat(4520) - s3 * Splat(12873) + s5 * Splat(19266) - s7 * Splat(22725);
    Store(samples + 3 * 8, even3 + o3);
    Store(samples + 4 * 8, even3 - o3);
}

struct ChromaTerms {
    I32x8 blue, green, red;
};

// Two signed 16-bit weights as one lane: low for cb, high for cr.
constexpr int32_t Halves(int32_t low, int32_t high) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 |
                                static_cast<uint16_t>(low));
}
// Chroma and every weight (less 2^16 where it is larger) fit 16 signed bits.
static_assert(kChromaMin >= -32768 && kChromaMax <= 32767);
static_assert(kBlueFromCb >= 32768 && kBlueFromCb - 65536 >= -32768 && kBlueFromCr <= 32767);
static_assert(kGreenFromCb <= 32767 && kGreenFromCr <= 32767);
static_assert(kRedFromCr >= 32768 && kRedFromCr - 65536 >= -32768);

// The chroma terms of one row of eight pixels; with kPairs the row's chroma covers
// two pixels per sample and cb, cr point at its four samples.
template <bool kPairs>
inline ChromaTerms TermsOf(const int32_t* cbRow, const int32_t* crRow) {
    const I32x8 cbSamples = kPairs ? LoadPairs(cbRow) : Load(cbRow);
    const I32x8 crSamples = kPairs ? LoadPairs(crRow) : Load(crRow);
    const I32x8 cb = Min(Max(ShiftRightArithmetic<kChromaShift>(cbSamples), Splat(kChromaMin)), Splat(kChromaMax));
    const I32x8 cr = Min(Max(ShiftRightArithmetic<kChromaShift>(crSamples), Splat(kChromaMin)), Splat(kChromaMax));
    // cb and cr side by side as 16-bit halves: each term is then one 16-bit
    // multiply-add, with the weights above 2^15 split as 2^16 (a shift) plus a
    // negative rest. The terms are the very products and sums of the plain code.
    const I32x8 pair = (cb & Splat(0xFFFF)) | ShiftLeft<16>(cr);
    return {MultiplyAddHalves(pair, Splat(Halves(kBlueFromCb - 65536, -kBlueFromCr))) + ShiftLeft<16>(cb),
            MultiplyAddHalves(pair, Splat(Halves(-kGreenFromCb, -kGreenFromCr))),
            MultiplyAddHalves(pair, Splat(Halves(0, kRedFromCr - 65536))) + ShiftLeft<16>(cr)};
}

inline I32x8 LuminanceOf(const int32_t* lumaRow) {
    return Min(Max(Load(lumaRow), Splat(kLumaMin)), Splat(kLumaMax)) + Splat(kLumaShift);
}

// cols (1-8) pixels of one row; a short row goes through a local buffer so that
// nothing is written past its last pixel.
inline void StorePixels(uint8_t* out, I32x8 lum, const ChromaTerms& t, int32_t cols) {
    const I32x8 b = ShiftRightArithmetic<kChannelShift>(lum + t.blue);
    const I32x8 g = ShiftRightArithmetic<kChannelShift>(lum + t.green);
    const I32x8 r = ShiftRightArithmetic<kChannelShift>(lum + t.red);
    if (cols == 8) {
        StoreBgr(out, b, g, r);
    } else {
        uint8_t row[24];
        StoreBgr(row, b, g, r);
        std::memcpy(out, row, static_cast<size_t>(cols) * 3);
    }
}

inline void StoreGrey(uint8_t* out, I32x8 lum, int32_t cols) {
    const I32x8 v = ShiftRightArithmetic<kChannelShift>(lum);
    if (cols == 8) {
        StoreBgr(out, v, v, v);
    } else {
        uint8_t row[24];
        StoreBgr(row, v, v, v);
        std::memcpy(out, row, static_cast<size_t>(cols) * 3);
    }
}

// One luminance block (the record's ySamples) with its chroma, as the plain
// StoreBlock: kShiftX/Y 1 where a chroma sample covers two pixels that way, cx and cy
// the chroma column and row of the block's first pixel; kGrey for no chroma at all.
template <int kShiftX, int kShiftY, bool kGrey = false>
inline void StoreBlock(JpegBandDecoder& d, int32_t y0, int32_t x0, int32_t cx, int32_t cy) {
    BlockRows rows;
    if (!BlockRowsOf(d, y0, x0, rows)) return;
    int64_t rowOffset = rows.rowOffset;
    int32_t i = rows.firstRow;
    while (i < rows.endRow) {
        uint8_t* out = d.storeImage + rowOffset;
        const I32x8 lum = LuminanceOf(d.ySamples + i * 8);
        if constexpr (kGrey) {
            StoreGrey(out, lum, rows.cols);
            ++i;
            rowOffset -= d.storeStride;
            continue;
        } else {
            const int32_t chromaRow = kShiftY ? cy + (i >> 1) : i;
            const int32_t chromaStart = chromaRow * 8 + (kShiftX ? cx : 0);
            const ChromaTerms t = TermsOf<kShiftX != 0>(d.cbSamples + chromaStart, d.crSamples + chromaStart);
            StorePixels(out, lum, t, rows.cols);
            if (kShiftY && (i & 1) == 0 && i + 1 < rows.endRow) {
                StorePixels(d.storeImage + (rowOffset - d.storeStride), LuminanceOf(d.ySamples + (i + 1) * 8), t,
                            rows.cols);
                i += 2;
                rowOffset -= 2 * d.storeStride;
            } else {
                ++i;
                rowOffset -= d.storeStride;
            }
        }
    }
}

void OutputMcu420(JpegBandDecoder& d, int32_t y0, int32_t x0) {
    Idct(d.blocks[4], d.cbSamples);
    Idct(d.blocks[5], d.crSamples);
    for (int i = 0; i < 4; ++i) {
        Idct(d.blocks[i], d.ySamples);
        StoreBlock<1, 1>(d, y0 + 8 * (i >> 1), x0 + 8 * (i & 1), 4 * (i & 1), 4 * (i >> 1));
    }
}

void OutputMcu422(JpegBandDecoder& d, int32_t y0, int32_t x0) {
    Idct(d.blocks[4], d.cbSamples);
    Idct(d.blocks[5], d.crSamples);
    Idct(d.blocks[0], d.ySamples);
    StoreBlock<1, 0>(d, y0, x0, 0, 0);
    Idct(d.blocks[1], d.ySamples);
    StoreBlock<1, 0>(d, y0, x0 + 8, 4, 0);
}

void OutputMcu440(JpegBandDecoder& d, int32_t y0, int32_t x0) {
    Idct(d.blocks[4], d.cbSamples);
    Idct(d.blocks[5], d.crSamples);
    Idct(d.blocks[0], d.ySamples);
    StoreBlock<0, 1>(d, y0, x0, 0, 0);
    Idct(d.blocks[1], d.ySamples);
    StoreBlock<0, 1>(d, y0 + 8, x0, 0, 4);
}

void OutputMcu444(JpegBandDecoder& d, int32_t y0, int32_t x0) {
    Idct(d.blocks[0], d.ySamples);
    Idct(d.blocks[4], d.cbSamples);
    Idct(d.blocks[5], d.crSamples);
    StoreBlock<0, 0>(d, y0, x0, 0, 0);
}

void OutputMcuGrey(JpegBandDecoder& d, int32_t y0, int32_t x0) {
    Idct(d.blocks[0], d.ySamples);
    StoreBlock<0, 0, true>(d, y0, x0, 0, 0);
}

}  // namespace
}  // namespace jpeg_simd

#endif  // VEXO_SIMD_LANES
