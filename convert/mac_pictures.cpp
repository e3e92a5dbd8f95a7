#include "convert/mac_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "base/limits.h"
#include "convert/output_naming.h"
#include "mac/apple_single.h"
#include "mac/mac_text.h"
#include "mac/macbinary.h"
#include "mac/resource_fork.h"
#include "pict/decode_pict.h"
#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"
#include "platform/file.h"

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The whole of an open file from its start, or false with `error` set when it is
// larger than a Mac file is read. Raises CFileException when it cannot be read.
bool ReadWhole(CFile& file, std::vector<uint8_t>& bytes, std::string& error) {
    const uint64_t length = file.GetLength();
    if (length > static_cast<uint64_t>(kMaxMacFileBytes)) {
        error = "the file has " + std::to_string(length) + " bytes, more than the " +
                std::to_string(kMaxMacFileBytes / (1024 * 1024)) + " MB a Mac file is read with";
        return false;
    }
    file.Seek(0, CFile::begin);
    bytes.resize(static_cast<size_t>(length));
    const uint32_t got = length > 0 ? file.Read(bytes.data(), static_cast<uint32_t>(length)) : 0;
    bytes.resize(got);
    file.Close();
    return true;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    CFile file(path, CFile::modeRead | CFile::typeBinary);
    return ReadWhole(file, bytes, error);
}

// ReadMacPictures of the file at `path`, already open as `input` (at any position).
MacPictureFile ReadMacPicturesFrom(CFile& input, const std::string& path);

// The AppleDouble (or AppleSingle) file at `path`, read whole. False when it is
// none, or, with `tooLarge` set, when it is larger than a Mac file is read. Raises
// CFileException when it cannot be read.
bool ReadAppleDoubleFile(const std::string& path, std::vector<uint8_t>& bytes, MacFile& file, std::string& tooLarge) {
    if (!ReadWhole(path, bytes, tooLarge)) return false;
    std::string notOne;
    return ReadAppleSingle(bytes.data(), bytes.size(), file, notOne);
}

// The first bytes of an open file, and its length; the file is left at its start.
std::vector<uint8_t> FirstBytes(CFile& file, uint64_t& length) {
    length = file.GetLength();
    file.Seek(0, CFile::begin);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(length, kMacSniffBytes)));
    const uint32_t got = bytes.empty() ? 0 : file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    bytes.resize(got);
    file.Seek(0, CFile::begin);
    return bytes;
}

// The data fork when it is a picture, then every PICT resource of the resource fork.
void AddForkPictures(const MacFork& dataFork, const MacFork& resourceFork, MacPictureFile& out);

// The pictures of the container in out.fileBytes (out.container is set).
void AddContainerPictures(MacPictureFile& out);

void TakeFinderInfo(const MacFile& from, MacPictureFile& out);

void AddResourcePictures(const MacFork& fork, MacPictureFile& out) {
    if (!fork.present || fork.size == 0) return;
    const ResourceFork resources = ReadResourceFork(fork.data, fork.size);
    if (!resources.ok) {
        out.errors.push_back(resources.error);
        return;
    }
    out.warnings.insert(out.warnings.end(), resources.warnings.begin(), resources.warnings.end());
    for (const MacResource& r : ResourcesOfType(resources, kMacTypePict)) {
        MacPicture picture;
        picture.fork = PictureFork::kResource;
        picture.type = r.type;
        picture.id = r.id;
        picture.hasName = r.hasName;
        picture.name = MacRomanToUtf8(r.name);
        picture.data = fork.data + r.dataOffset;
        picture.size = static_cast<int32_t>(r.dataLength);
        out.pictures.push_back(std::move(picture));
    }
}

// What the AppleDouble file beside a file says: its Finder type, and whether its
// resource fork holds a PICT resource. False when there is none or it cannot be read.
bool AppleDoubleHoldsPictures(const std::string& path) {
    const std::string beside = AppleDoubleBeside(path);
    if (beside.empty()) return false;
    try {
        std::vector<uint8_t> bytes;
        MacFile file;
        std::string tooLarge;
        if (!ReadAppleDoubleFile(beside, bytes, file, tooLarge)) return false;
        if (file.hasFinderInfo && file.type == kMacTypePict) return true;
        if (!file.resourceFork.present || file.resourceFork.size == 0) return false;
        const ResourceFork fork = ReadResourceFork(file.resourceFork.data, file.resourceFork.size);
        return fork.ok && !ResourcesOfType(fork, kMacTypePict).empty();
    } catch (const CFileException&) {
        return false;
    }
}

}  // namespace

std::string MacPictureLabel(const MacPicture& picture) {
    if (picture.fork == PictureFork::kData) return "data fork";
    std::string label = MacTypeText(picture.type) + " " + std::to_string(picture.id);
    if (picture.hasName && !picture.name.empty()) label += " \"" + picture.name + "\"";
    return label;
}

std::string AppleDoubleBeside(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || IsAppleDoubleName(path)) return std::string();
    for (const std::string& candidate : {folder + "._" + name, folder + ".AppleDouble/" + name}) {
        if (IsRegularFile(candidate)) return candidate;
    }
    return std::string();
}

bool IsAppleDoubleName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 2 && name.compare(0, 2, "._") == 0) return true;
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const size_t up = folder.rfind('/');
    return folder.substr(up == std::string::npos ? 0 : up + 1) == ".AppleDouble";
}

std::string MacFileOutputBase(const std::string& path) {
    const PathParts parts = SplitPath(path);
    std::string base = MacOutputBaseName(parts.baseName, parts.extension);
    if (base.size() > 2 && base.compare(0, 2, "._") == 0) base.erase(0, 2);
    return base;
}

bool IsMacPictureInput(CFile& input, const std::string& path, bool& weak) {
    weak = false;
    uint64_t length = 0;
    const std::vector<uint8_t> first = FirstBytes(input, length);
    const MacContainer container = SniffMacContainer(first.data(), first.size(), length);
    if (container != MacContainer::kNone) {
        weak = container == MacContainer::kResourceFile ||
               (container == MacContainer::kMacBinary &&
                SniffMacBinary(first.data(), first.size()) == MacBinaryHeader::kVersion1);
        return true;
    }
    return AppleDoubleHoldsPictures(path);
}

FolderEntryByName FolderWalkByName(const std::string& path) {
    if (IsAppleDoubleName(path)) return FolderEntryByName::kPassed;
    const size_t slash = path.rfind('/');
    if (IsPictFileName(slash == std::string::npos ? path : path.substr(slash + 1))) return FolderEntryByName::kTaken;
    return FolderEntryByName::kLookInside;
}

bool FolderWalkTakesEntry(const std::string& path) {
    switch (FolderWalkByName(path)) {
        case FolderEntryByName::kTaken: return true;
        case FolderEntryByName::kPassed: return false;
        case FolderEntryByName::kLookInside: break;
    }
    if (!IsRegularFile(path)) return false;
    // Only the first bytes of a file that shows no container are read; a container is
    // read whole, since only its resource map or Finder type says whether it holds a
    // picture.
    try {
        CFile input(path, CFile::modeRead | CFile::typeBinary);
        uint64_t length = 0;
        const std::vector<uint8_t> first = FirstBytes(input, length);
        if (SniffMacContainer(first.data(), first.size(), length) == MacContainer::kNone) {
            input.Close();
            return AppleDoubleHoldsPictures(path);
        }
        const MacPictureFile file = ReadMacPicturesFrom(input, path);
        return !file.pictures.empty() || (file.hasFinderInfo && file.type == kMacTypePict);
    } catch (const CFileException&) {
        return false;
    }
}

MacPictureFile ReadMacPictures(const std::string& path) {
    CFile input(path, CFile::modeRead | CFile::typeBinary);
    return ReadMacPicturesFrom(input, path);
}

namespace {

MacPictureFile ReadMacPicturesFrom(CFile& input, const std::string& path) {
    MacPictureFile out;
    std::string error;
    if (!ReadWhole(input, out.fileBytes, error)) {
        out.errors.push_back(error);
        return out;
    }
    out.container = SniffMacContainer(out.fileBytes.data(), out.fileBytes.size(), out.fileBytes.size());
    if (out.container != MacContainer::kNone) {
        AddContainerPictures(out);
        return out;
    }
    // A plain file: it is the data fork, and the forks beside it are its AppleDouble's.
    out.appleDoublePath = AppleDoubleBeside(path);
    if (!out.appleDoublePath.empty()) {
        try {
            if (ReadAppleDoubleFile(out.appleDoublePath, out.appleDoubleBytes, out.appleDouble, error)) {
                TakeFinderInfo(out.appleDouble, out);
            } else if (!error.empty()) {
                out.errors.push_back(out.appleDoublePath + ": " + error);
            } else {
                out.appleDoublePath.clear();
            }
        } catch (const CFileException&) {
            out.appleDoublePath.clear();  // the file itself is still read
        }
    }
    AddForkPictures(MacFork{true, out.fileBytes.data(), out.fileBytes.size()}, out.appleDouble.resourceFork, out);
    return out;
}

}  // namespace

MacPictureFile MacPicturesInMemory(std::vector<uint8_t> bytes) {
    MacPictureFile out;
    out.fileBytes = std::move(bytes);
    out.container = SniffMacContainer(out.fileBytes.data(), out.fileBytes.size(), out.fileBytes.size());
    if (out.container != MacContainer::kNone) AddContainerPictures(out);
    return out;
}

namespace {

void AddForkPictures(const MacFork& dataFork, const MacFork& resourceFork, MacPictureFile& out) {
    // The data fork is a picture by its Finder type, or by what it holds.
    if (dataFork.present && dataFork.size > 0) {
        PictScan scan;
        const bool typed = out.hasFinderInfo && out.type == kMacTypePict;
        if (typed || ScanPict(dataFork.data, static_cast<int32_t>(dataFork.size), scan) == kScanOk) {
            MacPicture picture;
            picture.fork = PictureFork::kData;
            picture.data = dataFork.data;
            picture.size = static_cast<int32_t>(dataFork.size);
            out.pictures.push_back(std::move(picture));
        }
    }
    AddResourcePictures(resourceFork, out);
}

// The Finder info and the damage of what describes the file: its own container, or
// the AppleDouble file beside a plain file.
void TakeFinderInfo(const MacFile& from, MacPictureFile& out) {
    out.hasFinderInfo = from.hasFinderInfo;
    out.type = from.type;
    out.creator = from.creator;
    out.errors.insert(out.errors.end(), from.errors.begin(), from.errors.end());
}

void AddContainerPictures(MacPictureFile& out) {
    std::string error;
    if (!ReadMacFile(out.fileBytes.data(), out.fileBytes.size(), out.container, out.file, error)) {
        out.errors.push_back(error);
        return;
    }
    out.version = out.file.version;
    TakeFinderInfo(out.file, out);
    AddForkPictures(out.file.dataFork, out.file.resourceFork, out);
}

}  // namespace

std::string MacContainerTitle(MacContainer container, int version) {
    switch (container) {
        case MacContainer::kMacBinary: return version >= 3 ? "MacBinary III" : version == 2 ? "MacBinary II" : "MacBinary I";
        case MacContainer::kBinHex: return "BinHex 4.0";
        case MacContainer::kAppleSingle: return "AppleSingle " + std::to_string(version);
        case MacContainer::kAppleDouble: return "AppleDouble " + std::to_string(version);
        default: return MacContainerName(container);
    }
}

PictureSummary SummarizePicture(const uint8_t* data, int32_t size) {
    PictureSummary s;
    PictScan scan;
    s.scan = ScanPict(data, size, scan);
    s.width = s.scan == kScanOk ? scan.width : scan.frame.Width();
    s.height = s.scan == kScanOk ? scan.height : scan.frame.Height();
    if (s.width < 0 || s.height < 0) s.width = s.height = 0;
    if (s.scan == kScanBadOpcode) {
        // The walk found no image record: a picture of QuickDraw drawing only.
        s.holds = "drawing (no bitmap)";
        return s;
    }
    if (s.scan != kScanOk) {
        s.holds = "File Invalid " + std::to_string(UserNumber(s.scan));
        return s;
    }
    s.bits = scan.bits;
    if (scan.kind == PictKind::kPixelMap) {
        s.holds = std::to_string(scan.bits) + "-bit bitmap";
        if (scan.records.size() > 1) s.holds += ", " + std::to_string(scan.records.size()) + " images";
        return s;
    }
    for (const PictImageRecord& r : scan.records)
        if (r.kind == ImageRecordKind::kQuickTime) ++s.bands;
    if (HoldsJpegBands(scan)) {
        s.holds = "JPEG, " + std::to_string(s.bands) + (s.bands == 1 ? " band" : " bands");
    } else {
        for (const PictImageRecord& r : scan.records) {
            if (r.kind != ImageRecordKind::kQuickTime) continue;
            s.holds = "QuickTime '" + MacTypeText(r.quickTime.description.codec) + "'";
            break;
        }
    }
    return s;
}
