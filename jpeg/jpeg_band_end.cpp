// Where a band's data ends: how many of its frame rows the data holds whole, and
// which of its bytes a stream written as stored keeps. A band whose record states
// fewer bytes than its scan needs, or that a file cut short ends inside, is decoded
// as far as its data goes; these are the rows that are really there.
#include "jpeg/band_decoder.h"

#include <cstdint>
#include <cstring>

#include "jpeg/jpeg_bit_reader.h"
#include "jpeg/jpeg_join_layout.h"
#include "platform/file.h"

namespace {

// Reads the codes with the decoder's rules and keeps nothing.
struct PassOverCodes {
    static constexpr bool kStopPastEnd = false;
    bool Code(const HuffSymbol&) { return true; }
    void Dc(int, uint32_t) {}
    void AfterDc() {}
    void Ac(int, int, uint32_t, int32_t) {}
};

// The first marker in [p, end) that ends a scan for a decoder: FF followed by
// anything but a stuffed 00, a restart marker or another FF (fill); end when none.
const uint8_t* ScanEndingMarker(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
        const void* ff = std::memchr(p, 0xFF, static_cast<size_t>(end - p));
        if (ff == nullptr) return end;
        p = static_cast<const uint8_t*>(ff);
        if (end - p < 2) return end;
        const uint8_t next = p[1];
        if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) return p;
        p += next == 0xFF ? 1 : 2;
    }
    return end;
}

}  // namespace

bool MeasureBandEnd(JpegBandDecoder& dec, const uint8_t* data, int32_t length, BandEnd& out) {
    out = BandEnd{};
    if (!BandHoldsData(dec, data, length)) return false;
    // The stream as a decoder reads it ends at the first marker after the scan header
    // that is no restart marker. Written as stored, a band keeps its bytes up to there
    // (so no segment a decoder would take for another scan or frame follows), and its
    // own FF D9 when that is the marker and the band's last two bytes.
    const uint8_t* const end = data + length;
    const uint8_t* const marker = ScanEndingMarker(dec.cursor, end);
    out.keepEnd = marker;
    if (end - marker == 2 && marker[1] == 0xD9) {
        // Real writers put FF D9 after the last MCU, and a record cut short ends inside
        // the scan data, where it cannot stand: the band holds its whole frame. Only the
        // others are walked, so the usual band costs no pass over its data.
        out.rowsHeld = dec.frameHeight;
        out.keepEnd = end;
        out.closed = true;
        return true;
    }
    McuLayout layout;
    if (!McuLayoutOf(dec, layout)) return false;  // BandHoldsData accepted the layout
    // A scan without DC (Ss not 0) and without AC (Se 0) reads no bits: the decoder
    // gives every MCU the same blocks, none of them short of data.
    if (dec.spectralStart != 0 && dec.spectralEnd == 0) {
        out.rowsHeld = dec.frameHeight;
        return true;
    }
    const bool withDc = dec.spectralStart == 0;
    const int spectralEnd = dec.spectralEnd < 63 ? dec.spectralEnd : 63;
    const int64_t total = McuCount(dec.frameWidth, dec.frameHeight, layout.mcuWidth, layout.mcuHeight);
    const int64_t perRow = McuColumns(dec.frameWidth, layout.mcuWidth);
    BlockTables tables[6];
    for (int b = 0; b < layout.blocksPerMcu && b < 6; ++b) {
        const int slot = layout.blockSlot[b] < 3 ? layout.blockSlot[b] : 0;
        tables[b] = BlockTablesOf(dec, dec.huffTableNo[slot][0], dec.huffTableNo[slot][1]);
    }
    dec.bitMask = 0;
    dec.currentByte = 0;
    dec.readPastEnd = 0;
    dec.endOfScan = 0;
    JpegBitReader reader(dec);
    PassOverCodes use;
    // MCUs before `whole` were read from the data alone; the one in which the data
    // ran out is not counted (the decoder fills its missing bits with ones).
    int64_t mcu = 0;
    int64_t whole = 0;
    while (dec.endOfScan == 0 && mcu < total) {
        bool marker = false;
        for (int b = 0; b < layout.blocksPerMcu && b < 6 && !marker; ++b) {
            WalkBlockCodesIn(reader, tables[b], withDc, spectralEnd, use);
            if (reader.PastEnd()) break;
            marker = reader.MarkerAfterBlock(dec) != 0;
        }
        if (reader.PastEnd()) break;
        if (marker && dec.endOfScan == 0 && dec.restartInterval != 0) {
            mcu = int64_t{dec.restartInterval} * ((mcu + dec.restartInterval) / dec.restartInterval);
        } else {
            ++mcu;
        }
        whole = mcu < total ? mcu : total;
    }
    const int64_t rows = whole >= total ? dec.frameHeight : (whole / perRow) * layout.mcuHeight;
    out.rowsHeld = static_cast<int32_t>(rows < dec.frameHeight ? rows : dec.frameHeight);
    return true;
}

void WriteBandsAsStored(JpegBandDecoder& dec, BandList bands, CFile& file) {
    for (int32_t i = 0; i < bands.count; ++i) {
        const ByteSpan& band = bands.bands[i];
        BandEnd end;
        if (!MeasureBandEnd(dec, band.data, band.size, end)) continue;
        const int64_t kept = end.keepEnd - band.data;
        if (kept > 0) file.Write(band.data, static_cast<uint32_t>(kept));
        // A stream its data leaves open is closed, so that a decoder reading the file
        // ends it there instead of meeting the next band's SOI inside it.
        if (!end.closed) {
            file.WriteByte(0xFF);
            file.WriteByte(0xD9);
        }
    }
}
