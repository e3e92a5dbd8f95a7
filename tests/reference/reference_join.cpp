// The reference joiner's per-band copy (codes read one at a time and written again
// through a 32-bit accumulator, a byte at a time) and the whole-picture join over it
// and over the reference re-encoder. The header walk and the plan are the programs'.
#include <cstring>

#include "jpeg/jpeg_join.h"
#include "jpeg/jpeg_join_layout.h"
#include "jpeg/jpeg_join_plan.h"
#include "platform/file.h"
#include "tests/reference/reference_band_decoder.h"

namespace jpegref {

namespace {

constexpr uint16_t kSof0 = 0xFFC0;
constexpr uint16_t kSof1 = 0xFFC1;

}  // namespace

void WriteRestartMarker(ReferenceBandDecoder& dec) {
    dec.outFile->WriteByte(0xFF);
    dec.outFile->WriteByte(static_cast<uint8_t>(0xD0 + dec.restartCounter % 8));
    ++dec.restartCounter;
}

void CompleteOutputByte(ReferenceBandDecoder& dec) {
    dec.PutBits(0x7F, 7);
    dec.outBitCount = 0;
    dec.outBitBuffer = 0;
}

JpegResult ReferenceBandDecoder::JoinBand(const uint8_t* data, int32_t length, CFile& file, int32_t bandIndex,
                                   int32_t width, int32_t height) {
    cursor = data;
    dataEnd = data != nullptr && length > 0 ? data + length : data;
    outFile = &file;
    if (bandIndex == 0) {
        restartCounter = 0;
        outEoiEnd = 0;
    } else {
        if (outEoiEnd != 0 && file.Seek(0, CFile::current) == outEoiEnd) file.Seek(-2, CFile::current);
        outEoiEnd = 0;
        WriteRestartMarker(*this);
    }
    outBitCount = 0;
    outBitBuffer = 0;
    if (ReadBandHeaders(bandIndex, width, height) != kJpegOk) return kJpegRefused;
    if (frameMarker != kSof0 && frameMarker != kSof1) return kJpegRefused;
    CopyScanData();
    PutBits(0x7F, 7);
    file.WriteByte(0xFF);
    file.WriteByte(0xD9);
    outEoiEnd = file.Seek(0, CFile::current);
    return kJpegOk;
}

void FinishJoin(ReferenceBandDecoder& dec, CFile& file) {
    if (dec.outEoiEnd != 0 && file.Seek(0, CFile::current) == dec.outEoiEnd) return;
    file.WriteByte(0xFF);
    file.WriteByte(0xD9);
    dec.outEoiEnd = file.Seek(0, CFile::current);
}

void ReferenceBandDecoder::CopyScanData() {
    bitMask = 0;
    endOfScan = 0;
    readPastEnd = 0;
    McuLayout layout;
    if (!McuLayoutOf(*this, layout)) return;
    if (spectralStart != 0 && spectralEnd == 0) return;
    const int64_t total = McuCount(frameWidth, frameHeight, layout.mcuWidth, layout.mcuHeight);
    int64_t mcu = mcuIndex;
    int64_t cut = total;  // the MCU in which the data ran out, not counted as reached
    while (endOfScan == 0 && mcu < total) {
        bool marker = false;
        for (int b = 0; b < layout.blocksPerMcu && !marker; ++b) {
            const int slot = layout.blockSlot[b];
            marker = CopyBlock(huffTableNo[slot][0] & 3, huffTableNo[slot][1] & 3);
        }
        if (readPastEnd != 0 && cut == total) cut = mcu;
        if (marker && restartInterval != 0) {
            mcu = int64_t{restartInterval} * ((mcu + restartInterval) / restartInterval);
        } else {
            ++mcu;
        }
    }
    if (mcu > cut) mcu = cut;
    mcuIndex = static_cast<int32_t>(mcu < total ? mcu : total);
}

bool ReferenceBandDecoder::CopyBlock(int dcTable, int acTable) {
    dcTable &= 3;
    acTable &= 3;
    uint16_t code = 0;
    int codeLength = 0;
    if (spectralStart == 0) {
        const int s = ReadSymbol(dcLengths[dcTable], dcCodes[dcTable], &code, &codeLength);
        if (readPastEnd != 0) return MarkerAfterBlock() != 0;
        if (codeLength > 0) PutBits(code, codeLength);
        if (s > 0) {
            const uint32_t bits = ReadRawBits(s);
            if (readPastEnd != 0) return MarkerAfterBlock() != 0;
            PutBits(bits, s);
        }
    }
    const int end = spectralEnd < 63 ? spectralEnd : 63;
    int k = 1;
    while (k <= end) {
        const int symbol = ReadSymbol(acLengths[acTable], acCodes[acTable], &code, &codeLength);
        if (readPastEnd != 0) break;
        if (codeLength > 0) PutBits(code, codeLength);
        if (symbol < 0) {
            ++k;
            continue;
        }
        if (symbol == 0) break;
        k += symbol >> 4;
        if (k > end) break;
        const int size = symbol & 15;
        if (size != 0) {
            const uint32_t bits = ReadRawBits(size);
            if (readPastEnd != 0) break;
            PutBits(bits, size);
        }
        ++k;
    }
    return MarkerAfterBlock() != 0;
}

void ReferenceBandDecoder::PutBits(uint32_t value, int count) {
    if (count <= 0) return;
    if (count > 16) count = 16;
    value &= (1u << count) - 1;
    outBitBuffer |= value << (32 - count - outBitCount);
    outBitCount = static_cast<uint8_t>(outBitCount + count);
    while (outBitCount >= 8) {
        const uint8_t byte = static_cast<uint8_t>(outBitBuffer >> 24);
        if (outFile != nullptr) {
            outFile->WriteByte(byte);
            if (byte == 0xFF) outFile->WriteByte(0x00);
        }
        outBitCount = static_cast<uint8_t>(outBitCount - 8);
        outBitBuffer <<= 8;
    }
}

JoinResult JoinPicture(ReferenceBandDecoder& dec, BandList bands, CFile& file, int32_t width, int32_t height) {
    JoinPlan plan;
    PlanJoin(dec, bands, width, height, plan);
    if (!plan.joinable) {
        WriteBandsAsStored(dec, bands, file);  // the programs' writer of bands as stored
        return kJoinWroteMulti;
    }
    ClearJoinTables(dec);
    if (plan.fastPath) {
        // Codes copied as they stand cannot stand in for MCUs a band's data does not
        // hold: a band whose scan ends early sends the picture to the re-encoder,
        // which fills them, over what the copy wrote.
        const uint64_t start = file.Seek(0, CFile::current);
        bool whole = true;
        for (int32_t index = 0; index < bands.count; ++index) {
            dec.JoinBand(bands.bands[index].data, bands.bands[index].size, file, index, width, height);
            if (dec.mcuIndex < McuCount(dec.frameWidth, dec.frameHeight, plan.layout.mcuWidth, plan.layout.mcuHeight))
                whole = false;
        }
        // The re-encoder reads only full sequential scans; other bands stay as copied.
        if (whole || !plan.scanIsFullSequential) {
            jpegref::FinishJoin(dec, file);
            return kJoinOk;
        }
        file.SetLength(start);
        file.Seek(static_cast<int64_t>(start), CFile::begin);
        ClearJoinTables(dec);
    }
    jpegref::ReencodeBands(dec, bands, width, height, plan, nullptr);
    ChooseOutputTables(plan);
    ClearJoinTables(dec);
    jpegref::ReencodeBands(dec, bands, width, height, plan, &file);
    return kJoinOk;
}

}  // namespace jpegref
