/*
 * Recognises an AppleSingle or AppleDouble file by its magic number and version, then walks its
 * entry table to fill a MacFile with forks, name, modification date, type and creator.
 * ReadAppleSingle leaves the recognition to SniffAppleSingle, and reads the fixed header only once
 * that has shown its 26 bytes to be there. The forks are not copied: they point into the caller's
 * data, which must outlive their use.
 */
#include "mac/apple_single.h"

#include <cstdint>

#include "base/byte_reader.h"

namespace {

constexpr size_t kHeaderBytes = 26;
constexpr size_t kEntryBytes = 12;
constexpr uint32_t kVersion1 = 0x00010000;
constexpr uint32_t kVersion2 = 0x00020000;
constexpr int64_t kAppleDatesToUnix = 946684800;  // 1970-01-01 to 2000-01-01, in seconds

enum EntryId : uint32_t {
    kDataFork = 1,
    kResourceFork = 2,
    kRealName = 3,
    kFileDates = 8,
    kFinderInfo = 9,
};

// The default serves kFinderInfo alone, because ReadAppleSingle skips IDs outside the enum before
// it asks for a name.
const char* EntryName(uint32_t id) {
    switch (id) {
        case kDataFork: return "data fork";
        case kResourceFork: return "resource fork";
        case kRealName: return "real name";
        case kFileDates: return "file dates";
        default: return "Finder info";
    }
}

}  // namespace

MacContainer SniffAppleSingle(const uint8_t* data, size_t size) {
    ByteReader h(data, size);
    if (!h.CanRead(kHeaderBytes)) return MacContainer::kNone;
    const uint32_t magic = h.PeekU32(0);
    const uint32_t version = h.PeekU32(4);
    if (version != kVersion1 && version != kVersion2) return MacContainer::kNone;
    if (magic == kAppleSingleMagic) return MacContainer::kAppleSingle;
    if (magic == kAppleDoubleMagic) return MacContainer::kAppleDouble;
    return MacContainer::kNone;
}

// False means no known header or a table cut short. An entry that lies out of bounds only adds to
// file.errors, and the others are still read.
bool ReadAppleSingle(const uint8_t* data, size_t size, MacFile& file, std::string& error) {
    file = MacFile{};
    file.container = SniffAppleSingle(data, size);
    const char* what = file.container == MacContainer::kAppleDouble ? "AppleDouble" : "AppleSingle";
    if (file.container == MacContainer::kNone) {
        error = "not an AppleSingle or AppleDouble file";
        return false;
    }
    ByteReader h(data, size);
    h.SeekTo(4);
    file.version = h.U32() == kVersion1 ? 1 : 2;
    h.Skip(16);
    const size_t count = h.U16();
    // With 12 bytes an entry, a count of 3 needs 36 after the header, so a file of at least 62.
    // This one check covers all the table reads in the loop.
    if (!h.CanRead(count * kEntryBytes)) {
        error = std::string("the ") + what + " header lists " + std::to_string(count) +
                " entries, more than the file holds";
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = h.U32();
        const uint64_t offset = h.U32();
        const uint64_t length = h.U32();
        if (id != kDataFork && id != kResourceFork && id != kRealName && id != kFinderInfo && id != kFileDates)
            continue;
        // Both values were widened from 32 to 64 bits, so the sum cannot wrap: 0xFFFFFFFF + 1
        // gives 4294967296, not 0.
        if (offset + length > size) {
            file.errors.push_back(std::string("the ") + what + " entry of the " + EntryName(id) + " (" +
                                  std::to_string(length) + " bytes at " + std::to_string(offset) +
                                  ") lies outside the file of " + std::to_string(size) + " bytes");
            continue;
        }
        const uint8_t* at = data + offset;
        switch (id) {
            case kDataFork: file.dataFork = MacFork{true, at, static_cast<size_t>(length)}; break;
            case kResourceFork: file.resourceFork = MacFork{true, at, static_cast<size_t>(length)}; break;
            case kRealName: file.name.assign(reinterpret_cast<const char*>(at), static_cast<size_t>(length)); break;
            case kFileDates: {
                // Creation, modification, backup and access dates: signed seconds
                // from 2000-01-01 UTC; the lowest value says "unknown".
                ByteReader dates(at, static_cast<size_t>(length));
                if (!dates.CanRead(8)) break;
                const int32_t modified = static_cast<int32_t>(dates.PeekU32(4));
                if (modified != INT32_MIN) {
                    file.hasModified = true;
                    // Widened before the addition, as the sum can pass 32 bits. A stored -1 gives
                    // 946684799, the last second of 1999.
                    file.modified = int64_t{modified} + kAppleDatesToUnix;
                }
                break;
            }
            // Only Finder info gets here. Its first 8 bytes are the type and then the creator; a
            // shorter entry is passed over without a message.
            default: {
                ByteReader info(at, static_cast<size_t>(length));
                if (!info.CanRead(8)) break;
                file.hasFinderInfo = true;
                file.type = info.U32();
                file.creator = info.U32();
                break;
            }
        }
    }
    return true;
}
