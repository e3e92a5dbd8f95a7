// What the Mac containers share: their checksum, four-character codes and the
// Mac Roman text of file and resource names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// CRC-16 with the polynomial 0x1021, starting from 0 (the XMODEM form), as MacBinary
// II and BinHex 4.0 both check their bytes. `crc` carries a running value on.
uint16_t MacCrc16(const uint8_t* data, size_t size, uint16_t crc = 0);

constexpr uint32_t MacType(char a, char b, char c, char d) {
    return (uint32_t{static_cast<uint8_t>(a)} << 24) | (uint32_t{static_cast<uint8_t>(b)} << 16) |
           (uint32_t{static_cast<uint8_t>(c)} << 8) | uint32_t{static_cast<uint8_t>(d)};
}
constexpr uint32_t kMacTypePict = MacType('P', 'I', 'C', 'T');

// A four-character code as text: "PICT"; bytes outside printable ASCII as \xNN.
std::string MacTypeText(uint32_t type);

// Mac Roman bytes as UTF-8 (names of files and resources are Mac Roman).
std::string MacRomanToUtf8(const std::string& macRoman);
