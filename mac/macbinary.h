// MacBinary I, II and III: a 128-byte header (name, Finder info, fork lengths, and
// from II on a CRC of its first 124 bytes), the data fork, then the resource fork,
// each padded to a multiple of 128 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mac/mac_file.h"

constexpr size_t kMacBinaryHeaderBytes = 128;

// What the header says of itself: not MacBinary, MacBinary whose header CRC does
// not match (a II or III header, damaged), or MacBinary of a version.
enum class MacBinaryHeader : uint8_t { kNotMacBinary, kBadCrc, kVersion1, kVersion2, kVersion3 };
MacBinaryHeader SniffMacBinary(const uint8_t* data, size_t size);

bool ReadMacBinary(const uint8_t* data, size_t size, MacFile& file, std::string& error);
