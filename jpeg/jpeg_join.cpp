// The band joiner's per-band step: band 0's header segments (with the picture's
// size and an inserted restart interval), then each band's entropy-coded data behind
// a restart marker (its own bytes where a walk over its codes shows they would go out
// unchanged, code by code otherwise), the file always closed by FF D9. This is the
// path for bands whose tables and intervals already fit the joined stream; the
// whole-picture join (jpeg_join_picture.cpp) decides when that holds.
#include "jpeg/jpeg_join.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "jpeg/jpeg_bit_reader.h"
#include "jpeg/jpeg_bit_writer.h"
#include "jpeg/jpeg_code_skip.h"
#include "jpeg/jpeg_join_layout.h"
#include "base/byte_reader.h"
#include "platform/file.h"

namespace {

constexpr uint16_t kSof0 = 0xFFC0;
constexpr uint16_t kSof1 = 0xFFC1;
constexpr uint16_t kSof2 = 0xFFC2;

void WriteBytes(CFile* file, const uint8_t* p, int64_t n) {
    if (file != nullptr && n > 0) file->Write(p, static_cast<uint32_t>(n));
}

void WriteMarker(CFile* file, uint16_t marker) {
    if (file == nullptr) return;
    file->WriteByte(static_cast<uint8_t>(marker >> 8));
    file->WriteByte(static_cast<uint8_t>(marker));
}

// The frame header with the band's height and width fields replaced by the
// picture's (low 16 bits each). segment: the marker's first byte; size: the bytes of
// the segment that are really there.
void WriteFrameHeader(CFile* file, const uint8_t* segment, int64_t size, int32_t width, int32_t height) {
    uint8_t head[9];
    const int64_t headSize = size < 9 ? size : 9;
    for (int64_t i = 0; i < headSize; ++i) head[i] = segment[i];
    // Marker (2), length (2), precision (1), then height and width.
    const uint8_t fields[4] = {static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                               static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width)};
    for (int i = 0; i < 4; ++i) {
        if (5 + i < headSize) head[5 + i] = fields[i];
    }
    WriteBytes(file, head, headSize);
    WriteBytes(file, segment + headSize, size - headSize);
}

}  // namespace

JpegResult WalkBandHeaders(JpegBandDecoder& dec, int32_t bandIndex, int32_t width, int32_t height,
                    const JoinHeaderOptions& options) {
    dec.flags = 0;
    dec.restartInterval = 0;
    dec.frameMarker = 0;
    dec.scanFound = 0;
    if (dec.cursor == nullptr || dec.dataEnd == nullptr || dec.dataEnd < dec.cursor) return kJpegRefused;
    // Only a band whose headers a decoder accepts is joined; nothing of any other is
    // read into the record or written.
    if (dec.dataEnd - dec.cursor > INT32_MAX ||
        !BaselineHeadersValid(dec.cursor, static_cast<int32_t>(dec.dataEnd - dec.cursor)))
        return kJpegRefused;
    CFile* out = bandIndex == 0 ? dec.outFile : nullptr;
    // The joined stream starts with an SOI of its own, whatever band 0 holds.
    WriteMarker(out, 0xFFD8);

    while (dec.scanFound == 0 && dec.dataEnd - dec.cursor >= 2) {
        const uint8_t* segment = dec.cursor;  // the marker's first byte
        const uint16_t marker = ByteReader(segment, dec.dataEnd).PeekU16(0);
        dec.cursor += 2;
        if (marker == 0xFFD8) continue;  // the band's own SOI: written above
        if (marker == 0xFFD9) return kJpegRefused;

        // Length L counts itself. A segment is read and copied only when the band holds
        // all of it: one that runs past the data means the data ends inside it (the walk
        // stops there, so a band whose scan header is cut off is refused), and a length
        // below 2 is no segment at all (it is stepped over by that length, as the
        // decoder's walk does, and never copied: a marker alone would corrupt the output).
        const uint16_t length = ByteReader(dec.cursor, dec.dataEnd).PeekU16(0);
        const int64_t available = dec.dataEnd - dec.cursor;
        if (length > available) {
            dec.cursor = dec.dataEnd;
            break;
        }
        if (length < 2) {
            dec.cursor += length;
            continue;
        }
        const uint8_t* body = dec.cursor + 2;
        const int32_t bodyLength = length - 2;
        const int64_t segmentSize = 2 + int64_t{length};

        switch (marker) {
        case 0xFFE0:  // APP0
        case 0xFFFE:  // COM
            WriteBytes(out, segment, segmentSize);
            break;
        case 0xFFDB:
            dec.flags |= kSeenDqtMarker;
            dec.ParseDqt(body, bodyLength);
            WriteBytes(out, segment, segmentSize);
            break;
        case kSof0:
        case kSof1:
        case kSof2: {
            dec.frameMarker = marker;
            dec.ParseSof(body, bodyLength);
            WriteFrameHeader(out, segment, segmentSize, width, height);
            int32_t mcuWidth = 0;
            int32_t mcuHeight = 0;
            const bool counted = FirstComponentMcuSize(dec, mcuWidth, mcuHeight);
            dec.bandMcuCount = counted ? static_cast<int32_t>(McuCount(dec.frameWidth, dec.frameHeight, mcuWidth,
                                                                       mcuHeight))
                                       : 0;
            if (counted && out != nullptr) {
                const int64_t interval = options.restartInterval.value_or(dec.bandMcuCount);
                const uint8_t dri[6] = {0xFF, 0xDD, 0x00, 0x04, static_cast<uint8_t>(interval >> 8),
                                        static_cast<uint8_t>(interval)};
                WriteBytes(out, dri, 6);
            }
            break;
        }
        case 0xFFC4:
            dec.flags |= kSeenDhtMarker;
            dec.ParseDht(body, bodyLength);
            if (options.dhtSegment == nullptr) WriteBytes(out, segment, segmentSize);
            break;
        case 0xFFDA:
            dec.ParseSos(body, bodyLength);
            if (options.dhtSegment != nullptr) WriteBytes(out, options.dhtSegment, static_cast<int64_t>(options.dhtSegmentSize));
            WriteBytes(out, segment, segmentSize);
            dec.scanFound = 1;
            break;
        case 0xFFDD:
            dec.restartInterval = ByteReader(body, static_cast<size_t>(bodyLength)).PeekU16(0);
            break;
        default:  // APP1-APP15, DNL, other frame types, anything else: never copied
            break;
        }
        dec.cursor += length;
    }
    if (dec.scanFound == 0) return kJpegRefused;
    return dec.CheckFrameAndTables();
}

JpegResult JpegBandDecoder::ReadBandHeaders(int32_t bandIndex, int32_t width, int32_t height) {
    return WalkBandHeaders(*this, bandIndex, width, height, JoinHeaderOptions{});
}

void WriteRestartMarker(JpegBandDecoder& dec) {
    dec.outFile->WriteByte(0xFF);
    dec.outFile->WriteByte(RestartMarkerByte(dec.restartCounter));
    ++dec.restartCounter;
}

void CompleteOutputByte(JpegBandDecoder& dec) {
    JpegBitWriter writer(dec);
    writer.CompleteByte();
    writer.WriteBack(dec);
}

JpegResult JpegBandDecoder::JoinBand(const uint8_t* data, int32_t length, CFile& file, int32_t bandIndex, int32_t width,
                              int32_t height, const BandCopyCheck* checked) {
    cursor = data;
    dataEnd = data != nullptr && length > 0 ? data + length : data;
    outFile = &file;
    if (bandIndex == 0) {
        restartCounter = 0;
        outEoiEnd = 0;
    } else {
        // Step back over the previous band's FF D9 only when the file really ends with
        // it: after a failed band the last bytes are its restart marker, which stays and
        // leaves an empty restart interval (decoders fill it and keep the bands after it
        // in their rows).
        if (outEoiEnd != 0 && file.Seek(0, CFile::current) == outEoiEnd) file.Seek(-2, CFile::current);
        outEoiEnd = 0;
        WriteRestartMarker(*this);
    }
    outBitCount = 0;
    outBitBuffer = 0;
    if (ReadBandHeaders(bandIndex, width, height) != kJpegOk) return kJpegRefused;
    if (!SequentialFrame()) return kJpegRefused;
    CopyScanData(checked);
    PutBits(0x7F, 7);  // bits that still do not make a byte are dropped with the writer's next clear
    file.WriteByte(0xFF);
    file.WriteByte(0xD9);
    outEoiEnd = file.Seek(0, CFile::current);
    return kJpegOk;
}

void FinishJoin(JpegBandDecoder& dec, CFile& file) {
    if (dec.outEoiEnd != 0 && file.Seek(0, CFile::current) == dec.outEoiEnd) return;
    file.WriteByte(0xFF);
    file.WriteByte(0xD9);
    dec.outEoiEnd = file.Seek(0, CFile::current);
}

namespace {


// The code copy: every code that matched, and every magnitude, written as read.
// Nothing read from beyond the band's data reaches the output.
struct CodeCopy {
    static constexpr bool kStopPastEnd = true;
    static constexpr bool whole = true;
    JpegBitWriter& out;
    bool Code(const HuffSymbol& s) {
        if (s.length > 0) out.Put(s.code, s.length);
        return true;
    }
    void Dc(int n, uint32_t bits) { out.Put(bits, n); }
    void AfterDc() {}
    void Ac(int, int n, uint32_t bits, int32_t) { out.Put(bits, n); }
};

// The MCUs of the scan from `mcu` on, each block through `use`, with the marker test
// after every block; returns the MCU index reached. With a check, the walk stops as
// soon as the band turns out not to be copyable as bytes. cutMcu, when given, gets the
// index of the MCU in which the data ran out (it stays as it was when none did).
template <class UseT>
int64_t WalkScan(JpegBandDecoder& d, JpegBitReader& reader, const McuLayout& layout, int64_t mcu, int64_t total,
                 UseT& use, bool* restartPassed, CodeSkipTables* skip = nullptr, int64_t* cutMcu = nullptr) {
    // The tables of each block of an MCU, by its component slot (0-2).
    BlockTables tables[6];
    for (int b = 0; b < layout.blocksPerMcu && b < 6; ++b) {
        const int slot = layout.blockSlot[b] < 3 ? layout.blockSlot[b] : 0;
        tables[b] = BlockTablesOf(d, d.huffTableNo[slot][0], d.huffTableNo[slot][1]);
        if (skip != nullptr) {
            tables[b].dcSkip = skip->Dc(d, d.huffTableNo[slot][0]);
            tables[b].acSkip = skip->Ac(d, d.huffTableNo[slot][1]);
        }
    }
    const int blocksPerMcu = layout.blocksPerMcu < 6 ? layout.blocksPerMcu : 6;
    const bool withDc = d.spectralStart == 0;
    const int end = d.spectralEnd < 63 ? d.spectralEnd : 63;
    // One copy of the reader for the whole scan, whose address is never taken: its
    // fields stay in registers from block to block.
    JpegBitReader r = reader;
    while (d.endOfScan == 0 && mcu < total) {
        bool marker = false;
        for (int b = 0; b < blocksPerMcu && !marker; ++b) {
            WalkBlockCodesIn(r, tables[b], withDc, end, use);
            marker = r.MarkerAfterBlock(d) != 0;
        }
        if (cutMcu != nullptr && r.PastEnd()) *cutMcu = mcu;
        if (marker && d.restartInterval != 0) {
            mcu = int64_t{d.restartInterval} * ((mcu + d.restartInterval) / d.restartInterval);
        } else {
            ++mcu;
        }
        if (restartPassed != nullptr) {
            if (marker && d.endOfScan == 0) *restartPassed = true;
            if (*restartPassed || r.PastEnd() || !use.whole) break;
        }
    }
    reader = r;
    return mcu;
}

// The copy check's walk over the scan. On x86-64 also built for x86-64-v3 and chosen
// at load time: the reader's shifts by a variable count are single instructions
// there, and a step over codes is little more than its shifts and its look-up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#endif
int64_t CheckScan(JpegBandDecoder& d, JpegBitReader& reader, const McuLayout& layout, int64_t mcu, int64_t total,
                  WholeCodesCheck& check, bool* restartPassed, CodeSkipTables* skip) {
    return WalkScan(d, reader, layout, mcu, total, check, restartPassed, skip);
}

// True when every 0xFF in [p, end) is followed by a stuffed 0x00 inside the range:
// then the range's bytes are exactly what the bit writer makes of its bits.
bool OnlyStuffedFf(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
        const void* ff = std::memchr(p, 0xFF, static_cast<size_t>(end - p));
        if (ff == nullptr) return true;
        p = static_cast<const uint8_t*>(ff) + 1;
        if (p >= end || *p != 0x00) return false;
        ++p;
    }
    return true;
}

}  // namespace

bool CheckBandCopy(JpegBandDecoder& d, BandCopyCheck& out) {
    out = BandCopyCheck{};
    d.bitMask = 0;
    d.endOfScan = 0;
    d.readPastEnd = 0;
    McuLayout layout;
    if (!McuLayoutOf(d, layout)) return false;
    if (d.spectralStart != 0 && d.spectralEnd == 0) return false;
    const int64_t total = McuCount(d.frameWidth, d.frameHeight, layout.mcuWidth, layout.mcuHeight);
    const uint8_t* const start = d.cursor;
    std::unique_ptr<CodeSkipTables> own;
    CodeSkipTables* skip = d.codeSkip;
    if (skip == nullptr) {
        own = std::make_unique<CodeSkipTables>();
        skip = own.get();
    }
    JpegBitReader reader(d);
    WholeCodesCheck check;
    bool restartPassed = false;
    const int64_t reached = CheckScan(d, reader, layout, d.mcuIndex, total, check, &restartPassed, skip);
    const uint8_t* const stop = reader.RecordCursor();
    out.start = start;
    out.copyable = check.whole && !restartPassed && !reader.PastEnd() && OnlyStuffedFf(start, stop);
    if (!out.copyable) return false;
    out.stop = stop;
    out.unread = reader.UnreadBitsOfCurrentByte();
    out.mcuIndex = static_cast<int32_t>(reached < total ? reached : total);
    reader.WriteBack(d);
    out.cursor = d.cursor;
    out.bitMask = d.bitMask;
    out.currentByte = d.currentByte;
    out.readPastEnd = d.readPastEnd;
    out.endOfScan = d.endOfScan;
    return true;
}

CopiedScan CopiedScanOf(const BandCopyCheck& check) {
    // The last byte of which bits were used is completed with 1-bits: a 0xFF (with
    // its 0x00) stands as it is, any other byte is written padded, with a 0x00 if
    // that makes it 0xFF.
    CopiedScan out;
    const uint8_t* const start = check.start;
    const uint8_t* const stop = check.stop;
    const int unread = check.unread;
    out.copyEnd = stop;
    if (unread != 0) out.copyEnd = stop - 1 >= start + 1 && stop[-2] == 0xFF ? stop : stop - 1;
    if (out.copyEnd < stop) {
        const uint8_t last = static_cast<uint8_t>(*out.copyEnd | ((1u << unread) - 1));
        out.tail[out.tailSize++] = last;
        if (last == 0xFF) out.tail[out.tailSize++] = 0x00;
    }
    return out;
}

void JpegBandDecoder::CopyScanData(const BandCopyCheck* checked) {
    bitMask = 0;
    endOfScan = 0;
    readPastEnd = 0;
    McuLayout layout;
    if (!McuLayoutOf(*this, layout)) return;
    // A scan without DC (Ss not 0) and without AC (Se 0) reads no bit per block: there
    // is nothing to copy, and walking a large frame's MCUs would only spend time.
    if (spectralStart != 0 && spectralEnd == 0) return;
    const int64_t total = McuCount(frameWidth, frameHeight, layout.mcuWidth, layout.mcuHeight);
    const int64_t first = mcuIndex;
    const uint8_t* const start = cursor;
    int16_t predictors[3] = {dcPredictor[0], dcPredictor[1], dcPredictor[2]};

    // Most bands are copied as they stand: the symbol walk finds where their codes end
    // and that nothing in them would be written differently. A check made ahead (on
    // another record, for this very scan) stands for the walk.
    if (outFile != nullptr && outBitCount == 0) {
        BandCopyCheck own;
        const BandCopyCheck* check = checked;
        if (check == nullptr || check->start != start || first != 0) {
            CheckBandCopy(*this, own);
            check = &own;
        } else if (check->copyable) {
            cursor = check->cursor;
            bitMask = check->bitMask;
            currentByte = check->currentByte;
            readPastEnd = check->readPastEnd;
            endOfScan = check->endOfScan;
        }
        if (check->copyable) {
            const CopiedScan copied = CopiedScanOf(*check);
            if (copied.copyEnd > start) outFile->Write(start, static_cast<uint32_t>(copied.copyEnd - start));
            for (int i = 0; i < copied.tailSize; ++i) outFile->WriteByte(copied.tail[i]);
            mcuIndex = check->mcuIndex;
            return;
        }
        // Otherwise the codes are copied one by one from the start again.
        cursor = start;
        bitMask = 0;
        readPastEnd = 0;
        endOfScan = 0;
        for (int c = 0; c < 3; ++c) dcPredictor[c] = predictors[c];
    }

    JpegBitReader reader(*this);
    JpegBitWriter writer(*this);
    CodeCopy copy{writer};
    int64_t cut = total;
    const int64_t reached = WalkScan(*this, reader, layout, first, total, copy, nullptr, nullptr, &cut);
    reader.WriteBack(*this);
    writer.WriteBack(*this);
    // An MCU the data ends inside went out short: it is not counted as reached, so a
    // join that needs whole MCUs (JoinPicture) re-encodes the band instead.
    const int64_t whole = reached < cut ? reached : cut;
    mcuIndex = static_cast<int32_t>(whole < total ? whole : total);
}

void JpegBandDecoder::PutBits(uint32_t value, int count) {
    JpegBitWriter writer(*this);
    writer.Put(value, count);
    writer.WriteBack(*this);
}
