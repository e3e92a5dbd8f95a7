// The band's marker segments up to the first scan header: frame, scan,
// quantisation and Huffman tables, restart interval. Every segment is read through
// a ByteReader limited to the bytes really present, so a length field that points
// past the band's data never leads a read beyond it: the walk simply stops at the
// data's end (result kJpegRefused when no scan header was reached by then).
#include <cstring>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_bit_reader.h"
#include "base/byte_reader.h"

namespace {

constexpr int kDcCodeCapacity = 16;
constexpr int kAcCodeCapacity = 256;

bool ValidTableByte(uint8_t b) { return (b >> 4) <= 1 && (b & 15) <= 3; }

// A DQT or DHT segment holds tables one after another, each led by a byte of class
// (high nibble) and number (low nibble). `readTable` gets the reader at that byte and
// returns false where the segment stops being read; a byte naming no table stops it
// too.
template <typename ReadTable>
void ForEachTable(const uint8_t* segment, int32_t length, ReadTable readTable) {
    if (length <= 0) return;
    ByteReader r(segment, static_cast<size_t>(length));
    while (!r.AtEnd()) {
        const uint8_t b = r.PeekU8(0);
        if (!ValidTableByte(b) || !readTable(r, b)) return;
    }
}

}  // namespace

JpegResult JpegBandDecoder::ParseHeaders() {
    flags = 0;
    restartInterval = 0;
    frameMarker = 0;
    scanFound = 0;
    if (cursor == nullptr || dataEnd == nullptr || dataEnd < cursor) return kJpegRefused;
    while (scanFound == 0 && dataEnd - cursor >= 2) {
        const uint16_t marker = ByteReader(cursor, dataEnd).PeekU16(0);
        cursor += 2;
        if (marker == 0xFFD8) continue;       // SOI: no length
        if (marker == 0xFFD9) return kJpegRefused;  // EOI before any scan header
        // The segment: its length counts the two length bytes; the payload handed to a
        // reader is cut to what is really there, and skipping never passes dataEnd.
        ByteReader segment(cursor, dataEnd);
        const uint16_t length = segment.PeekU16(0);
        const int64_t available = dataEnd - cursor;
        int64_t payload = int64_t{length} - 2;
        if (payload > available - 2) payload = available - 2;
        if (payload < 0) payload = 0;
        const uint8_t* body = cursor + (available >= 2 ? 2 : available);
        const int32_t bodyLength = static_cast<int32_t>(payload);
        switch (marker) {
        case 0xFFDB:
            flags |= kSeenDqtMarker;
            ParseDqt(body, bodyLength);
            break;
        case 0xFFC0:
        case 0xFFC1:
        case 0xFFC2:
            frameMarker = marker;
            ParseSof(body, bodyLength);
            break;
        case 0xFFC4:
            flags |= kSeenDhtMarker;
            ParseDht(body, bodyLength);
            break;
        case 0xFFDA:
            ParseSos(body, bodyLength);
            scanFound = 1;
            break;
        case 0xFFDD:
            restartInterval = ByteReader(body, static_cast<size_t>(bodyLength)).PeekU16(0);
            break;
        default:  // APPn, COM, DNL, other frame types, fill bytes, stray data
            break;
        }
        cursor = length <= available ? cursor + length : dataEnd;
    }
    if (scanFound == 0) return kJpegRefused;
    return CheckFrameAndTables();
}

JpegResult JpegBandDecoder::CheckFrameAndTables() const {
    bool layoutOk = false;
    if (componentCount == 3) {
        const bool chromaOk = samplingH[1] == 1 && samplingV[1] == 1 && samplingH[2] == 1 && samplingV[2] == 1;
        const uint8_t h = samplingH[0], v = samplingV[0];
        // 2x2, 2x1, 1x1 as laid out by the MCU loop, and 1x2 with a layout of its own
        // (8 wide, 16 high). 4x1 and 1x4 have the product 4 but not the 2x2 layout, so
        // they are refused rather than decoded to garbage.
        const bool lumaOk = (h == 2 && v == 2) || (h == 2 && v == 1) || (h == 1 && v == 2) || (h == 1 && v == 1);
        layoutOk = chromaOk && lumaOk;
    } else if (componentCount == 1) {
        layoutOk = samplingH[0] == 1 && samplingV[0] == 1;
    }
    if (!layoutOk) return kJpegBadLayout;

    if (SequentialFrame()) {
        if (flags != kSeenAllTables) return kJpegTablesMissing;
    } else if (frameMarker == 0xFFC2) {
        const uint32_t needed = kSeenDqtMarker | kSeenDhtMarker | kSeenDcTable | kSeenQuantTable;
        if ((flags & needed) != needed) return kJpegTablesMissing;
    } else {
        return kJpegTablesMissing;
    }
    // Table numbers from the frame and scan headers name one of four tables; a larger
    // number names a table that cannot exist, so the stream is refused like one whose
    // tables are missing (the decoder also masks every index, so nothing ever reaches
    // outside the tables even without this test).
    for (int c = 0; c < componentCount; ++c) {
        if (quantTableNo[c] > 3 || huffTableNo[c][0] > 3 || huffTableNo[c][1] > 3) return kJpegTablesMissing;
    }
    return kJpegOk;
}

void JpegBandDecoder::ParseSof(const uint8_t* segment, int32_t length) {
    // Fields beyond a short segment read as 0, which leaves a layout that is refused.
    ByteReader r(segment, static_cast<size_t>(length > 0 ? length : 0));
    frameHeight = r.PeekU16(1);
    frameWidth = r.PeekU16(3);
    componentCount = r.PeekU8(5);
    const int read = componentCount == 3 ? 3 : 1;
    for (int c = 0; c < read; ++c) {
        const size_t at = 6 + 3 * static_cast<size_t>(c);
        componentId[c] = r.PeekU8(at);
        const uint8_t factors = r.PeekU8(at + 1);
        samplingH[c] = factors >> 4;
        samplingV[c] = factors & 15;
        samplingProduct[c] = static_cast<uint8_t>(samplingH[c] * samplingV[c]);
        quantTableNo[c] = r.PeekU8(at + 2);
    }
}

void JpegBandDecoder::ParseSos(const uint8_t* segment, int32_t length) {
    ByteReader r(segment, static_cast<size_t>(length > 0 ? length : 0));
    mcuIndex = 0;
    scanComponentCount = r.PeekU8(0);
    const size_t ns = scanComponentCount;
    if (ns == 3) {
        for (int s = 0; s < 3; ++s) {
            scanComponentId[s] = r.PeekU8(1 + 2 * static_cast<size_t>(s));
            const uint8_t tables = r.PeekU8(2 + 2 * static_cast<size_t>(s));
            huffTableNo[s][0] = tables >> 4;
            huffTableNo[s][1] = tables & 15;
        }
    } else if (ns == 1) {
        scanComponentId[0] = r.PeekU8(1);
        const uint8_t tables = r.PeekU8(2);
        for (int c = 0; c < 3; ++c) {
            if (componentId[c] == scanComponentId[0]) {
                huffTableNo[c][0] = tables >> 4;
                huffTableNo[c][1] = tables & 15;
                break;
            }
        }
    }
    spectralStart = r.PeekU8(2 * ns + 1);
    spectralEnd = r.PeekU8(2 * ns + 2);
    // Successive approximation (the byte after Se) matters only to progressive scans,
    // which are never decoded here.
}

void JpegBandDecoder::ParseDqt(const uint8_t* segment, int32_t length) {
    ForEachTable(segment, length, [this](ByteReader& r, uint8_t b) {
        const int t = b & 15;
        const bool wide = (b >> 4) != 0;
        // A table whose values run past the segment is not stored at all: half a table
        // would decode as confidently wrong as a whole wrong one.
        if (!r.CanRead(1 + (wide ? 128 : 64))) return false;
        r.Skip(1);
        for (int i = 0; i < 64; ++i) quantTable[t][i] = wide ? r.U16() : r.U8();
        flags |= kSeenQuantTable;
        return true;
    });
}

void JpegBandDecoder::ParseDht(const uint8_t* segment, int32_t length) {
    ForEachTable(segment, length, [this](ByteReader& r, uint8_t b) {
        const bool ac = (b >> 4) != 0;
        const int t = b & 15;
        if (!r.CanRead(17)) return false;
        int total = 0;
        for (int len = 1; len <= 16; ++len) total += r.PeekU8(static_cast<size_t>(len));
        // A table with more codes than its code list holds, or whose symbols run past
        // the segment, is refused whole: the table keeps what it held and sets no flag,
        // and the rest of the segment is not read.
        if (total > (ac ? kAcCodeCapacity : kDcCodeCapacity)) return false;
        if (!r.CanRead(17 + static_cast<size_t>(total))) return false;

        HuffLength* lengths = ac ? acLengths[t] : dcLengths[t];
        HuffCode* codes = ac ? acCodes[t] : dcCodes[t];
        flags |= ac ? kSeenAcTable : kSeenDcTable;
        std::memset(codes, 0, sizeof(HuffCode) * static_cast<size_t>(ac ? kAcCodeCapacity : kDcCodeCapacity));
        for (int i = 0; i < 16; ++i) lengths[i] = HuffLength{0, 0, 0xFFFF, 0xFFFF};

        uint16_t code = 0;
        int k = 0;
        for (int len = 1; len <= 16; ++len) {
            const int count = r.PeekU8(static_cast<size_t>(len));
            HuffLength& entry = lengths[len - 1];
            for (int n = 0; n < count; ++n) {
                if (k < entry.firstIndex) entry.firstIndex = static_cast<uint16_t>(k);
                if (code < entry.minCode) entry.minCode = code;
                entry.maxCode = len == 16 ? 0xFFFF : code;
                const uint8_t symbol = r.PeekU8(17 + static_cast<size_t>(k));
                codes[k] = HuffCode{code, static_cast<uint16_t>(ac ? symbol : (symbol & 15))};
                ++k;
                entry.endIndex = static_cast<uint16_t>(k);
                code = static_cast<uint16_t>(code + 1);
            }
            code = static_cast<uint16_t>(code << 1);
        }
        BuildHuffLookup(lengths, codes, ac ? acLookup[t] : dcLookup[t]);
        if (ac) BuildAcCoefficientLookup(acLookup[t], acCoefficients[t]);
        r.Skip(17 + static_cast<size_t>(k));
        return true;
    });
}

// The headers a baseline decoder accepts, checked in one walk of their own before
// either header walk reads a band: the decoder, the joiner and the back-to-back
// writer all take a band only when this holds, so that no stream a JPEG decoder
// refuses is ever decoded, joined or written. It is the set of checks libjpeg-turbo
// makes, made strict where our walks would read the bytes differently from a decoder
// (fill bytes or stray data between segments, markers without a length, tables the
// scan uses that the band leaves undefined), and narrowed to the frames the band
// decoder handles (8-bit Huffman sequential, one interleaved scan of all components).
bool BaselineHeadersValid(const uint8_t* data, int32_t length) {
    if (data == nullptr || length < 2) return false;
    ByteReader r(data, static_cast<size_t>(length));
    if (r.PeekU16(0) != 0xFFD8) return false;  // a stream starts with SOI
    r.Skip(2);
    bool quantDefined[4] = {};
    bool dcUsable[4] = {};
    bool acUsable[4] = {};
    bool frameSeen = false;
    uint8_t componentCount = 0;
    uint8_t ids[3] = {};
    uint8_t quantNo[3] = {};
    while (r.CanRead(4)) {
        const uint8_t lead = r.PeekU8(0);
        const uint8_t marker = r.PeekU8(1);
        const uint16_t segmentLength = r.PeekU16(2);
        // Every segment here has a length that counts itself and lies inside the data.
        if (lead != 0xFF || segmentLength < 2 || !r.CanRead(2 + size_t{segmentLength})) return false;
        ByteReader s(r.Position() + 4, size_t{segmentLength} - 2);
        r.Skip(2 + size_t{segmentLength});
        const size_t n = s.Remaining();
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) continue;  // APPn, COM
        switch (marker) {
        case 0xDB:  // DQT: whole tables of 8 or 16 bits, numbers 0-3, filling the segment
            while (!s.AtEnd()) {
                const uint8_t b = s.U8();
                const size_t size = (b >> 4) == 0 ? 64 : 128;
                if ((b >> 4) > 1 || (b & 15) > 3 || !s.CanRead(size)) return false;
                s.Skip(size);
                quantDefined[b & 15] = true;
            }
            break;
        case 0xC4:  // DHT
            while (!s.AtEnd()) {
                if (!s.CanRead(17)) return false;
                const uint8_t b = s.U8();
                const bool ac = (b >> 4) == 1;
                if ((b >> 4) > 1 || (b & 15) > 3) return false;
                // Canonical codes: each length's codes must fit in its bits with the
                // all-ones code left free (an over-subscribed table names codes that
                // do not exist); the symbols must all be in the segment.
                uint32_t code = 0;
                size_t total = 0;
                for (int len = 1; len <= 16; ++len) {
                    const uint8_t count = s.U8();
                    total += count;
                    code += count;
                    if (code >= (uint32_t{1} << len)) return false;
                    code <<= 1;
                }
                if (total == 0 || total > (ac ? 256u : 16u) || !s.CanRead(total)) return false;
                for (size_t k = 0; !ac && k < total; ++k) {
                    if (s.PeekU8(k) > 15) return false;  // a DC symbol is a magnitude category
                }
                s.Skip(total);
                (ac ? acUsable : dcUsable)[b & 15] = true;
            }
            break;
        case 0xDD:  // DRI
            if (n != 2) return false;
            break;
        case 0xC0:
        case 0xC1: {  // SOF0, SOF1: one frame, 8-bit, with a layout the MCU loop decodes
            if (frameSeen) return false;
            frameSeen = true;
            componentCount = s.PeekU8(5);
            if (n < 6 || n != 6 + 3 * size_t{componentCount} || s.PeekU8(0) != 8) return false;
            const uint16_t height = s.PeekU16(1), width = s.PeekU16(3);
            if (height == 0 || width == 0 || height > 65500 || width > 65500) return false;
            if (componentCount != 1 && componentCount != 3) return false;
            for (int c = 0; c < componentCount; ++c) {
                ids[c] = s.PeekU8(6 + 3 * static_cast<size_t>(c));
                const uint8_t factors = s.PeekU8(7 + 3 * static_cast<size_t>(c));
                quantNo[c] = s.PeekU8(8 + 3 * static_cast<size_t>(c));
                if (quantNo[c] > 3) return false;
                for (int e = 0; e < c; ++e) {
                    if (ids[e] == ids[c]) return false;
                }
                const uint8_t h = factors >> 4, v = factors & 15;
                const bool firstOk = (h == 1 || h == 2) && (v == 1 || v == 2);
                if (c == 0 ? !(firstOk && (componentCount == 3 || factors == 0x11)) : factors != 0x11) return false;
            }
            break;
        }
        case 0xDA: {  // SOS: every frame component in frame order, with tables the band defines
            if (!frameSeen || s.PeekU8(0) != componentCount || n != 1 + 2 * size_t{componentCount} + 3) return false;
            for (int c = 0; c < componentCount; ++c) {
                const uint8_t tables = s.PeekU8(2 + 2 * static_cast<size_t>(c));
                const uint8_t dc = tables >> 4, ac = tables & 15;
                if (s.PeekU8(1 + 2 * static_cast<size_t>(c)) != ids[c] || dc > 3 || ac > 3 || !dcUsable[dc] ||
                    !acUsable[ac] || !quantDefined[quantNo[c]])
                    return false;
            }
            // Ss, Se, Ah and Al other than 0, 63, 0, 0 make a baseline scan odd, not
            // unreadable: decoders read it (the band decoder by its own rules).
            return true;
        }
        default:  // SOI again, EOI, RSTn, other frame types, DAC, DNL, JPGn, anything else
            return false;
        }
    }
    return false;  // the data ends before a scan header
}
