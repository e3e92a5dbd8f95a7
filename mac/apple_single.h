// AppleSingle and AppleDouble, versions 1 and 2: a 26-byte header (magic number,
// version, 16 filler bytes, entry count) and a table of entries (ID, offset,
// length), each entry one part of the file: data fork (1), resource fork (2),
// real name (3), Finder info (9), and others left alone. AppleDouble keeps the
// data fork in a file of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mac/mac_file.h"

constexpr uint32_t kAppleSingleMagic = 0x00051600;
constexpr uint32_t kAppleDoubleMagic = 0x00051607;

// kAppleSingle, kAppleDouble or kNone, from the magic number and a known version.
MacContainer SniffAppleSingle(const uint8_t* data, size_t size);

bool ReadAppleSingle(const uint8_t* data, size_t size, MacFile& file, std::string& error);
