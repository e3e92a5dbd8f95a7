// The reduced band decode (jpeg_scaled.h). The entropy-coded data is walked with the
// block walk every decoder here uses; each block's coefficients go through a reduced
// inverse DCT whose n x n outputs (n = 8 >> scaleLog2) are the means of the full-size
// samples they cover, so a flat block gives the same value at every size and a
// block's 1 x 1 result is its mean. Colour is converted with the full-size decoder's
// rules (jpeg_color_rules.h); subsampled chroma is reduced less than luminance, to
// one chroma sample per output pixel. At 1/8, the common case of thumbnails, an MCU
// inside the frame takes its luminance blocks' DC terms alone and sums its chroma
// straight into the 2 x 2 outputs while it is read (DeferredChroma), so that little
// but the walk over the codes is left.
//
// The arithmetic is 64-bit: the products of a damaged stream's absurd values stay in
// range (at most 2^31 x 2^15 x 2^15), so such data gives wrong pixels, never
// undefined behaviour.
#include "jpeg/jpeg_scaled.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "jpeg/band_placement.h"
#include "jpeg/jpeg_bit_reader.h"
#include "jpeg/jpeg_code_skip.h"
#include "jpeg/jpeg_color_rules.h"
#include "jpeg/jpeg_mcu_layout.h"
#include "jpeg/jpeg_scaled_weights.h"
#include "jpeg/jpeg_tables.h"

namespace {

using namespace jpeg_color;

// Coefficients of one block in natural order (row = vertical frequency), dequantised.
struct CoefficientBlock {
    int32_t f[64];
    uint8_t rows;  // bit u set when row u may hold a non-zero coefficient
};

// The walk's use for a reduced block: the DC term with its prediction, then the AC
// terms. Blocks with a DC term start clear, as in the full decode; the others build on
// what the block held.
// It takes values only (TakesValuesOnly), as the full decode's use does, so the walk
// runs the same case-free whole-code steps for it: a coefficient of value 0 (a run of
// 16 zeros) adds nothing, and the row it marks only costs the transform a row of zeros.
struct ScaledBlockUse {
    static constexpr bool kStopPastEnd = false;
    static constexpr bool kValuesOnly = true;
    CoefficientBlock* block;
    const uint16_t* quant;
    int16_t* predictor;

    bool Code(const HuffSymbol&) { return true; }
    void Dc(int bits, uint32_t value) { DcDifference(ExtendMagnitude(value, bits)); }
    void DcDifference(int32_t difference) {
        *predictor = static_cast<int16_t>(static_cast<uint16_t>(*predictor + difference));
    }
    void AfterDc() {
        // Only the rows a block used are cleared: most blocks use the first few, and a
        // block of the 1/8 decode's luminance its first alone.
        if (block->rows == 1) {
            std::memset(block->f, 0, sizeof(int32_t) * 8);
        } else {
            for (int u = 0; u < 8; ++u)
                if (block->rows & (1u << u)) std::memset(block->f + 8 * u, 0, sizeof(int32_t) * 8);
        }
        block->f[0] = WrapMul(*predictor, quant[0]);
        block->rows = 1;
    }
    void Ac(int k, int, uint32_t, int32_t value) {
        const ZigZagPosition pos = kZigZag[k & 63];
        int32_t& f = block->f[pos.row * 8 + pos.column];
        f = WrapAdd(f, WrapMul(value, quant[k & 63]));
        block->rows = static_cast<uint8_t>(block->rows | (1u << pos.row));
    }
};

// The walk's use for a 1/8 luminance block inside the frame, which is its DC term
// alone: the DC code is read with its value (its skip table is all zeros, so it is
// never stepped over), and the AC codes are stepped over whole, a window at a time, as
// the joiner's check steps over them (the same bits, by the same rules); the AC codes
// the windows do not settle are read one by one, their values unused.
struct DcThenSkipUse {
    static constexpr bool kStopPastEnd = false;
    static constexpr bool kSkipsCodes = true;
    static constexpr bool kValuesOnly = true;
    ScaledBlockUse& block;

    bool Code(const HuffSymbol&) { return true; }
    void Dc(int bits, uint32_t value) { block.Dc(bits, value); }
    void DcDifference(int32_t difference) { block.DcDifference(difference); }
    void AfterDc() { block.AfterDc(); }
    void Ac(int, int, uint32_t, int32_t) {}
};
constexpr uint16_t kNeverSkipDc[1 << kCodeSkipBits] = {};

// The 2 x 2 outputs of a whole block (subsampled chroma at 1/8) are sums over its
// coefficients, each with one weight per output: entry [k][y * 2 + x] for zig-zag
// position k is the product of the row and column weights, the second output of a
// pass taking the first one's weight at even frequencies and its negative at odd
// ones. Summed as integers, they give exactly what the block's transform gives.
struct WholeChromaWeights {
    int32_t w[64][4];
    constexpr WholeChromaWeights() : w{} {
        const int32_t* pass = kReducedWeights2[7][0];
        for (int k = 0; k < 64; ++k) {
            const int u = kZigZag[k].row, v = kZigZag[k].column;
            const int32_t base = pass[u] * pass[v];
            const int32_t across = v % 2 ? -1 : 1, down = u % 2 ? -1 : 1;
            w[k][0] = base;
            w[k][1] = base * across;
            w[k][2] = base * down;
            w[k][3] = base * across * down;
        }
    }
};
constexpr WholeChromaWeights kWholeChroma;

// A chroma block of a whole MCU at 1/8 goes straight to the sums of its four outputs
// while it is read; its coefficients are only noted, and written into the block
// (cleared, the DC term, then each in turn, as ScaledBlockUse writes them) when
// something else needs them: an MCU at the frame's edge, or a later walk that builds
// on the block. Most blocks are never written at all.
struct DeferredChroma {
    bool pending = false;    // the block is the DC term and the noted coefficients
    bool sumsValid = false;  // sums are the 2 x 2 outputs of the block's coefficients
    int count = 0;
    int32_t dc = 0;
    uint8_t position[64];
    int32_t value[64];
    int64_t sums[4] = {0, 0, 0, 0};

    void WriteInto(CoefficientBlock& b) {
        if (!pending) return;
        pending = false;
        if (b.rows == 1) {
            std::memset(b.f, 0, sizeof(int32_t) * 8);
        } else {
            for (int u = 0; u < 8; ++u)
                if (b.rows & (1u << u)) std::memset(b.f + 8 * u, 0, sizeof(int32_t) * 8);
        }
        b.f[0] = dc;
        b.rows = 1;
        for (int i = 0; i < count; ++i) {
            const ZigZagPosition pos = kZigZag[position[i] & 63];
            int32_t& f = b.f[pos.row * 8 + pos.column];
            f = WrapAdd(f, value[i]);
            b.rows = static_cast<uint8_t>(b.rows | (1u << pos.row));
        }
    }
};

// The walk's use for such a chroma block: the DC term with its prediction, then each
// AC term dequantised into the four sums and noted.
struct WholeChromaUse {
    static constexpr bool kStopPastEnd = false;
    static constexpr bool kValuesOnly = true;
    DeferredChroma* deferred;
    const uint16_t* quant;
    int16_t* predictor;
    int64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int count = 0;

    bool Code(const HuffSymbol&) { return true; }
    void Dc(int bits, uint32_t value) { DcDifference(ExtendMagnitude(value, bits)); }
    void DcDifference(int32_t difference) {
        *predictor = static_cast<int16_t>(static_cast<uint16_t>(*predictor + difference));
    }
    void AfterDc() {
        const int32_t f = WrapMul(*predictor, quant[0]);
        deferred->dc = f;
        s0 = s1 = s2 = s3 = int64_t{kWholeChroma.w[0][0]} * f;
    }
    void Ac(int k, int, uint32_t, int32_t value) {
        const int32_t f = WrapMul(value, quant[k & 63]);
        const int32_t* w = kWholeChroma.w[k & 63];
        s0 += int64_t{w[0]} * f;
        s1 += int64_t{w[1]} * f;
        s2 += int64_t{w[2]} * f;
        s3 += int64_t{w[3]} * f;
        // Positions only grow within a block: at most 63 are noted.
        deferred->position[count & 63] = static_cast<uint8_t>(k);
        deferred->value[count & 63] = f;
        ++count;
    }
    void Finish() {
        deferred->count = count;
        deferred->sums[0] = s0;
        deferred->sums[1] = s1;
        deferred->sums[2] = s2;
        deferred->sums[3] = s3;
    }
};

const int32_t* WeightsFor(int n, int inside) {
    const int k = (inside < 1 ? 1 : inside > 8 ? 8 : inside) - 1;
    return n == 1 ? &kReducedWeights1[k][0][0]
           : n == 2 ? &kReducedWeights2[k][0][0]
           : n == 4 ? &kReducedWeights4[k][0][0]
                    : &kReducedWeights8[k][0][0];
}

// The n x n samples of a block inside the frame (n = 4 or 8), as ReducedIdct gives
// them, by the weights' symmetry: output n - 1 - i takes output i's weight at even
// frequencies and its negative at odd ones, so each pair of outputs is the sum and
// the difference of two partial sums, and half the products are needed.
template <int N>
void ReducedIdctWhole(const CoefficientBlock& b, int64_t* out) {
    static_assert(N == 4 || N == 8, "pairs of outputs");
    const int32_t(*w)[8] = N == 4 ? kReducedWeights4[7] : kReducedWeights8[7];
    int64_t rows[8][N];  // rows[u][x]: the horizontal pass of vertical frequency u
    for (int u = 0; u < 8; ++u) {
        if ((b.rows & (1u << u)) == 0) {
            for (int x = 0; x < N; ++x) rows[u][x] = 0;
            continue;
        }
        const int32_t* f = b.f + u * 8;
        for (int x = 0; x < N / 2; ++x) {
            const int32_t* wx = w[x];
            const int64_t even = int64_t{wx[0]} * f[0] + int64_t{wx[2]} * f[2] + int64_t{wx[4]} * f[4] +
                                 int64_t{wx[6]} * f[6];
            const int64_t odd = int64_t{wx[1]} * f[1] + int64_t{wx[3]} * f[3] + int64_t{wx[5]} * f[5] +
                                int64_t{wx[7]} * f[7];
            rows[u][x] = even + odd;
            rows[u][N - 1 - x] = even - odd;
        }
    }
    for (int y = 0; y < N / 2; ++y) {
        const int32_t* wy = w[y];
        for (int x = 0; x < N; ++x) {
            const int64_t even = wy[0] * rows[0][x] + wy[2] * rows[2][x] + wy[4] * rows[4][x] + wy[6] * rows[6][x];
            const int64_t odd = wy[1] * rows[1][x] + wy[3] * rows[3][x] + wy[5] * rows[5][x] + wy[7] * rows[7][x];
            // 2^26 from the two weights, 8 from the transform's 1/8: 2^29 down to 2^20.
            out[y * N + x] = (even + odd) >> 9;
            out[(N - 1 - y) * N + x] = (even - odd) >> 9;
        }
    }
}

// nx x ny samples (value - 128) << 20, row-major (y * nx + x): nx across (horizontal
// frequencies), of which the first insideX of the block's 8 full-size columns lie
// inside the frame; ny and insideY down.
void ReducedIdct(const CoefficientBlock& b, int nx, int insideX, int ny, int insideY, int64_t* out) {
    if (nx == 1 && ny == 1 && insideX >= 8 && insideY >= 8) {
        out[0] = int64_t{b.f[0]} << 17;  // F / 8, times 2^20
        return;
    }
    if (nx == 2 && ny == 2 && insideX >= 8 && insideY >= 8) {
        // The 2 x 2 of a whole block (subsampled chroma at 1/8): the weights of the two
        // outputs are equal at even frequencies and opposite at odd ones, and zero at
        // 2, 4 and 6, so each pass is a sum and a difference over frequencies 0, 1, 3,
        // 5 and 7 only.
        const int32_t* w = kReducedWeights2[7][0];
        int64_t even[2] = {0, 0}, odd[2] = {0, 0};  // per output column, over rows
        for (const int u : {0, 1, 3, 5, 7}) {
            if ((b.rows & (1u << u)) == 0) continue;
            const int32_t* f = b.f + u * 8;
            const int64_t e = int64_t{w[0]} * f[0];
            const int64_t o = int64_t{w[1]} * f[1] + int64_t{w[3]} * f[3] + int64_t{w[5]} * f[5] + int64_t{w[7]} * f[7];
            const int64_t weight = w[u];
            int64_t* into = u == 0 ? even : odd;
            into[0] += weight * (e + o);
            into[1] += weight * (e - o);
        }
        out[0] = (even[0] + odd[0]) >> 9;
        out[1] = (even[1] + odd[1]) >> 9;
        out[2] = (even[0] - odd[0]) >> 9;
        out[3] = (even[1] - odd[1]) >> 9;
        return;
    }
    if (nx == ny && insideX >= 8 && insideY >= 8) {
        if (nx == 4) return ReducedIdctWhole<4>(b, out);
        if (nx == 8) return ReducedIdctWhole<8>(b, out);
    }
    const int32_t* across = WeightsFor(nx, insideX);
    const int32_t* down = WeightsFor(ny, insideY);
    int64_t rows[8][8];  // rows[u][x]: the horizontal pass of vertical frequency u
    for (int u = 0; u < 8; ++u) {
        if ((b.rows & (1u << u)) == 0) {
            for (int x = 0; x < nx; ++x) rows[u][x] = 0;
            continue;
        }
        const int32_t* f = b.f + u * 8;
        for (int x = 0; x < nx; ++x) {
            const int32_t* w = across + x * 8;
            int64_t sum = 0;
            for (int v = 0; v < 8; ++v) sum += int64_t{w[v]} * f[v];
            rows[u][x] = sum;
        }
    }
    for (int y = 0; y < ny; ++y) {
        const int32_t* w = down + y * 8;
        for (int x = 0; x < nx; ++x) {
            int64_t sum = 0;
            for (int u = 0; u < 8; ++u) sum += int64_t{w[u]} * rows[u][x];
            // 2^26 from the two weights, 8 from the transform's 1/8: 2^29 down to 2^20.
            out[y * nx + x] = sum >> 9;
        }
    }
}

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

uint8_t ChannelByte(int64_t v) {
    if (v <= 0) return 0;
    if (v >= (int64_t{256} << kChannelShift)) return 255;
    return static_cast<uint8_t>(v >> kChannelShift);
}

// One pixel from a luminance sample and two chroma samples, all (value - 128) << 20.
// Inlined into the pixel loops: a call per pixel costs as much as the pixel.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void StoreRgb(uint8_t* out, int64_t y, int64_t cbSample, int64_t crSample) {
    const int64_t lum = Clamp64(y, kLumaMin, kLumaMax) + kLumaShift;
    const int64_t cb = Clamp64(cbSample >> kChromaShift, kChromaMin, kChromaMax);
    const int64_t cr = Clamp64(crSample >> kChromaShift, kChromaMin, kChromaMax);
    out[0] = ChannelByte(lum + kRedFromCr * cr);
    out[1] = ChannelByte(lum - kGreenFromCb * cb - kGreenFromCr * cr);
    out[2] = ChannelByte(lum + kBlueFromCb * cb - kBlueFromCr * cr);
}

struct ScaledScan {
    JpegBandDecoder& d;
    const ScaledBandTarget& target;
    int scaleLog2;
    int n;
    McuLayout layout;
    int hBlocks, vBlocks;   // luminance blocks across and down an MCU
    int32_t storeWidth;     // reduced columns written
    int32_t bandRows;       // reduced rows of the band
    int64_t top;            // reduced picture row of the band's first row
    CoefficientBlock blocks[6] = {};  // Y0-Y3, Cb, Cr
    DeferredChroma deferred[2] = {};  // of Cb and Cr

    // The block in slot `index` as its coefficients, for whatever needs them.
    CoefficientBlock& Coefficients(int index) {
        if (index >= 4) deferred[index - 4].WriteInto(blocks[index]);
        return blocks[index];
    }

    // The blocks of one MCU in stream order, as many as come before a marker; the rest
    // keep what the previous MCU left. True when a marker (or the end) followed.
    // x0, y0: the MCU's full-size position.
    bool ReadMcu(JpegBitReader& reader, const BlockTables* tables, const uint16_t* const* quant, int64_t x0,
                 int64_t y0, int& read) {
        const bool withDc = d.spectralStart == 0;
        const int end = d.spectralEnd < 63 ? d.spectralEnd : 63;
        // At 1/8 the subsampled chroma of an MCU inside the frame is its 2 x 2 outputs.
        const bool wholeChroma = n == 1 && withDc && layout == McuLayout::k420 && x0 + 16 <= d.frameWidth &&
                                 y0 + 16 <= d.frameHeight;
        read = 0;
        // A local copy of the reader for the MCU, whose address is never taken, so that
        // its fields stay in registers from block to block.
        JpegBitReader local = reader;
        auto block = [&](int component, int index) {
            ++read;
            ScaledBlockUse use{&blocks[index], quant[component], &d.dcPredictor[component]};
            // Y0-Y3 lie at (0, 0), (8, 0), (0, 8), (8, 8) of a two-block-wide MCU.
            const int64_t bx = x0 + 8 * (hBlocks == 2 ? index & 1 : 0);
            const int64_t by = y0 + 8 * (hBlocks == 2 ? index >> 1 : index);
            const bool whole = bx + 8 <= d.frameWidth && by + 8 <= d.frameHeight;
            if (component == 0 && n == 1 && withDc && whole) {
                // At 1/8 a luminance block inside the frame is its DC term alone; one
                // at the frame's edge needs its AC terms, for its mean over the part
                // inside.
                DcThenSkipUse dcThenSkip{use};
                WalkBlockCodesIn(local, tables[component], true, end, dcThenSkip);
            } else if (component != 0 && wholeChroma) {
                DeferredChroma& later = deferred[index - 4];
                later.pending = true;
                later.sumsValid = true;
                WholeChromaUse chroma{&later, quant[component], &d.dcPredictor[component]};
                WalkBlockCodesIn(local, tables[component], true, end, chroma);
                chroma.Finish();
            } else {
                if (component != 0) {
                    // This walk clears the block by the rows it holds, or builds on it:
                    // it must hold what the noted coefficients stand for, and the sums
                    // no longer describe it afterwards.
                    DeferredChroma& earlier = deferred[index - 4];
                    earlier.WriteInto(blocks[index]);
                    earlier.sumsValid = false;
                }
                WalkBlockCodesIn(local, tables[component], withDc, end, use);
            }
            return local.MarkerAfterBlock(d) != 0;
        };
        const bool marker = ForEachMcuBlock(layout, block);
        reader = local;
        return marker;
    }

    int32_t McuPixelsAcross() const { return n * hBlocks; }
    int32_t McuPixelsDown() const { return n * vBlocks; }

    // Whether any pixel of the MCU at reduced (rx0, ry0) of the band is stored.
    bool Visible(int32_t rx0, int32_t ry0) const {
        if (rx0 >= storeWidth || ry0 >= bandRows) return false;
        const int64_t first = top + ry0;
        return first < target.height && first + McuPixelsDown() > 0;
    }

    // Full-size columns and rows of the frame from the MCU at reduced (rx0, ry0) on.
    int64_t columnsLeftOf(int32_t rx0) const { return int64_t{d.frameWidth} - (int64_t{rx0} << scaleLog2); }
    int64_t rowsLeftOf(int32_t ry0) const { return int64_t{d.frameHeight} - (int64_t{ry0} << scaleLog2); }

    // The reduced chroma of slot `index` for an MCU inside the frame at 1/8.
    void ChromaOfWholeMcu(int index, int64_t* out) {
        const DeferredChroma& sums = deferred[index - 4];
        if (layout == McuLayout::k420 && sums.sumsValid) {
            // 2^26 from the two weights, 8 from the transform's 1/8: 2^29 down to 2^20.
            for (int i = 0; i < 4; ++i) out[i] = sums.sums[i] >> 9;
            return;
        }
        ReducedIdct(Coefficients(index), hBlocks, 8, vBlocks, 8, out);
    }

    // At 1/8 an MCU wholly inside the frame and the target is one pixel per luminance
    // block, each with its chroma sample at the same place: the common case, stored
    // with no partial block to weigh and no clipping. False (nothing done) otherwise.
    bool OutputWholeEighth(int32_t rx0, int32_t ry0) {
        if (n != 1 || rx0 + hBlocks > storeWidth || ry0 + vBlocks > bandRows) return false;
        const int64_t first = top + ry0;
        if (first < 0 || first + vBlocks > target.height) return false;
        if (columnsLeftOf(rx0) < 8 * hBlocks || rowsLeftOf(ry0) < 8 * vBlocks) return false;
        const int count = hBlocks * vBlocks;
        int64_t cb[4] = {0, 0, 0, 0}, cr[4] = {0, 0, 0, 0};
        if (layout != McuLayout::kGray) {
            ChromaOfWholeMcu(4, cb);
            ChromaOfWholeMcu(5, cr);
        }
        for (int i = 0; i < count; ++i) {
            const int px = hBlocks == 2 ? i & 1 : 0, py = hBlocks == 2 ? i >> 1 : i;
            uint8_t* out = target.rgb + (first + py) * target.stride + 3 * int64_t{rx0 + px};
            StoreRgb(out, int64_t{blocks[i].f[0]} << 17, cb[i], cr[i]);
        }
        return true;
    }

    void Output(int32_t rx0, int32_t ry0) {
        if (OutputWholeEighth(rx0, ry0) || !Visible(rx0, ry0)) return;
        int64_t y[4][16];
        // Chroma covers the whole MCU: reduced to one sample per output pixel, so that
        // subsampled chroma is as sharp as the reduction allows.
        const int chromaAcross = McuPixelsAcross(), chromaDown = McuPixelsDown();
        int64_t cb[64], cr[64];
        // Full-size columns and rows of the MCU inside the frame: a block at the
        // frame's right or bottom edge is averaged over those only, not over the
        // encoder's padding beyond them.
        const int64_t columnsLeft = columnsLeftOf(rx0);
        const int64_t rowsLeft = rowsLeftOf(ry0);
        auto inside = [](int64_t left) { return static_cast<int>(left < 0 ? 0 : left > 16 ? 16 : left); };
        for (int i = 0; i < hBlocks * vBlocks; ++i) {
            const int bx = i % hBlocks, by = i / hBlocks;
            ReducedIdct(blocks[i], n, inside(columnsLeft - 8 * bx), n, inside(rowsLeft - 8 * by), y[i]);
        }
        if (layout == McuLayout::kGray) {
            // No chroma: every pixel's chroma terms are those of the sample 128.
            for (int i = 0; i < chromaAcross * chromaDown; ++i) cb[i] = cr[i] = 0;
        } else {
            // A subsampled chroma position covers two full-size ones.
            const int chromaColumns = (inside(columnsLeft) + hBlocks - 1) / hBlocks;
            const int chromaRows = (inside(rowsLeft) + vBlocks - 1) / vBlocks;
            ReducedIdct(Coefficients(4), chromaAcross, chromaColumns, chromaDown, chromaRows, cb);
            ReducedIdct(Coefficients(5), chromaAcross, chromaColumns, chromaDown, chromaRows, cr);
        }
        const int32_t across = std::min(McuPixelsAcross(), storeWidth - rx0);
        const int32_t down = std::min(McuPixelsDown(), bandRows - ry0);
        for (int32_t py = 0; py < down; ++py) {
            const int64_t row = top + ry0 + py;
            if (row < 0 || row >= target.height) continue;
            uint8_t* out = target.rgb + row * target.stride + 3 * int64_t{rx0};
            // n is a power of two: shifts and masks, not divisions, for every pixel.
            const int nLog2 = 3 - scaleLog2;
            const int by = py >> nLog2, iy = py & (n - 1);
            for (int32_t px = 0; px < across; ++px) {
                const int bx = px >> nLog2, ix = px & (n - 1);
                const int c = py * chromaAcross + px;
                StoreRgb(out + 3 * px, y[by * hBlocks + bx][iy * n + ix], cb[c], cr[c]);
            }
        }
    }
};

// The MCU read, flattened as the full-size decoder's is, so that the walks are inlined
// and the reader's fields stay in registers.
#if defined(__GNUC__)
__attribute__((flatten))
#endif
bool ReadScaledMcu(ScaledScan& scan, JpegBitReader& reader, const BlockTables* tables, const uint16_t* const* quant,
                   int64_t x0, int64_t y0, int& read) {
    return scan.ReadMcu(reader, tables, quant, x0, y0, read);
}

}  // namespace

JpegResult DecodeBandScaled(JpegBandDecoder& d, const uint8_t* data, int32_t length, int scaleLog2,
                     const ScaledBandTarget& target) {
    if (scaleLog2 < 1 || scaleLog2 > 3) return kJpegRefused;
    if (target.rgb == nullptr || target.width <= 0 || target.height <= 0 || target.stride < 3 * int64_t{target.width})
        return kJpegRefused;
    if (!d.ReadDecodableHeaders(data, length)) return kJpegRefused;

    ScaledScan scan{d, target, scaleLog2, 8 >> scaleLog2, LayoutOf(d), 1, 1, 0, 0, 0};
    if (scan.layout == McuLayout::k420 || scan.layout == McuLayout::k422) scan.hBlocks = 2;
    if (scan.layout == McuLayout::k420 || scan.layout == McuLayout::k440) scan.vBlocks = 2;
    scan.storeWidth = std::min(ScaledLength(d.frameWidth, scaleLog2), target.width);
    scan.bandRows = ScaledLength(d.frameHeight, scaleLog2);
    // Rounded down: bands whose edges are not on the reduced grid share a row, which the
    // later band writes.
    const int64_t fullTop = BandFrameTop(target.bandBottom, d.frameHeight);
    scan.top = fullTop >= 0 ? fullTop >> scaleLog2 : -((-fullTop + (int64_t{1} << scaleLog2) - 1) >> scaleLog2);
    const int64_t top = scan.top;

    // The band's area starts black: MCUs a restart marker skips, or that the scan never
    // reaches, stay so, as in the full-size decode.
    for (int32_t r = 0; r < scan.bandRows; ++r) {
        const int64_t row = top + r;
        if (row < 0 || row >= target.height || scan.storeWidth <= 0) continue;
        std::memset(target.rgb + row * target.stride, 0, static_cast<size_t>(3 * scan.storeWidth));
    }
    if (scan.layout == McuLayout::kNone) return kJpegOk;

    d.dcPredictor[0] = d.dcPredictor[1] = d.dcPredictor[2] = 0;
    d.bitMask = 0;
    d.currentByte = 0;
    d.readPastEnd = 0;
    d.endOfScan = 0;

    const int32_t mcuWidth = 8 * scan.hBlocks, mcuHeight = 8 * scan.vBlocks;
    const int32_t mcusPerRow = (d.frameWidth + mcuWidth - 1) / mcuWidth;
    const int32_t mcuRows = (d.frameHeight + mcuHeight - 1) / mcuHeight;
    const int32_t mcuCount = mcusPerRow * mcuRows;
    ScanBlockTables tables(d);
    const uint16_t* quant[3];
    for (int c = 0; c < 3; ++c) quant[c] = d.quantTable[d.quantTableNo[c] & 3];
    // The skip tables of the luminance AC table, for the 1/8 decode: the record's
    // (kept across the bands of a picture by the caller) or the band's own.
    std::unique_ptr<CodeSkipTables> ownSkip;
    if (scan.n == 1) {
        CodeSkipTables* skip = d.codeSkip;
        if (skip == nullptr) {
            ownSkip = std::make_unique<CodeSkipTables>();
            skip = ownSkip.get();
        }
        tables.blocks[0].acSkip = skip->Ac(d, d.huffTableNo[0][1]);
        tables.blocks[0].dcSkip = kNeverSkipDc;
    }
    JpegBitReader reader(d);
    auto output = [&](int32_t index) {
        scan.Output((index % mcusPerRow) * scan.McuPixelsAcross(), (index / mcusPerRow) * scan.McuPixelsDown());
    };
    while (d.endOfScan == 0 && d.mcuIndex < mcuCount) {
        const int32_t index = d.mcuIndex;
        const JpegBitReader::Position before = reader.Where();
        int read = 0;
        const bool marker = ReadScaledMcu(scan, reader, tables.blocks, quant, int64_t{index % mcusPerRow} * mcuWidth,
                                          int64_t{index / mcusPerRow} * mcuHeight, read);
        if (marker && d.restartInterval != 0) {
            d.mcuIndex = d.restartInterval * ((d.mcuIndex + d.restartInterval) / d.restartInterval);
        } else {
            ++d.mcuIndex;
        }
        output(index);
        // An MCU that read no bit leaves every field as it was, so every later MCU
        // decodes to the same blocks: those are output without walking a frame's worth
        // of MCUs that read nothing (the full-size decoder does the same).
        if (!marker && reader.Where() == before && !reader.PastEnd()) {
            for (int32_t later = d.mcuIndex; later < mcuCount; ++later) {
                const int32_t rx0 = (later % mcusPerRow) * scan.McuPixelsAcross();
                const int64_t ry0 = int64_t{later / mcusPerRow} * scan.McuPixelsDown();
                if (ry0 >= scan.bandRows || top + ry0 >= target.height) break;
                if (rx0 >= scan.storeWidth) {
                    later = (later / mcusPerRow + 1) * mcusPerRow - 1;  // the rest of this row
                    continue;
                }
                output(later);
            }
            d.mcuIndex = mcuCount;
        }
    }
    reader.WriteBack(d);
    return kJpegOk;
}
