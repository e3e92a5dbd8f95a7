// The first step of the scanner, finding where the picture starts: ScanPict runs
// it before the walk, and ReadPictFile runs it alone on the first bytes of a file it
// cannot read whole, so that such a file keeps the code of what it is.
#pragma once

#include <cstdint>

#include "pict/pict_scanner.h"

// Bytes of the 512-byte Macintosh header and a version-2 picture header up to its
// first opcode: the size below which a file without any other picture start is
// refused as short.
constexpr int32_t kPictPrefixSize = 552;

// Where a picture starts in a file and how its opcodes are read.
struct PictStart {
    int32_t start = 0;        // the picture size word
    int32_t end = 0;          // end of the picture data (the file, or a MacBinary data fork)
    int32_t version = 2;
    int32_t firstOpcode = 0;  // the first opcode after the version (and header) opcodes
};

// The picture start, tried in this order: version 2 behind the 512-byte header
// (signature 00 11 02 FF 0C 00 at 522 and a known header version), at the start of
// the file (at 10), behind a 128-byte MacBinary header of type PICT, behind that
// header and the 512-byte header; then version 1 (11 01) at the same four places.
// When none holds, the historic header checks give their code: 11 (fewer than 552
// bytes), 12 (no 0C 00 at 526), 13 (header version); a file passing them starts at
// 512 as before.
ScanResult FindPictStart(const uint8_t* data, int32_t size, PictStart& out);
