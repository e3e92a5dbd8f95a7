// The pictures of a Mac file: its data fork when that is a picture (by its Finder
// type PICT or by its content) and every PICT resource of its resource fork, in
// resource-ID order. The forks come from the file's own container (a resource file,
// MacBinary, BinHex, AppleSingle, AppleDouble) or, for a plain file, from the
// AppleDouble file beside it (._NAME, or .AppleDouble/NAME as netatalk keeps them).
// What the conversion, the listing and the viewer all read a Mac file with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mac/mac_file.h"
#include "pict/pict_scanner.h"

class CFile;

enum class PictureFork : uint8_t { kData, kResource };

struct MacPicture {
    PictureFork fork = PictureFork::kData;
    uint32_t type = 0;  // resources: the resource type and ID
    int16_t id = 0;
    bool hasName = false;
    std::string name;  // UTF-8
    const uint8_t* data = nullptr;  // inside the MacPictureFile it came from
    int32_t size = 0;
};

// "PICT 128 "Venus"", "PICT 129", or "data fork".
std::string MacPictureLabel(const MacPicture& picture);

struct MacPictureFile {
    MacContainer container = MacContainer::kNone;  // of the file itself
    int version = 0;
    std::string appleDoublePath;  // the AppleDouble file beside it whose forks were read, if any
    bool hasFinderInfo = false;
    uint32_t type = 0;
    uint32_t creator = 0;
    std::vector<MacPicture> pictures;
    // What could not be read (a damaged map, a fork whose CRC does not match): each
    // one sentence; what was read beside it is still listed.
    std::vector<std::string> errors;
    // Resources passed over (their data outside the fork), names left out.
    std::vector<std::string> warnings;

    // The bytes the pictures point into.
    std::vector<uint8_t> fileBytes;
    std::vector<uint8_t> appleDoubleBytes;
    MacFile file;
    MacFile appleDouble;
};

// The AppleDouble file beside `path` (._NAME in its folder, else .AppleDouble/NAME),
// or "" when there is none.
std::string AppleDoubleBeside(const std::string& path);

// Whether `input` (open, at any position; left at its start) is to be read as a Mac
// file: its first bytes show a container, or the AppleDouble file beside `path` has
// PICT resources or the Finder type PICT. `weak` is set when only a loose header
// check said so (MacBinary I, a raw resource file), so that a file the picture
// scanner reads is still read as a picture when the container holds none.
bool IsMacPictureInput(CFile& input, const std::string& path, bool& weak);

// The one rule of a folder walk for an entry at `path` that is not a folder: a PICT
// name is taken by its name alone (nothing is opened), any other name when it is a
// regular file that is a container holding a PICT resource or of Finder type PICT, or
// whose AppleDouble has them (its first bytes looked at, the whole file read only when
// they show a container). AppleDouble files themselves (._NAME, inside .AppleDouble)
// are never taken: they belong to the file they describe. vexo-convert's walk, the
// dialog's file list and the viewer's folder stepping all choose by it.
bool FolderWalkTakesEntry(const std::string& path);

// The part of that rule the name decides: taken (a PICT name), passed over (an
// AppleDouble file), or to be looked at inside, for lists that look at
// files off their own thread.
enum class FolderEntryByName : uint8_t { kTaken, kPassed, kLookInside };
FolderEntryByName FolderWalkByName(const std::string& path);

// True for ._NAME and for names inside a .AppleDouble folder.
bool IsAppleDoubleName(const std::string& path);

// The base name of the outputs of a Mac file's pictures (MacOutputBaseName), an
// AppleDouble file ._NAME named as NAME: its outputs are NAME's pictures, and no
// hidden files.
std::string MacFileOutputBase(const std::string& path);

// Reads the file (and the AppleDouble file beside it) whole, at most kMaxMacFileBytes
// each, and lists its pictures. Raises CFileException when `path` cannot be read; a
// file too large is one error in `errors`.
MacPictureFile ReadMacPictures(const std::string& path);

// The pictures of a file held in memory that is a Mac container (MacBinary, BinHex,
// AppleSingle, AppleDouble, a resource file), as ReadMacPictures lists them: no
// AppleDouble file beside it is looked for, so a plain file lists none. The bytes
// are kept in fileBytes, which the pictures point into.
MacPictureFile MacPicturesInMemory(std::vector<uint8_t> bytes);

// The container as people name it: "MacBinary II", "BinHex 4.0", "AppleSingle 2",
// "AppleDouble 2", "resource file", "plain file".
std::string MacContainerTitle(MacContainer container, int version);

// What one picture of a Mac file (or a plain file) is, without decoding it: the
// scan's result, its size, and what it holds.
struct PictureSummary {
    ScanResult scan = kScanOk;  // kScanOk when it is a picture the converter reads
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int32_t bands = 0;  // JPEG bands
    // "8-bit bitmap", "JPEG, 2 bands", "QuickTime 'rpza'", "drawing (no bitmap)",
    // "File Invalid N".
    std::string holds;
};
PictureSummary SummarizePicture(const uint8_t* data, int32_t size);
