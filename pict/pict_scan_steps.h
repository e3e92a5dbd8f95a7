// The scanner's checks on bytes already in memory. ScanPict reads the file and
// runs these; the fuzz target runs them on its input directly, so the checks
// live in one place whatever the bytes came from.
#pragma once

#include <cstdint>

// Bytes the header checks need: 512-byte Macintosh header + the picture header
// up to the first opcode.
constexpr int32_t kPictPrefixSize = 552;

// Codes 11 (fewer than 552 bytes), 12 (no 0C 00 at 526), 13 (header version), or 0.
int CheckPictHeader(const uint8_t* data, int32_t size);

// Steps over the leading opcodes from offset 552 and reads the picture opcode:
// 0, 15 (no recognised opcode, or the walk ran off the data), 16 (depth) or
// 17 (size). Outputs as ScanPict's; nothing is read at or beyond data + fileLength.
int FindPictureOpcode(const uint8_t* data, int32_t fileLength, int32_t& offset, int32_t& length, int32_t& bits,
                      int32_t& width, int32_t& height);

// Both, in order: the whole scan of a file held in memory.
int ScanPictMemory(const uint8_t* data, int32_t size, int32_t& offset, int32_t& length, int32_t& bits,
                   int32_t& width, int32_t& height);
