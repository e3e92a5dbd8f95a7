// The PICT scanner: reads a whole file, checks the version-2 header behind the
// 512-byte Macintosh header, steps over the leading opcodes and stops at the
// opcode that holds the image.
#pragma once

#include <cstdint>

class CFile;

// Results of ScanPict, in the order they are checked.
enum ScanResult : int {
    kScanOk = 0,
    kScanShort = 11,          // fewer than 552 bytes
    kScanNoHeaderOpcode = 12, // bytes 526-527 are not 0C 00
    kScanBadVersion = 13,     // header version not FFFF, FFFE, 0000, 0001, 0002
    kScanReadShort = 14,      // the whole-file read came back short
    kScanBadOpcode = 15,      // no recognised picture opcode (also: the walk ran off the data)
    kScanBadDepth = 16,       // bits not 8, 16, 24 or 32
    // Our addition after the historic codes: width or height not positive, or a BMP
    // image larger than kMaxBmpImageBytes. Refused before anything is allocated for
    // the image, and shown like the others as "File Invalid 17".
    kScanBadSize = 17,
};

constexpr uint16_t kOpPackBitsRect = 0x0098;
constexpr uint16_t kOpDirectBitsRect = 0x009A;
constexpr uint16_t kOpCompressedQuickTime = 0x8200;

// file: open for reading at its start; not closed. data/capacity follow the buffer
// reuse rule (data may be null on entry; the caller frees it). On 0 the outputs
// describe the picture; after a failure they hold what was set before it.
int ScanPict(CFile& file, uint8_t*& data, int32_t& capacity, int32_t& offset, int32_t& length,
             int32_t& bits, int32_t& width, int32_t& height);
