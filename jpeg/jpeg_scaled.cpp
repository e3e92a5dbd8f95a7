// The reduced band decode (jpeg_scaled.h). The entropy-coded data is walked with the
// block walk every decoder here uses; each block's coefficients go through a reduced
// inverse DCT whose n x n outputs (n = 8 >> scaleLog2) are the means of the full-size
// samples they cover, so a flat block gives the same value at every size and a
// block's 1 x 1 result is its mean. Colour is converted with the full-size decoder's
// rules (jpeg_color_rules.h); subsampled chroma is reduced less than luminance, to
// one chroma sample per output pixel.
//
// The arithmetic is 64-bit: the products of a damaged stream's absurd values stay in
// range (at most 2^31 x 2^15 x 2^15), so such data gives wrong pixels, never
// undefined behaviour.
#include "jpeg/jpeg_scaled.h"

#include <algorithm>
#include <cstring>

#include "jpeg/jpeg_bit_reader.h"
#include "jpeg/jpeg_color_rules.h"
#include "jpeg/jpeg_mcu_layout.h"
#include "jpeg/jpeg_scaled_weights.h"
#include "jpeg/jpeg_tables.h"

namespace {

using namespace jpeg_color;

// Coefficients of one block in natural order (row = vertical frequency), dequantised.
struct CoefficientBlock {
    int32_t f[64];
};

// The walk's use for a reduced block: the DC term with its prediction, then the AC
// terms. Blocks with a DC term start clear, as in the full decode; the others build on
// what the block held.
struct ScaledBlockUse {
    static constexpr bool kStopPastEnd = false;
    CoefficientBlock* block;
    const uint16_t* quant;
    int16_t* predictor;

    bool Code(const HuffSymbol&) { return true; }
    void Dc(int bits, uint32_t value) {
        *predictor = static_cast<int16_t>(static_cast<uint16_t>(*predictor + ExtendMagnitude(value, bits)));
    }
    void AfterDc() {
        std::memset(block->f, 0, sizeof block->f);
        block->f[0] = WrapMul(*predictor, quant[0]);
    }
    void Ac(int k, int, uint32_t, int32_t value) {
        const ZigZagPosition pos = kZigZag[k & 63];
        int32_t& f = block->f[pos.row * 8 + pos.column];
        f = WrapAdd(f, WrapMul(value, quant[k & 63]));
    }
};

const int32_t* WeightsFor(int n, int inside) {
    const int k = (inside < 1 ? 1 : inside > 8 ? 8 : inside) - 1;
    return n == 1 ? &kReducedWeights1[k][0][0]
           : n == 2 ? &kReducedWeights2[k][0][0]
           : n == 4 ? &kReducedWeights4[k][0][0]
                    : &kReducedWeights8[k][0][0];
}

// nx x ny samples (value - 128) << 20, row-major (y * nx + x): nx across (horizontal
// frequencies), of which the first insideX of the block's 8 full-size columns lie
// inside the frame; ny and insideY down.
void ReducedIdct(const CoefficientBlock& b, int nx, int insideX, int ny, int insideY, int64_t* out) {
    if (nx == 1 && ny == 1 && insideX >= 8 && insideY >= 8) {
        out[0] = int64_t{b.f[0]} << 17;  // F / 8, times 2^20
        return;
    }
    const int32_t* across = WeightsFor(nx, insideX);
    const int32_t* down = WeightsFor(ny, insideY);
    int64_t rows[8][8];  // rows[u][x]: the horizontal pass of vertical frequency u
    for (int u = 0; u < 8; ++u) {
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
void StoreRgb(uint8_t* out, int64_t y, int64_t cbSample, int64_t crSample) {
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

    // The blocks of one MCU in stream order, as many as come before a marker; the rest
    // keep what the previous MCU left. True when a marker (or the end) followed.
    bool ReadMcu(JpegBitReader& reader, const BlockTables* tables, const uint16_t* const* quant, int& read) {
        const bool withDc = d.spectralStart == 0;
        const int end = d.spectralEnd < 63 ? d.spectralEnd : 63;
        read = 0;
        auto block = [&](int component, int index) {
            ++read;
            ScaledBlockUse use{&blocks[index], quant[component], &d.dcPredictor[component]};
            WalkBlockCodesIn(reader, tables[component], withDc, end, use);
            return reader.MarkerAfterBlock(d) != 0;
        };
        switch (layout) {
        case McuLayout::k420:
            return block(0, 0) || block(0, 1) || block(0, 2) || block(0, 3) || block(1, 4) || block(2, 5);
        case McuLayout::k422:
        case McuLayout::k440:
            return block(0, 0) || block(0, 1) || block(1, 4) || block(2, 5);
        case McuLayout::k444:
            return block(0, 0) || block(1, 4) || block(2, 5);
        case McuLayout::kGray:
            return block(0, 0);
        case McuLayout::kNone:
            break;
        }
        return false;
    }

    int32_t McuPixelsAcross() const { return n * hBlocks; }
    int32_t McuPixelsDown() const { return n * vBlocks; }

    // Whether any pixel of the MCU at reduced (rx0, ry0) of the band is stored.
    bool Visible(int32_t rx0, int32_t ry0) const {
        if (rx0 >= storeWidth || ry0 >= bandRows) return false;
        const int64_t first = top + ry0;
        return first < target.height && first + McuPixelsDown() > 0;
    }

    void Output(int32_t rx0, int32_t ry0) {
        if (!Visible(rx0, ry0)) return;
        int64_t y[4][16];
        // Chroma covers the whole MCU: reduced to one sample per output pixel, so that
        // subsampled chroma is as sharp as the reduction allows.
        const int chromaAcross = McuPixelsAcross(), chromaDown = McuPixelsDown();
        int64_t cb[64] = {}, cr[64] = {};
        // Full-size columns and rows of the MCU inside the frame: a block at the
        // frame's right or bottom edge is averaged over those only, not over the
        // encoder's padding beyond them.
        const int64_t columnsLeft = int64_t{d.frameWidth} - (int64_t{rx0} << scaleLog2);
        const int64_t rowsLeft = int64_t{d.frameHeight} - (int64_t{ry0} << scaleLog2);
        auto inside = [](int64_t left) { return static_cast<int>(left < 0 ? 0 : left > 16 ? 16 : left); };
        for (int i = 0; i < hBlocks * vBlocks; ++i) {
            const int bx = i % hBlocks, by = i / hBlocks;
            ReducedIdct(blocks[i], n, inside(columnsLeft - 8 * bx), n, inside(rowsLeft - 8 * by), y[i]);
        }
        if (layout != McuLayout::kGray) {
            // A subsampled chroma position covers two full-size ones.
            const int chromaColumns = (inside(columnsLeft) + hBlocks - 1) / hBlocks;
            const int chromaRows = (inside(rowsLeft) + vBlocks - 1) / vBlocks;
            ReducedIdct(blocks[4], chromaAcross, chromaColumns, chromaDown, chromaRows, cb);
            ReducedIdct(blocks[5], chromaAcross, chromaColumns, chromaDown, chromaRows, cr);
        }
        const int32_t across = std::min(McuPixelsAcross(), storeWidth - rx0);
        const int32_t down = std::min(McuPixelsDown(), bandRows - ry0);
        for (int32_t py = 0; py < down; ++py) {
            const int64_t row = top + ry0 + py;
            if (row < 0 || row >= target.height) continue;
            uint8_t* out = target.rgb + row * target.stride + 3 * int64_t{rx0};
            const int by = py / n, iy = py % n;
            for (int32_t px = 0; px < across; ++px) {
                const int bx = px / n, ix = px % n;
                const int c = py * chromaAcross + px;
                StoreRgb(out + 3 * px, y[by * hBlocks + bx][iy * n + ix], cb[c], cr[c]);
            }
        }
    }
};

}  // namespace

int DecodeBandScaled(JpegBandDecoder& d, const uint8_t* data, int32_t length, int scaleLog2,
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
    const int64_t fullTop = target.bandBottom - d.frameHeight;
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
    BlockTables tables[3];
    const uint16_t* quant[3];
    for (int c = 0; c < 3; ++c) {
        tables[c] = BlockTablesOf(d, d.huffTableNo[c][0], d.huffTableNo[c][1]);
        quant[c] = d.quantTable[d.quantTableNo[c] & 3];
    }
    JpegBitReader reader(d);
    auto output = [&](int32_t index) {
        scan.Output((index % mcusPerRow) * scan.McuPixelsAcross(), (index / mcusPerRow) * scan.McuPixelsDown());
    };
    while (d.endOfScan == 0 && d.mcuIndex < mcuCount) {
        const int32_t index = d.mcuIndex;
        const JpegBitReader::Position before = reader.Where();
        int read = 0;
        const bool marker = scan.ReadMcu(reader, tables, quant, read);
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
