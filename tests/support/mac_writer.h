// Test-side writers of Mac containers: resource forks, MacBinary, BinHex 4.0,
// AppleSingle and AppleDouble, laid out as the Mac's own tools write them, with
// switches for the damage tests want. Their output is checked against the
// independent readers (unar's lsar, macutils) in the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

struct TestResource {
    std::string type = "PICT";
    int16_t id = 128;
    bool hasName = false;
    std::string name;  // Mac Roman bytes
    Bytes data;
};

// A resource fork: the 256-byte header area, the data (each resource's length and
// bytes, in the order given), then the map (header copy, type list, reference lists
// one after another, names).
Bytes WriteResourceFork(const std::vector<TestResource>& resources);

// Where the map's fields lie in a fork WriteResourceFork made, for tests that damage them.
struct ResourceForkLayout {
    size_t mapStart = 0;
    size_t typeList = 0;      // the type count, in the fork
    size_t firstRefList = 0;  // the first reference list, in the fork
    size_t nameList = 0;      // in the fork
};
ResourceForkLayout LayoutOf(const Bytes& fork);

struct TestMacFile {
    std::string name = "Pictures";  // Mac Roman
    std::string type = "PICT";
    std::string creator = "ttxt";
    Bytes dataFork;
    Bytes resourceFork;
};

// version 1, 2 or 3 (II and III with their header CRC).
Bytes WriteMacBinary(const TestMacFile& file, int version = 2);

// `bytes` in BinHex 4.0's six-bit characters, the last one padded with zero bits; no
// run coding, no line breaks.
std::string BinHexCharacters(const Bytes& bytes);

// The BinHex text, 64 characters a line, runs of 3 or more bytes coded as runs.
std::string WriteBinHex(const TestMacFile& file);

// AppleSingle (data fork, resource fork, real name, Finder info) or AppleDouble
// (the same without the data fork), version 1 or 2.
Bytes WriteAppleSingle(const TestMacFile& file, bool appleDouble, int version = 2);

// CRC-16 (polynomial 0x1021, from 0), written here again from its definition.
uint16_t Crc16Xmodem(const uint8_t* data, size_t size);

}  // namespace testsupport
