#include "mac/macbinary.h"

#include "base/byte_reader.h"
#include "mac/mac_text.h"

namespace {

size_t PaddedTo128(uint64_t n) { return static_cast<size_t>((n + 127) / 128 * 128); }

// Fork lengths past this are no Mac file's (a fork's length was a signed 32-bit value).
constexpr uint32_t kMaxForkLength = 0x7FFFFFFF;
constexpr int64_t kMacEpochToUnix = 2082844800;  // 1904-01-01 to 1970-01-01, in seconds

}  // namespace

MacBinaryHeader SniffMacBinary(const uint8_t* data, size_t size) {
    ByteReader h(data, size);
    if (!h.CanRead(kMacBinaryHeaderBytes)) return MacBinaryHeader::kNotMacBinary;
    const uint8_t nameLength = h.PeekU8(1);
    if (h.PeekU8(0) != 0 || nameLength < 1 || nameLength > 63 || h.PeekU8(74) != 0) {
        return MacBinaryHeader::kNotMacBinary;
    }
    if (h.PeekU32(83) > kMaxForkLength || h.PeekU32(87) > kMaxForkLength) return MacBinaryHeader::kNotMacBinary;
    const bool crcMatches = MacCrc16(data, 124) == h.PeekU16(124);
    if (h.PeekU32(102) == MacType('m', 'B', 'I', 'N')) {
        return crcMatches ? MacBinaryHeader::kVersion3 : MacBinaryHeader::kBadCrc;
    }
    // A II header names the version it was written for (129) and the one needed to read it.
    const bool saysVersion2 = h.PeekU8(122) >= 129 && h.PeekU8(123) == 129;
    if (saysVersion2) return crcMatches ? MacBinaryHeader::kVersion2 : MacBinaryHeader::kBadCrc;
    if (crcMatches && h.PeekU8(82) == 0 && h.PeekU16(124) != 0) return MacBinaryHeader::kVersion2;
    // MacBinary I: byte 82 zero, and 99 to 125 unused; a file of type PICT passes on
    // its type alone, as such files always have.
    bool unused = h.PeekU8(82) == 0;
    for (size_t i = 99; i < 126 && unused; ++i) unused = h.PeekU8(i) == 0;
    if (unused || h.PeekU32(65) == kMacTypePict) return MacBinaryHeader::kVersion1;
    return MacBinaryHeader::kNotMacBinary;
}

bool ReadMacBinary(const uint8_t* data, size_t size, MacFile& file, std::string& error) {
    file = MacFile{};
    file.container = MacContainer::kMacBinary;
    const MacBinaryHeader kind = SniffMacBinary(data, size);
    if (kind == MacBinaryHeader::kNotMacBinary) {
        error = "not a MacBinary file";
        return false;
    }
    ByteReader h(data, size);
    if (kind == MacBinaryHeader::kBadCrc) {
        error = "the MacBinary header's CRC does not match (stored " + std::to_string(h.PeekU16(124)) +
                ", computed " + std::to_string(MacCrc16(data, 124)) + ")";
        return false;
    }
    file.version = kind == MacBinaryHeader::kVersion3 ? 3 : kind == MacBinaryHeader::kVersion2 ? 2 : 1;
    const uint8_t nameLength = h.PeekU8(1);
    file.name.assign(reinterpret_cast<const char*>(data + 2), nameLength);
    file.hasFinderInfo = true;
    file.type = h.PeekU32(65);
    file.creator = h.PeekU32(69);
    // Seconds since 1904 in the Mac's local time, whose zone the header does not
    // keep: taken as UTC, which is at most a day off and keeps the order of files.
    // Zero is "never set".
    const uint32_t modified = h.PeekU32(95);
    if (modified != 0) {
        file.hasModified = true;
        file.modified = int64_t{modified} - kMacEpochToUnix;
    }
    const uint64_t dataLength = h.PeekU32(83);
    const uint64_t resourceLength = h.PeekU32(87);
    // A II header may be followed by a secondary header, padded like a fork.
    const uint64_t secondary = file.version >= 2 ? h.PeekU16(120) : 0;
    const uint64_t dataStart = kMacBinaryHeaderBytes + PaddedTo128(secondary);
    const uint64_t resourceStart = dataStart + PaddedTo128(dataLength);
    auto take = [&](const char* which, uint64_t start, uint64_t length, MacFork& fork) {
        if (length == 0) return;
        if (start + length > size) {
            const uint64_t there = start < size ? size - start : 0;
            file.errors.push_back("the MacBinary header gives the " + std::string(which) + " fork " +
                                  std::to_string(length) + " bytes, but only " + std::to_string(there) +
                                  " follow in the file");
            return;
        }
        fork.present = true;
        fork.data = data + start;
        fork.size = static_cast<size_t>(length);
    };
    take("data", dataStart, dataLength, file.dataFork);
    take("resource", resourceStart, resourceLength, file.resourceFork);
    return true;
}
