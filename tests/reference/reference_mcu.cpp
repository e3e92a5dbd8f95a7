// The band decoder's entry and MCU loop: headers, BMP headers, the band's rows
// cleared, then MCU by MCU entropy decoding, column pass and colour output straight
// into the picture's BMP image buffer. Restart markers move the MCU index to the
// next interval; a terminating marker (or data that has run out) ends the band.
//
// Placement: the band's rows are laid out with the picture's stride, so a band whose
// frame is narrower or wider than the picture still lines up with the picture's
// rows, and at most the picture's width of each row is written. Rows that would lie
// outside the buffer's pixel rows (an offset into the headers, a frame taller than
// the space the offset leaves) are clipped: the rest of the band is decoded and
// stored, those rows are not written.
#include <algorithm>
#include <cstring>

#include "tests/reference/reference_band_decoder.h"
#include "base/bmp_image.h"

namespace jpegref {

namespace {

enum class McuLayout { k420, k422, k440, k444, kGray, kNone };

McuLayout LayoutOf(const ReferenceBandDecoder& d) {
    if (d.componentCount == 1) return McuLayout::kGray;
    if (d.componentCount != 3) return McuLayout::kNone;
    const uint8_t h = d.samplingH[0], v = d.samplingV[0];
    if (h == 2 && v == 2) return McuLayout::k420;
    if (h == 2 && v == 1) return McuLayout::k422;
    if (h == 1 && v == 2) return McuLayout::k440;
    if (h == 1 && v == 1) return McuLayout::k444;
    return McuLayout::kNone;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

JpegResult ReferenceBandDecoder::DecodeBand(const uint8_t* data, int32_t length, uint8_t* bmp, int32_t imageLength,
                                int32_t bandOffset, int32_t width, int32_t height) {
    // The programs' header walk, with its checks of what a decoder accepts.
    if (!ReadDecodableHeaders(data, length)) return kJpegRefused;
    // The picture must be a valid 24-bit BMP whose headers fit the buffer; a picture
    // the scanner reported as 0 x 0 has no pixel rows to put any band in.
    BmpLayout layout;
    if (bmp == nullptr || !BmpImageLayout(24, width, height, layout) || imageLength < kBmpHeaderSize24) {
        return kJpegRefused;
    }
    DecodeScan(bmp, imageLength, bandOffset, width, height);
    return kJpegOk;
}

void ReferenceBandDecoder::DecodeScan(uint8_t* bmp, int32_t imageLength, int32_t bandOffset, int32_t width,
                                 int32_t height) {
    const int64_t stride = BmpStride24(width);
    WriteBmpHeaders(bmp, width, height, 24, kBmpHeaderSize24, static_cast<int32_t>(stride));

    // The band's memory rows that lie wholly inside [54, imageLength).
    storeImage = bmp;
    storeBandOffset = bandOffset;
    storeStride = stride;
    storeWidth = frameWidth < width ? frameWidth : width;
    int64_t rowBegin = bandOffset >= kBmpHeaderSize24 ? 0 : FloorDiv(kBmpHeaderSize24 - bandOffset + stride - 1, stride);
    int64_t rowEnd = FloorDiv(int64_t{imageLength} - stride - bandOffset, stride) + 1;
    if (rowBegin < 0) rowBegin = 0;
    if (rowEnd > frameHeight) rowEnd = frameHeight;
    if (rowEnd < rowBegin) rowEnd = rowBegin;
    storeRowBegin = static_cast<int32_t>(rowBegin);
    storeRowEnd = static_cast<int32_t>(rowEnd);
    if (storeRowEnd > storeRowBegin) {
        std::memset(bmp + (bandOffset + stride * storeRowBegin), 0,
                    static_cast<size_t>(stride * (storeRowEnd - storeRowBegin)));
    }

    dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 0;
    bitMask = 0;
    currentByte = 0;
    readPastEnd = 0;
    endOfScan = 0;

    const McuLayout mcuLayout = LayoutOf(*this);
    int32_t mcuWidth = 8, mcuHeight = 8;
    if (mcuLayout == McuLayout::k420) mcuWidth = mcuHeight = 16;
    if (mcuLayout == McuLayout::k422) mcuWidth = 16;
    if (mcuLayout == McuLayout::k440) mcuHeight = 16;
    if (mcuLayout == McuLayout::kNone) return;
    const int32_t mcusPerRow = (frameWidth + mcuWidth - 1) / mcuWidth;
    const int32_t mcuRows = (frameHeight + mcuHeight - 1) / mcuHeight;
    const int32_t mcuCount = mcusPerRow * mcuRows;
    if (mcuLayout == McuLayout::kGray) {
        for (int i = 0; i < 64; ++i) cbSamples[i] = crSamples[i] = 0;
    }

    // Table numbers were checked by the header walk; the masks keep every index
    // inside the four tables whatever reaches this point.
    struct ComponentTables {
        const HuffLength* dcLengthTable;
        const HuffCode* dcCodeList;
        const HuffLength* acLengthTable;
        const HuffCode* acCodeList;
        const uint16_t* quant;
    };
    ComponentTables tables[3];
    for (int c = 0; c < 3; ++c) {
        const int dc = huffTableNo[c][0] & 3, ac = huffTableNo[c][1] & 3;
        tables[c] = {dcLengths[dc], dcCodes[dc], acLengths[ac], acCodes[ac], quantTable[quantTableNo[c] & 3]};
    }
    auto block = [&](int component, int index) {
        const ComponentTables& t = tables[component];
        return DecodeBlock(t.dcLengthTable, t.dcCodeList, t.acLengthTable, t.acCodeList, t.quant,
                           dcPredictor[component], blocks[index]);
    };

    // MCUs whose pixels all fall outside the stored area (right of the picture, or
    // in rows clipped away) are decoded but not transformed or stored: the store
    // routines would write nothing for them.
    const int32_t visibleTop = frameHeight - storeRowEnd;     // first stored band row
    const int32_t visibleBottom = frameHeight - storeRowBegin;  // one past the last
    auto visible = [&](int32_t x0, int32_t y0) {
        return x0 < storeWidth && y0 < visibleBottom && y0 + mcuHeight > visibleTop;
    };
    auto output = [&](int32_t index) {
        const int32_t x0 = (index % mcusPerRow) * mcuWidth, y0 = (index / mcusPerRow) * mcuHeight;
        if (!visible(x0, y0)) return;
        switch (mcuLayout) {
        case McuLayout::k420: OutputMcu420(y0, x0); break;
        case McuLayout::k422: OutputMcu422(y0, x0); break;
        case McuLayout::k440: OutputMcu440(y0, x0); break;
        case McuLayout::k444: OutputMcu444(y0, x0); break;
        case McuLayout::kGray: OutputMcuGray(y0, x0); break;
        case McuLayout::kNone: break;
        }
    };

    while (endOfScan == 0 && mcuIndex < mcuCount) {
        const int32_t index = mcuIndex;
        const uint8_t* cursorBefore = cursor;
        const uint8_t maskBefore = bitMask;
        // Blocks in stream order; a marker after one of them leaves the rest of the MCU
        // as the previous MCU left it.
        bool marker = false;
        switch (mcuLayout) {
        case McuLayout::k420:
            marker = block(0, 0) || block(0, 1) || block(0, 2) || block(0, 3) || block(1, 4) || block(2, 5);
            break;
        case McuLayout::k422:
        case McuLayout::k440:
            marker = block(0, 0) || block(0, 1) || block(1, 4) || block(2, 5);
            break;
        case McuLayout::k444:
            marker = block(0, 0) || block(1, 4) || block(2, 5);
            break;
        case McuLayout::kGray:
            marker = block(0, 0) != 0;
            break;
        case McuLayout::kNone:
            break;
        }
        if (marker && restartInterval != 0) {
            mcuIndex = restartInterval * ((mcuIndex + restartInterval) / restartInterval);
        } else {
            ++mcuIndex;
        }
        output(index);

        // An MCU that read nothing at all (a malformed scan header with spectralStart
        // not 0 and spectralEnd 0 reads no bits) leaves every field as it found it, so
        // every later MCU decodes to the very same blocks. Rather than run through a
        // frame's worth of such MCUs (up to 2^26 for a 65535 x 65535 frame), only the
        // later ones that land in the stored area are output, with those blocks.
        if (!marker && cursor == cursorBefore && bitMask == maskBefore && readPastEnd == 0) {
            const int32_t rowFirst = visibleTop > 0 ? visibleTop / mcuHeight : 0;
            const int32_t rowEnd = std::min(mcuRows, (visibleBottom + mcuHeight - 1) / mcuHeight);
            const int32_t colEnd = std::min(mcusPerRow, (storeWidth + mcuWidth - 1) / mcuWidth);
            for (int32_t r = rowFirst; r < rowEnd; ++r) {
                for (int32_t c = 0; c < colEnd; ++c) {
                    const int32_t later = r * mcusPerRow + c;
                    if (later >= mcuIndex && later < mcuCount) output(later);
                }
            }
            mcuIndex = mcuCount;
        }
    }
}

void ReferenceBandDecoder::OutputMcu420(int32_t y0, int32_t x0) {
    IdctColumns(blocks[4], cbSamples);
    IdctColumns(blocks[5], crSamples);
    for (int i = 0; i < 4; ++i) {
        IdctColumns(blocks[i], ySamples);
        StoreBlock420(y0 + 8 * (i >> 1), x0 + 8 * (i & 1), 4 * (i & 1), 4 * (i >> 1));
    }
}

void ReferenceBandDecoder::OutputMcu422(int32_t y0, int32_t x0) {
    IdctColumns(blocks[4], cbSamples);
    IdctColumns(blocks[5], crSamples);
    IdctColumns(blocks[0], ySamples);
    StoreBlock422(y0, x0, 0, 0);
    IdctColumns(blocks[1], ySamples);
    StoreBlock422(y0, x0 + 8, 4, 0);
}

// 1x2 luminance: Y0 above Y1, each 8 x 8, one chroma sample per 1 x 2 pixels.
void ReferenceBandDecoder::OutputMcu440(int32_t y0, int32_t x0) {
    IdctColumns(blocks[4], cbSamples);
    IdctColumns(blocks[5], crSamples);
    IdctColumns(blocks[0], ySamples);
    StoreBlock440(y0, x0, 0, 0);
    IdctColumns(blocks[1], ySamples);
    StoreBlock440(y0 + 8, x0, 0, 4);
}

void ReferenceBandDecoder::OutputMcu444(int32_t y0, int32_t x0) {
    IdctColumns(blocks[0], ySamples);
    IdctColumns(blocks[4], cbSamples);
    IdctColumns(blocks[5], crSamples);
    StoreBlock444(y0, x0, 0, 0);
}

void ReferenceBandDecoder::OutputMcuGray(int32_t y0, int32_t x0) {
    IdctColumns(blocks[0], ySamples);
    StoreBlock444(y0, x0, 0, 0);
}

}  // namespace jpegref
