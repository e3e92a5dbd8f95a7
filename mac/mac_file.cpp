/*
 * Works out which Mac container a buffer holds and passes the reading on to that container's own
 * reader. A caller sniffs the file's first bytes, then gives the answer together with the whole
 * file to the read, which picks the reader by that answer alone. A bare resource file needs no
 * unpacking, so its fork is simply the whole buffer.
 */
#include "mac/mac_file.h"

#include "mac/apple_single.h"
#include "mac/binhex.h"
#include "mac/macbinary.h"
#include "mac/resource_fork.h"

const char* MacContainerName(MacContainer container) {
    switch (container) {
        case MacContainer::kResourceFile: return "resource file";
        case MacContainer::kMacBinary: return "MacBinary";
        case MacContainer::kBinHex: return "BinHex";
        case MacContainer::kAppleSingle: return "AppleSingle";
        case MacContainer::kAppleDouble: return "AppleDouble";
        default: return "plain file";
    }
}

const char* MacContainerKey(MacContainer container) {
    switch (container) {
        case MacContainer::kResourceFile: return "resource_file";
        case MacContainer::kMacBinary: return "macbinary";
        case MacContainer::kBinHex: return "binhex";
        case MacContainer::kAppleSingle: return "applesingle";
        case MacContainer::kAppleDouble: return "appledouble";
        default: return "";
    }
}

MacContainer SniffMacContainer(const uint8_t* data, size_t size, uint64_t fileSize) {
    const MacContainer apple = SniffAppleSingle(data, size);
    if (apple != MacContainer::kNone) return apple;
    // A header whose CRC fails still counts as MacBinary here, so that ReadMacBinary can report
    // the stored and computed values instead of the file going on to the later tests.
    if (SniffMacBinary(data, size) != MacBinaryHeader::kNotMacBinary) return MacContainer::kMacBinary;
    if (SniffBinHex(data, size < kMacSniffBytes ? size : kMacSniffBytes)) return MacContainer::kBinHex;
    if (LooksLikeResourceFork(data, size, fileSize)) return MacContainer::kResourceFile;
    return MacContainer::kNone;
}

bool ReadMacFile(const uint8_t* data, size_t size, MacContainer container, MacFile& file, std::string& error) {
    switch (container) {
        case MacContainer::kMacBinary: return ReadMacBinary(data, size, file, error);
        case MacContainer::kBinHex: return ReadBinHex(data, size, file, error);
        case MacContainer::kAppleSingle:
        case MacContainer::kAppleDouble: return ReadAppleSingle(data, size, file, error);
        case MacContainer::kResourceFile:
            file = MacFile{};
            file.container = container;
            // The fork points into the caller's buffer, which must therefore outlive `file`. Its
            // map is not looked at here, so a damaged one still returns true.
            file.resourceFork = MacFork{true, data, size};
            return true;
        default: error = "not a Mac container"; return false;
    }
}
