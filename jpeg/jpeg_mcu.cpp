// The band decoder's entry and MCU loop: headers, then MCU by MCU entropy decoding,
// column pass and colour output straight into the picture's pixel rows (an image's
// block, or a buffer of the band's own rows), with the band's bytes that no MCU
// writes cleared. Restart markers
// move the MCU index to the next interval; a terminating marker (or data that has
// run out) ends the band.
//
// Placement: the band's rows are laid out with the picture's stride, so a band whose
// frame is narrower or wider than the picture still lines up with the picture's
// rows, and at most the picture's width of each row is written. Rows that would lie
// outside the target's rows (an offset before its first row, a frame taller than
// the space the offset leaves) are clipped: the rest of the band is decoded and
// stored, those rows are not written.
#include <algorithm>
#include <cstring>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_bit_reader.h"
#include "jpeg/jpeg_kernels.h"
#include "jpeg/jpeg_mcu_layout.h"
#include "base/byte_reader.h"

namespace {

// The blocks of one MCU in stream order, as many as come before a marker (or the end
// of the data): a marker after one of them leaves the rest of the MCU as the
// previous MCU left it. On x86-64 also built for x86-64-v3 (AVX2, BMI2) and chosen
// at load time: the row pass's eight 32-bit products per coefficient are then one
// instruction, and the bit reader's shifts by a variable count single ones.
// Everything the blocks need is built into each version, so both run the same
// arithmetic and give the same values. The reader is a local for the MCU, whose
// fields stay in registers from block to block.
struct McuBlocksRead {
    bool marker;  // a marker (or the end) followed the last block read
    int blocks;   // blocks read
};
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#endif
McuBlocksRead DecodeMcuBlocks(JpegBitReader& reader, JpegBandDecoder& d, McuLayout layout, const BlockTables* tables,
                              const RowWeights* weights) {
    JpegBitReader local = reader;
    int blocks = 0;
    auto block = [&](int component, int index) {
        ++blocks;
        return DecodeBlockCodes(local, d, tables[component], weights[component], d.dcPredictor[component],
                                d.blocks[index]) != 0;
    };
    const bool marker = ForEachMcuBlock(layout, block);
    reader = local;
    return McuBlocksRead{marker, blocks};
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A band offset this far from a target's rows (which are fewer than 2^31 bytes) puts
// none of the band's rows inside them: bounding the offset there keeps the sums below
// inside 64 bits, and bounding the first row keeps the row numbers, which the MCU
// loop subtracts from the frame's height, inside 32.
constexpr int64_t kFarBandOffset = int64_t{1} << 62;

// The band's memory rows that lie wholly inside [0, length) of the target: begin and
// end as band rows (0 = the band's bottom row), end not below begin.
void StoredBandRows(int64_t bandOffset, int64_t length, int64_t stride, int32_t frameHeight, int32_t& begin,
                    int32_t& end) {
    bandOffset = std::clamp(bandOffset, -kFarBandOffset, kFarBandOffset);
    int64_t rowBegin = bandOffset >= 0 ? 0 : FloorDiv(-bandOffset + stride - 1, stride);
    int64_t rowEnd = FloorDiv(length - stride - bandOffset, stride) + 1;
    if (rowBegin < 0) rowBegin = 0;
    if (rowBegin > INT32_MAX) rowBegin = INT32_MAX;
    if (rowEnd > frameHeight) rowEnd = frameHeight;
    if (rowEnd < rowBegin) rowEnd = rowBegin;
    begin = static_cast<int32_t>(rowBegin);
    end = static_cast<int32_t>(rowEnd);
}

// Zeroes the stored pixels of MCUs [first, end): those the scan does not output.
void ClearMcus(JpegBandDecoder& d, int32_t first, int32_t end, int32_t mcusPerRow, int32_t mcuWidth,
               int32_t mcuHeight) {
    while (first < end) {
        const int32_t mcuRow = first / mcusPerRow;
        const int32_t rowEnd = std::min(end, (mcuRow + 1) * mcusPerRow);
        const int64_t x0 = int64_t{first % mcusPerRow} * mcuWidth;
        const int64_t x1 = std::min<int64_t>(int64_t{rowEnd - mcuRow * mcusPerRow} * mcuWidth, d.storeWidth);
        const int64_t yEnd = std::min<int64_t>(int64_t{mcuRow} * mcuHeight + mcuHeight, d.frameHeight);
        for (int64_t y = int64_t{mcuRow} * mcuHeight; x1 > x0 && y < yEnd; ++y) {
            const int64_t m = d.frameHeight - 1 - y;  // band memory row
            if (m < d.storeRowBegin || m >= d.storeRowEnd) continue;
            std::memset(d.storeImage + (d.storeBandOffset + d.storeStride * m + 3 * x0), 0,
                        static_cast<size_t>(3 * (x1 - x0)));
        }
        first = rowEnd;
    }
}

}  // namespace

bool JpegBandDecoder::ReadDecodableHeaders(const uint8_t* data, int32_t length) {
    cursor = data;
    dataEnd = data != nullptr && length > 0 ? data + length : data;
    if (!BaselineHeadersValid(data, length)) return false;
    if (ParseHeaders() != kJpegOk) return false;
    return SequentialFrame();
}

bool BandHoldsData(JpegBandDecoder& dec, const uint8_t* data, int32_t length) {
    if (!dec.ReadDecodableHeaders(data, length)) return false;
    // The scan header is followed by at least one byte that is not the end-of-image
    // marker: something for the MCU loop to decode.
    ByteReader scan(dec.cursor, dec.dataEnd);
    return !scan.AtEnd() && !(scan.CanRead(2) && scan.PeekU16(0) == 0xFFD9);
}

namespace {

// A target an image of its size could be: rows to write into, positive sides, and
// a size within what an image may take; a picture the scanner reported as 0 x 0 has
// no pixel rows to put any band in.
bool UsableTarget(const BandTarget& t) {
    if (t.rows == nullptr || t.width <= 0 || t.height <= 0 || t.length < 0) return false;
    return ImageStride(PixelFormat::kBgr24, t.width) <= kMaxImageBytes / t.height;
}

}  // namespace

JpegResult JpegBandDecoder::PlanBand(const uint8_t* data, int32_t length, const BandTarget& target,
                                     int64_t bandOffset, int64_t& rowsBegin, int64_t& rowsEnd) {
    rowsBegin = rowsEnd = 0;
    if (!ReadDecodableHeaders(data, length)) return kJpegRefused;
    if (!UsableTarget(target)) return kJpegRefused;
    const int64_t stride = ImageStride(PixelFormat::kBgr24, target.width);
    int32_t rowBegin = 0, rowEnd = 0;
    StoredBandRows(bandOffset, target.length, stride, frameHeight, rowBegin, rowEnd);
    rowsBegin = bandOffset + stride * rowBegin;
    rowsEnd = bandOffset + stride * rowEnd;
    return kJpegOk;
}

JpegResult JpegBandDecoder::DecodeBand(const uint8_t* data, int32_t length, const BandTarget& target,
                                       int64_t bandOffset) {
    int64_t rowsBegin = 0, rowsEnd = 0;
    if (PlanBand(data, length, target, bandOffset, rowsBegin, rowsEnd) != kJpegOk) return kJpegRefused;
    DecodeScan(target, bandOffset);
    return kJpegOk;
}

void JpegBandDecoder::DecodeScan(const BandTarget& target, int64_t bandOffset) {
    PlaceBand(target, bandOffset);
    StartScan();
    DecodeMcus();
}

void JpegBandDecoder::PlaceBand(const BandTarget& target, int64_t bandOffset) {
    const int64_t stride = ImageStride(PixelFormat::kBgr24, target.width);
    // The band's memory rows that lie wholly inside the target.
    storeImage = target.rows;
    storeBandOffset = bandOffset;
    storeStride = stride;
    storeWidth = frameWidth < target.width ? frameWidth : target.width;
    StoredBandRows(bandOffset, target.length, stride, frameHeight, storeRowBegin, storeRowEnd);
    // Every stored byte ends up zero unless an MCU's output writes it. Only what no
    // output will write is cleared: each stored row past the band's last stored pixel
    // here, the pixels of MCUs the scan never outputs (skipped by a restart marker,
    // or left when the scan ends early) as they turn up; a complete scan writes each
    // pixel once.
    const McuLayout mcuLayout = LayoutOf(*this);
    const int64_t rowTail = 3 * int64_t{storeWidth};
    for (int32_t m = storeRowBegin; m < storeRowEnd; ++m) {
        uint8_t* row = storeImage + (bandOffset + stride * m);
        if (mcuLayout == McuLayout::kNone) {
            std::memset(row, 0, static_cast<size_t>(stride));
        } else if (stride > rowTail) {
            std::memset(row + rowTail, 0, static_cast<size_t>(stride - rowTail));
        }
    }
}

void JpegBandDecoder::StartScan() {
    dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 0;
    bitMask = 0;
    currentByte = 0;
    readPastEnd = 0;
    endOfScan = 0;
    // Blocks are cleared before their DC term only when the scan starts at
    // coefficient 0; otherwise every block builds on what the last one left.
    blocksFromEarlierBand = spectralStart != 0 ? 1 : 0;
}

void JpegBandDecoder::DecodeMcus() {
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
    const ScanBlockTables tables(*this);
    RowWeights weights[3];
    for (int c = 0; c < 3; ++c) BuildRowWeights(quantTable[quantTableNo[c] & 3], weights[c]);
    // The reader's state stays in this local for the whole scan and goes back to the
    // record at its end.
    JpegBitReader reader(*this);

    // MCUs whose pixels all fall outside the stored area (right of the picture, or
    // in rows clipped away) are decoded but not transformed or stored: the store
    // routines would write nothing for them.
    const int32_t visibleTop = frameHeight - storeRowEnd;     // first stored band row
    const int32_t visibleBottom = frameHeight - storeRowBegin;  // one past the last
    auto visible = [&](int32_t x0, int32_t y0) {
        return x0 < storeWidth && y0 < visibleBottom && y0 + mcuHeight > visibleTop;
    };
    const JpegKernels& set = kernels != nullptr ? *kernels : BestJpegKernels();
    void (*const outputMcu)(JpegBandDecoder&, int32_t, int32_t) =
        mcuLayout == McuLayout::k420   ? set.outputMcu420
        : mcuLayout == McuLayout::k422 ? set.outputMcu422
        : mcuLayout == McuLayout::k440 ? set.outputMcu440
        : mcuLayout == McuLayout::k444 ? set.outputMcu444
                                       : set.outputMcuGray;
    // After an MCU's output, the bytes the MCU two to its right will write are asked
    // for: an MCU's output is up to 16 short runs in rows far apart, which the
    // processor does not foresee, and its stores would otherwise wait for their cache
    // lines.
    auto output = [&](int32_t index) {
        const int32_t x0 = (index % mcusPerRow) * mcuWidth, y0 = (index / mcusPerRow) * mcuHeight;
        if (!visible(x0, y0)) return;
        outputMcu(*this, y0, x0);
        const int32_t ahead = x0 + 2 * mcuWidth;
        if (ahead >= storeWidth) return;
        const int64_t last = 3 * int64_t{std::min(mcuWidth, storeWidth - ahead)} - 1;
        const int32_t yFirst = std::max(y0, visibleTop);
        const int32_t yEnd = std::min(y0 + mcuHeight, visibleBottom);
        int64_t offset = storeBandOffset + storeStride * (frameHeight - 1 - yFirst) + 3 * int64_t{ahead};
        for (int32_t y = yFirst; y < yEnd; ++y, offset -= storeStride) {
            __builtin_prefetch(storeImage + offset, 1);
            __builtin_prefetch(storeImage + offset + last, 1);
        }
    };
    // MCUs before this one are output or cleared.
    int32_t settledUpTo = 0;
    auto settle = [&](int32_t upTo) {
        if (upTo <= settledUpTo) return;
        ClearMcus(*this, settledUpTo, upTo, mcusPerRow, mcuWidth, mcuHeight);
        settledUpTo = upTo;
    };

    const int blocksPerMcu = mcuLayout == McuLayout::k420   ? 6
                             : mcuLayout == McuLayout::k444 ? 3
                             : mcuLayout == McuLayout::kGray ? 1
                                                            : 4;
    bool firstMcu = true;
    while (endOfScan == 0 && mcuIndex < mcuCount) {
        const int32_t index = mcuIndex;
        const JpegBitReader::Position positionBefore = reader.Where();
        const McuBlocksRead read = DecodeMcuBlocks(reader, *this, mcuLayout, tables.blocks, weights);
        const bool marker = read.marker;
        // A first MCU cut short by a marker is output with the later blocks of the
        // band before (see blocksFromEarlierBand).
        if (firstMcu && marker && read.blocks < blocksPerMcu) blocksFromEarlierBand = 1;
        firstMcu = false;
        if (marker && restartInterval != 0) {
            mcuIndex = restartInterval * ((mcuIndex + restartInterval) / restartInterval);
        } else {
            ++mcuIndex;
        }
        settle(index);
        output(index);
        settledUpTo = index + 1;

        // An MCU that read nothing at all (a malformed scan header with spectralStart
        // not 0 and spectralEnd 0 reads no bits) leaves every field as it found it, so
        // every later MCU decodes to the very same blocks. Rather than run through a
        // frame's worth of such MCUs (up to 2^26 for a 65535 x 65535 frame), only the
        // later ones that land in the stored area are output, with those blocks.
        if (!marker && reader.Where() == positionBefore && !reader.PastEnd()) {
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
            settledUpTo = mcuCount;
        }
    }
    settle(mcuCount);
    reader.WriteBack(*this);
}

void JpegBandDecoder::OutputMcu420(int32_t y0, int32_t x0) {
    IdctColumns(blocks[4], cbSamples);
    IdctColumns(blocks[5], crSamples);
    for (int i = 0; i < 4; ++i) {
        IdctColumns(blocks[i], ySamples);
        StoreBlock420(y0 + 8 * (i >> 1), x0 + 8 * (i & 1), 4 * (i & 1), 4 * (i >> 1));
    }
}

void JpegBandDecoder::OutputMcu422(int32_t y0, int32_t x0) {
    IdctColumns(blocks[4], cbSamples);
    IdctColumns(blocks[5], crSamples);
    IdctColumns(blocks[0], ySamples);
    StoreBlock422(y0, x0, 0, 0);
    IdctColumns(blocks[1], ySamples);
    StoreBlock422(y0, x0 + 8, 4, 0);
}

// 1x2 luminance: Y0 above Y1, each 8 x 8, one chroma sample per 1 x 2 pixels.
void JpegBandDecoder::OutputMcu440(int32_t y0, int32_t x0) {
    IdctColumns(blocks[4], cbSamples);
    IdctColumns(blocks[5], crSamples);
    IdctColumns(blocks[0], ySamples);
    StoreBlock440(y0, x0, 0, 0);
    IdctColumns(blocks[1], ySamples);
    StoreBlock440(y0 + 8, x0, 0, 4);
}

void JpegBandDecoder::OutputMcu444(int32_t y0, int32_t x0) {
    IdctColumns(blocks[0], ySamples);
    IdctColumns(blocks[4], cbSamples);
    IdctColumns(blocks[5], crSamples);
    StoreBlock444(y0, x0, 0, 0);
}

void JpegBandDecoder::OutputMcuGray(int32_t y0, int32_t x0) {
    IdctColumns(blocks[0], ySamples);
    StoreBlock444(y0, x0, 0, 0);
}
