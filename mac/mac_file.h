// One Mac file as a container holds it: its forks, its name and its Finder type
// and creator. Each reader (MacBinary, BinHex, AppleSingle and AppleDouble) fills
// this one value; a raw resource file is a file that is all resource fork.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class MacContainer : uint8_t {
    kNone,          // a plain file
    kResourceFile,  // the file is a resource fork
    kMacBinary,
    kBinHex,
    kAppleSingle,
    kAppleDouble,
};

// "resource file", "MacBinary", "BinHex", "AppleSingle", "AppleDouble"; "plain file" for kNone.
const char* MacContainerName(MacContainer container);
// The same as one lower-case word for reports: "resource_file", "macbinary", "binhex",
// "applesingle", "appledouble"; "" for kNone.
const char* MacContainerKey(MacContainer container);

// A run of bytes of a fork, inside the buffer the reader was given (or the decoded
// bytes a BinHex reader keeps in `decoded`).
struct MacFork {
    bool present = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

struct MacFile {
    MacContainer container = MacContainer::kNone;
    int version = 0;  // MacBinary 1 to 3; AppleSingle and AppleDouble 1 or 2; BinHex 4
    bool hasFinderInfo = false;
    uint32_t type = 0;
    uint32_t creator = 0;
    std::string name;  // Mac Roman, as stored; may be empty
    // The file's modification date, in seconds since 1970 UTC, where the container
    // records one (MacBinary; the File Dates entry of AppleSingle and AppleDouble).
    bool hasModified = false;
    int64_t modified = 0;
    MacFork dataFork;
    MacFork resourceFork;
    // Forks that could not be read (a CRC that does not match, a length past the
    // file's end): each one sentence; that fork is then not present.
    std::vector<std::string> errors;
    // BinHex: the forks as decoded; dataFork and resourceFork point into it.
    std::vector<uint8_t> decoded;

    MacFile() = default;
    MacFile(const MacFile&) = delete;
    MacFile& operator=(const MacFile&) = delete;
    MacFile(MacFile&&) = default;
    MacFile& operator=(MacFile&&) = default;
};

// The container a file's first bytes show (`fileSize` the whole file's), without
// reading the rest: MacBinary, AppleSingle or AppleDouble by their headers, BinHex by
// its opening line within the first kMacSniffBytes, a raw resource file by its header.
constexpr size_t kMacSniffBytes = 4096;
MacContainer SniffMacContainer(const uint8_t* data, size_t size, uint64_t fileSize);

// Reads a whole file of the container SniffMacContainer found. False with the reason
// in `error` when the container itself cannot be read (nothing of it is usable);
// otherwise true, with the forks that could not be read in file.errors.
bool ReadMacFile(const uint8_t* data, size_t size, MacContainer container, MacFile& file, std::string& error);
