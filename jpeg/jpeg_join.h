// The band joiner's per-band steps beyond the record's members: the header walk
// with the choices the whole-picture join makes for the output (restart interval,
// Huffman tables of its own), and the close of a joined stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "jpeg/band_decoder.h"

struct JoinHeaderOptions {
    // Value of the restart-interval segment inserted after band 0's frame header;
    // none: the band's own MCU count (its low 16 bits), as a plain per-band join writes.
    std::optional<int64_t> restartInterval;
    // When set, band 0's DHT segments are not copied and this whole segment (marker
    // included) goes out just before the scan header instead.
    const uint8_t* dhtSegment = nullptr;
    size_t dhtSegmentSize = 0;
};

// The header walk of ReadBandHeaders with these options. Band 0's segments are
// written only when dec.outFile is set, so a walk with no output reads a band's
// headers and nothing else.
JpegResult WalkBandHeaders(JpegBandDecoder& dec, int32_t bandIndex, int32_t width, int32_t height,
                    const JoinHeaderOptions& options);

// Whether a band's scan goes out as its own bytes, found by the walk over its codes,
// and where it ends: what the copy needs, and the record's reader fields as the walk
// left them. Made ahead on a record of its own, so that the bands of a picture are
// checked at once on several threads and then copied in order.
struct BandCopyCheck {
    const uint8_t* start = nullptr;  // the scan's first byte; the check holds for this scan only
    bool copyable = false;
    const uint8_t* stop = nullptr;  // past the last byte with bits of the scan's codes
    int unread = 0;                 // unread bits of the last of those bytes
    int32_t mcuIndex = 0;           // the MCU index reached
    const uint8_t* cursor = nullptr;
    uint8_t bitMask = 0;
    uint8_t currentByte = 0;
    uint8_t readPastEnd = 0;
    int32_t endOfScan = 0;
};

// The copy check of the scan whose headers the record has just read (its cursor at
// the scan's first byte): true when it can go out as its own bytes.
bool CheckBandCopy(JpegBandDecoder& dec, BandCopyCheck& out);

// How a scan a check found copyable goes out: its bytes [check.start, copyEnd) as
// they stand, then `tailSize` bytes: the last byte of which bits were used completed
// with 1-bits, as the bit writer does, and the stuffed 0x00 when that makes it 0xFF.
struct CopiedScan {
    const uint8_t* copyEnd = nullptr;
    uint8_t tail[2] = {};
    int tailSize = 0;
    size_t Size(const BandCopyCheck& check) const {
        return static_cast<size_t>(copyEnd - check.start) + static_cast<size_t>(tailSize);
    }
};
CopiedScan CopiedScanOf(const BandCopyCheck& check);

// Ends a stream joined band by band: FF D9 unless the file already ends with the one
// the last band wrote (a failed last band leaves none), so a finished file always
// ends with an end-of-image marker.
void FinishJoin(JpegBandDecoder& dec, CFile& file);

// The second byte of the restart marker that ends interval `n` (from 0): RST0-RST7 in turn.
inline uint8_t RestartMarkerByte(uint32_t n) { return static_cast<uint8_t>(0xD0 + n % 8); }

// Writes the restart marker that begins the next interval and counts it.
void WriteRestartMarker(JpegBandDecoder& dec);

// Completes the output's last byte with 1-bits and clears the bit writer.
void CompleteOutputByte(JpegBandDecoder& dec);
