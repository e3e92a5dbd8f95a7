// BinHex 4.0: a text file whose data, between two colons after the line "(This
// file must be converted with BinHex 4.0)", is 6-bit characters; the bytes they
// give are run-length coded (0x90 and a count) and hold a header (name, type,
// creator, flags, fork lengths) and the two forks, each followed by its CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/limits.h"
#include "mac/mac_file.h"

// Whether the opening line is in these first bytes.
bool SniffBinHex(const uint8_t* data, size_t size);

// Decodes the whole file. The header's CRC must match for anything to be read; a
// fork whose CRC does not match, or that the data ends inside, is left out with a
// message in file.errors. Memory: the two forks' lengths as the header states
// them, never more than the text can give, and both forks together at most
// `mostForkBytes` (a fork that would pass it is refused with a message).
bool ReadBinHex(const uint8_t* data, size_t size, MacFile& file, std::string& error,
                uint64_t mostForkBytes = static_cast<uint64_t>(kMaxMacFileBytes));
