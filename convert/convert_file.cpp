#include "convert/convert_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

#include "convert/auto_trim.h"
#include "convert/mac_pictures.h"
#include "convert/output_naming.h"
#include "convert/refusal_reasons.h"
#include "convert/pixel_limit.h"
#include "convert/streamed_image.h"
#include "jpeg/band_decoder.h"
#include "base/bmp_image.h"
#include "base/byte_reader.h"
#include "base/thread_pool.h"
#include "draw/render_picture.h"
#include "pict/compressed_coverage.h"
#include "pict/compressed_records.h"
#include "pict/decode_pict.h"
#include "pict/load_pict.h"
#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"
#include "pict/picture_resolution.h"
#include "pict/quicktime_image.h"
#include "platform/file.h"
#include "platform/replacing_file.h"
#include "convert/png_output.h"
#include "mac/mac_file.h"
#include "mac/mac_text.h"

const char* const kNotJpegMessage = "the picture holds no JPEG data: written as ";

const char* const kNamedKindMessage = "a picture without JPEG bands cannot be written as JPEG: ";

const char* const kNoPictureDataMessage = "no picture data: none of its bands can be decoded";

std::string DataEndsEarlyMessage(int32_t rowsReached, int32_t height) {
    return "picture data ends early: " + std::to_string(rowsReached) + " of " + std::to_string(height) + " rows";
}

std::string BandLeftOutMessage(int32_t bandIndex, int32_t bandCount) {
    return "JPEG band " + std::to_string(bandIndex + 1) + " of " + std::to_string(bandCount) +
           " left out: it holds no JPEG data a decoder accepts";
}

const char* const kJoinWroteMultiMessage =
    "JPEG bands written back to back: they could not be joined into one stream without decoding";

std::string DuplicateOutputMessage(const std::string& outputPath) {
    return "output " + outputPath + " already written by an earlier file of this run";
}

namespace {

bool IsShortOfRoom(const CFileException& e) {
    return e.m_cause == CFileException::diskFull || e.m_lOsError == EMFILE || e.m_lOsError == ENFILE ||
           e.m_lOsError == ENOMEM;
}

bool IsOutOfMemory(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

void BeginOutput(ConversionRun& run, const std::string& outputPath) {
    run.status.output = outputPath;
    run.host.UpdateStatusFields(run.status);
}

FileOutcome& Failed(FileOutcome& outcome, FileResult result, ConvertResult code, std::string message) {
    outcome.result = result;
    outcome.code = code;
    outcome.message = std::move(message);
    return outcome;
}

// The folder an output goes to, without its final '/', for messages about it.
std::string FolderOf(const std::string& outputFolder) {
    if (outputFolder.size() > 1 && outputFolder.back() == '/') return outputFolder.substr(0, outputFolder.size() - 1);
    return outputFolder;
}

// A cause that does not tell the whole story (a FIFO given as input is
// "accessDenied") carries its detail along.
std::string FileErrorText(const CFileException& e) {
    const std::string message = FileExceptionMessage(e.m_cause);
    return e.m_strDetail.empty() ? message : message + " (" + e.m_strDetail + ")";
}

// The output could not be written: what to report at the file's turn.
void WriteFailed(PreparedFile& file, const CFileException& e) {
    file.writeFailed = true;
    file.writeCause = e.m_cause;
    file.writeMessage = FileErrorText(e);
    file.shortOfRoom = IsShortOfRoom(e);
    file.output.reset();
}

enum class OutputKind { bmp, png, jpeg };

const char* ExtensionOf(OutputKind kind) {
    switch (kind) {
        case OutputKind::png: return ".png";
        case OutputKind::jpeg: return ".jpg";
        default: return ".bmp";
    }
}

void FreeBuffers(PreparedFile& file) {
    FreeBuffer(file.image, file.imageCapacity);
    FreeBuffer(file.fileData, file.fileCapacity);
}

// Left undecoded: JPEG bands of a BMP output that goes out as decoded. Their image
// buffer is taken here, where the decode would take it, and a size it could not
// build is refused as it would refuse it. JPEG bands with drawing over them are
// drawn before anything is written.
void TakeStreamedImage(PreparedFile& file, bool streamable, int64_t maxPixels) {
    if (!streamable || file.scan != kScanOk || !HoldsJpegBands(file.picture)) return;
    if (JpegPictureAlsoDraws(file.picture)) {
        file.decoded = RenderPict(file.fileData, file.picture, file.image, file.imageCapacity, maxPixels);
        if (file.decoded.imageLength <= 0) file.scan = kScanBadSize;
        return;
    }
    BmpLayout layout;
    if (BmpImageLayout(24, file.picture.width, file.picture.height, layout)) {
        ReserveBuffer(file.image, file.imageCapacity, layout.length);
        file.streamBands = true;
    } else {
        file.scan = kScanBadSize;
    }
}

// How a picture is loaded for its output: a BMP of JPEG bands that goes out as
// decoded is decoded only once its file exists, each band's rows written as they are
// done (WriteOutput).
bool Streamable(const OutputSettings& settings, bool autoTrim) {
    return EqualsNoCase(settings.outputKind, "bmp") && !autoTrim && !EqualsNoCase(settings.bitmapFormat, "png");
}
PictLoad LoadModeFor(const OutputSettings& settings, bool autoTrim) {
    return EqualsNoCase(settings.outputKind, "bmp") && !Streamable(settings, autoTrim)
               ? PictLoad::kScanAndDecode
               : PictLoad::kDecodeUnlessJpegBands;
}

// Names the output of a picture scanned well, once the kind of output is known.
void NameOutput(PreparedFile& file, const OutputSettings& settings, const std::string& destPrefix,
                const std::string& relativeFolder, const std::string& outputBase) {
    const bool bitmapOutput = EqualsNoCase(settings.outputKind, "bmp");
    // A picture of JPEG bands is looked at band by band before anything is written:
    // with no band to decode there is no picture, and an earlier output stays as it is.
    const bool jpegBands = HoldsJpegBands(file.picture);
    if (jpegBands) {
        file.coverage = MeasureCompressedPicture(file.fileData + file.picture.offset, file.picture.length,
                                                 file.picture.height);
        file.bands = file.coverage.records;
        if (file.coverage.bandsWithData == 0) return;
    }
    // Only JPEG bands become a .jpg: a compressed picture of another codec asked for
    // as JPEG is written as a bitmap, and says so.
    const bool jpegOutput = !bitmapOutput && jpegBands;
    const OutputKind kind = jpegOutput
                                ? OutputKind::jpeg
                                : (EqualsNoCase(settings.bitmapFormat, "png") ? OutputKind::png : OutputKind::bmp);
    file.notJpeg = !bitmapOutput && !jpegOutput && file.picture.kind == PictKind::kCompressed;
    file.kind = static_cast<int>(kind);
    file.outputFolder = destPrefix + relativeFolder;
    file.outputPath = file.outputFolder + outputBase + ExtensionOf(kind);
    if (!file.namedOutput.empty()) {
        // One output of the name the user gave, in its folder; its extension asked for
        // the kind, and a picture that cannot be written as that kind is refused there.
        const PathParts named = SplitPath(file.namedOutput);
        file.outputFolder = named.directory.empty() ? std::string("./") : named.directory;
        file.outputPath = file.namedOutput;
        file.namedKindDiffers = !EqualsNoCase(named.extension, ExtensionOf(kind)) &&
                                !(kind == OutputKind::jpeg && EqualsNoCase(named.extension, ".jpeg"));
    }
}

// Reads and scans the input (decoding it too when the output is a bitmap), and names
// the output. A file error is kept in the record; anything else is raised. A Mac
// file is only marked as one: it is read at its turn.
void ReadInput(PreparedFile& file, const OutputSettings& settings, bool autoTrim, bool keepExtension,
               const std::string& inputPath, const std::string& destPrefix, const std::string& relativeFolder,
               const std::string& baseName, const std::string& extension) {
    file.inputPath = inputPath;
    file.relativeFolder = relativeFolder;
    file.destPrefix = destPrefix;
    file.settings = settings;
    try {
        CFile input(inputPath, CFile::modeRead | CFile::typeBinary);
        file.hasSourceTime = input.GetModifiedTime(file.sourceTime);
        if (!file.asPlainFile && IsMacPictureInput(input, inputPath, file.macWeak)) {
            file.macFile = true;
            input.Close();
            return;
        }
        // A joined JPEG is written from the picture's own JPEG bands; every other
        // output is the decoded image.
        const PictBuffers into{file.fileData, file.fileCapacity, file.image, file.imageCapacity};
        const uint64_t length = input.GetLength();
        file.scan = LoadPict(input, into, file.picture, file.decoded, settings.maxPixels,
                             LoadModeFor(settings, autoTrim), RenderPict);
        TakeStreamedImage(file, Streamable(settings, autoTrim), settings.maxPixels);
        input.Close();
        // Said while the bytes are in hand: what the file is, if not a picture. The
        // first bytes are read whatever the size (a file over the size limit: its
        // picture prefix only).
        if (file.scan != kScanOk) {
            const uint64_t read = length > static_cast<uint64_t>(INT32_MAX) ? uint64_t{kPictPrefixSize} : length;
            const size_t looked = static_cast<size_t>(
                std::min<uint64_t>(read, static_cast<uint64_t>(std::max(file.fileCapacity, 0))));
            file.refusal = RefusalMessage(*file.scan, file.fileData, file.fileData != nullptr ? looked : 0,
                                          file.picture.width, file.picture.height, settings.maxPixels, file.limitName);
        }
    } catch (const CFileException& e) {
        file.unreadable = true;
        file.readCause = e.m_cause;
        file.shortOfRoom = IsShortOfRoom(e);
        file.readMessage = FileErrorText(e);
        return;
    }
    if (file.scan != kScanOk) return;
    NameOutput(file, settings, destPrefix, relativeFolder, MakeOutputBaseName(baseName, extension, keepExtension));
}

// The same for one picture of a Mac file, whose bytes are in memory.
void ReadPicture(PreparedFile& file, const OutputSettings& settings, bool autoTrim, const std::string& inputPath,
                 const MacPicture& picture, const std::string& destPrefix, const std::string& relativeFolder,
                 const std::string& outputBase) {
    file.inputPath = inputPath;
    file.relativeFolder = relativeFolder;
    file.destPrefix = destPrefix;
    file.settings = settings;
    file.asPicture = true;
    const PictBuffers into{file.fileData, file.fileCapacity, file.image, file.imageCapacity};
    file.scan = LoadPictBytes(picture.data, picture.size, into, file.picture, file.decoded, settings.maxPixels,
                              LoadModeFor(settings, autoTrim), RenderPict);
    TakeStreamedImage(file, Streamable(settings, autoTrim), settings.maxPixels);
    if (file.scan != kScanOk) {
        const size_t looked = static_cast<size_t>(std::max(picture.size, 0));
        file.refusal = RefusalMessage(*file.scan, picture.data, looked, file.picture.width, file.picture.height,
                                      settings.maxPixels, file.limitName);
        return;
    }
    NameOutput(file, settings, destPrefix, relativeFolder, outputBase);
}

// Decodes what is still to be decoded, trims, and writes the output to a temporary
// in its folder; beginOutput is called where the output's status field is due. A
// file error is kept in the record; anything else is raised. The buffers are freed
// once the output is written.
void WriteOutput(PreparedFile& file, const ConversionOptions& options, const std::function<void()>& beginOutput) {
    file.produced = true;
    const OutputKind kind = static_cast<OutputKind>(file.kind);
    // Until the temporary file exists, a failure is the folder's (missing,
    // read-only); after that it is the output's.
    file.failingPath = FolderOf(file.outputFolder);
    try {
        auto startOutput = [&] {
            file.beganOutput = true;
            beginOutput();
            if (!file.relativeFolder.empty()) CreateFolders(FolderOf(file.outputFolder));
            file.output = std::make_unique<CReplacingFile>(file.outputFolder);
            file.failingPath = file.outputPath;
        };
        if (file.streamBands) {
            startOutput();
            // The pages of a large file this output replaces are let go while the
            // picture decodes, not as it is freed at the end.
            CStreamedImage stream(file.output->File(), file.image,
                                  file.imageCapacity >= static_cast<int32_t>(kLargeBlockFrom) ? file.outputPath
                                                                                           : std::string());
            file.decoded = DecodePict(file.fileData, file.picture, file.image, file.imageCapacity,
                                      file.settings.maxPixels, &stream);
            file.bands = file.decoded.bandCount;
            stream.Finish(file.decoded.imageLength);
        } else if (kind != OutputKind::jpeg) {
            if (file.decoded.imageLength <= 0)
                file.decoded = RenderPict(file.fileData, file.picture, file.image, file.imageCapacity,
                                          file.settings.maxPixels);
            int32_t imageLength = file.decoded.imageLength;
            file.bands = file.decoded.bandCount;
            // The scanner refuses every size DecodePict would; nothing to write otherwise.
            if (imageLength <= 0 ||
                (options.autoTrim && file.picture.bits >= 8 &&
                 AutoTrimBitmap(file.image, imageLength, options.trimLevel) != kTrimWrite)) {
                file.noOutput = true;
                FreeBuffers(file);
                return;
            }
            startOutput();
            if (kind == OutputKind::png) {
                WriteBmpImageAsPng(file.image, imageLength, file.output->File());
            } else {
                file.output->File().Write(file.image, static_cast<uint32_t>(imageLength));
            }
        } else {
            startOutput();
            if (EqualsNoCase(file.settings.jpegMode, "multi")) {
                // The bands' JPEG streams as stored, back to back, those without data
                // left out. The walk stops at a record whose fields point outside the
                // file data; what came before it is kept as the output.
                JpegBandDecoder decoder{};
                const std::vector<ByteSpan> bands =
                    CollectBandSpans(file.fileData + file.picture.offset, file.picture.length);
                WriteBandsAsStored(decoder, AsBandList(bands), file.output->File());
                file.wroteAsStored = true;
            } else {
                // One joined stream. The joiner walks the records by the same rule; its
                // only result of interest here is that it fell back to back-to-back bands.
                JpegBandDecoder decoder{};
                const std::vector<ByteSpan> bands =
                    CollectBandSpans(file.fileData + file.picture.offset, file.picture.length);
                file.bands = static_cast<int32_t>(bands.size());
                file.joinResult = JoinPicture(decoder, AsBandList(bands), file.output->File(), file.picture.width,
                                              file.picture.height);
            }
        }
        file.bytesWritten = file.output->File().GetLength();
        if (options.preserveTimes && file.hasSourceTime) file.output->SetModifiedTime(file.sourceTime);
    } catch (const CFileException& e) {
        WriteFailed(file, e);
    }
    FreeBuffers(file);
}

// What the report says of a picture beside its size.
void DescribeScan(const PictScan& picture, FileOutcome& outcome) {
    outcome.version = picture.version;
    const PictResolution resolution = PictureResolution(picture);
    outcome.dpiX = resolution.x;
    outcome.dpiY = resolution.y;
    outcome.hasFrame = true;
    outcome.frameLeft = picture.storedFrame.left;
    outcome.frameTop = picture.storedFrame.top;
    outcome.frameRight = picture.storedFrame.right;
    outcome.frameBottom = picture.storedFrame.bottom;
    outcome.images = static_cast<int32_t>(picture.records.size());
    if (picture.kind == PictKind::kCompressed) {
        for (const PictImageRecord& record : picture.records) {
            if (record.kind != ImageRecordKind::kQuickTime) continue;
            char codec[5];
            CodecName(record.quickTime.description.codec, codec);
            outcome.codec = codec;
            break;
        }
    }
}

std::string LastComponent(const std::string& path) {
    const PathParts parts = SplitPath(path);
    return parts.baseName + parts.extension;
}

bool NoPictureData(const PreparedFile& file) {
    return HoldsJpegBands(file.picture) && file.coverage.bandsWithData == 0;
}

// The output of this name or file is one an earlier file of the run wrote, or one
// that exists and is to be kept.
bool OutputTaken(const ConversionRun& run, const PreparedFile& file, bool& exists) {
    FileStamp existing;
    exists = GetFileStamp(file.outputPath, existing);
    if (run.writtenPaths.count(file.outputPath) != 0) return true;
    if (!exists) return false;
    // Another name of a file this run wrote (a folder that ignores letter case) only
    // while that file is still the one under the name this run gave it: an inode
    // that another run's rename freed and its next file took is not ours.
    const auto ours = run.writtenFiles.find(existing.identity);
    if (ours == run.writtenFiles.end() || ours->second.stamp != existing) return false;
    FileStamp underOurName;
    return GetFileStamp(ours->second.path, underOurName) && underOurName == existing;
}

// The host as one picture of a Mac file sees it: its messages and warnings name the
// picture ("PICT 128 "Venus": File Invalid 15") after the file's path.
class CPictureHost : public CConversionHost {
public:
    // The run's options are its own, taken when it started: not asked of the host again.
    CPictureHost(CConversionHost& host, const ConversionOptions& options, std::string label)
        : m_host(host), m_options(options), m_prefix(std::move(label) + ": ") {}
    ConversionOptions GetOptions() override { return m_options; }
    void ShowMessage(const std::string& text) override { m_host.ShowMessage(m_prefix + text); }
    void ShowMessageAbout(const std::string& path, const std::string& text) override {
        m_host.ShowMessageAbout(path, text);
    }
    void ShowWarning(const std::string& text) override { m_host.ShowWarning(m_prefix + text); }
    void FileDone(const FileOutcome& outcome) override { m_host.FileDone(outcome); }
    void UpdateStatusFields(const ConversionStatus& status) override { m_host.UpdateStatusFields(status); }
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) override {
        return m_host.GetProfileString(section, key, defaultValue);
    }

private:
    CConversionHost& m_host;
    ConversionOptions m_options;
    std::string m_prefix;
};

FileOutcome MacPart(const FileOutcome& base, FileResult result, ConvertResult code, std::string message) {
    FileOutcome part;
    part.input = base.input;
    part.container = base.container;
    part.result = result;
    part.code = code;
    part.message = std::move(message);
    return part;
}

// A short description of a Mac file for the message that it holds no picture.
std::string DescribeMacFile(const MacPictureFile& mac) {
    std::string text = MacContainerName(mac.container);
    if (mac.container == MacContainer::kNone) text = "AppleDouble beside it";
    if (mac.hasFinderInfo) text += ", type '" + MacTypeText(mac.type) + "', creator '" + MacTypeText(mac.creator) + "'";
    return text;
}

// A Mac file's output base with its whole name kept (an AppleDouble's ._ still goes).
std::string KeptMacFileOutputBase(const std::string& path) {
    const PathParts parts = SplitPath(path);
    std::string base = MakeOutputBaseName(parts.baseName, parts.extension, true);
    if (base.size() > 2 && base.compare(0, 2, "._") == 0) base.erase(0, 2);
    return base;
}

// The date a Mac file's pictures carry: the container's own record of the file's
// modification, else the AppleDouble's beside it, else the file's date on disk.
std::pair<bool, FileTime> SourceTimeOf(const MacPictureFile& mac, const std::string& path) {
    if (mac.file.hasModified) return {true, FileTime{mac.file.modified, 0}};
    if (mac.appleDouble.hasModified) return {true, FileTime{mac.appleDouble.modified, 0}};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {false, FileTime{}};
    return {true, FileTime{static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)}};
}

FileOutcome ConvertPlainFile(ConversionRun& run, const PreparedFile& mac) {
    PreparedFile plain;
    plain.asPlainFile = true;
    plain.namedOutput = mac.namedOutput;
    plain.limitName = mac.limitName;
    const PathParts parts = SplitPath(mac.inputPath);
    ReadInput(plain, mac.settings, run.options.autoTrim, run.options.keepExtension, mac.inputPath, mac.destPrefix,
              mac.relativeFolder, parts.baseName, parts.extension);
    return FinishFile(run, plain);
}

// Every picture of a Mac file, one after another, each through FinishFile as a file
// of its own would go, so that the rules of outputs (names taken earlier in the run,
// kept outputs, writing beside and renaming) hold for each.
FileOutcome ConvertMacFile(ConversionRun& run, PreparedFile& file) {
    FileOutcome outcome;
    outcome.input = file.inputPath;
    MacPictureFile mac;
    try {
        mac = ReadMacPictures(file.inputPath);
    } catch (const CFileException& e) {
        const std::string message = FileErrorText(e);
        run.host.ShowMessage(message);
        return Failed(outcome, FileResult::unreadable, FileExceptionResult(e.m_cause), message);
    }
    // Only a loose header check took the file for a Mac file: a picture it holds, or
    // a file that is neither, is a plain file's (with the plain file's message).
    if (mac.pictures.empty() && file.macWeak) {
        PictScan scan;
        const bool picture = ScanPict(mac.fileBytes.data(), static_cast<int32_t>(mac.fileBytes.size()), scan) ==
                             kScanOk;
        if (picture || mac.errors.empty()) return ConvertPlainFile(run, file);
    }
    outcome.container = MacContainerKey(mac.container == MacContainer::kNone ? MacContainer::kAppleDouble
                                                                             : mac.container);
    if (mac.pictures.empty()) {
        // Nothing damaged, only no picture: not a picture file, as a plain file would be.
        const bool noPicture = mac.errors.empty();
        std::string message = noPicture ? "File Invalid " + std::to_string(UserNumber(kScanNoHeaderOpcode)) +
                                              ": no picture in its data fork and no PICT resource (" +
                                              DescribeMacFile(mac) + ")"
                                        : mac.errors.front();
        for (size_t i = 1; i < mac.errors.size(); ++i) message += "; " + mac.errors[i];
        if (!run.options.errorSkip) run.host.ShowMessage(message);
        for (const std::string& warning : mac.warnings) run.host.ShowWarning(warning);
        return Failed(outcome, FileResult::invalid, noPicture ? kConvertScanNoHeaderOpcode : kConvertMacFileDamaged,
                      message);
    }
    for (const std::string& error : mac.errors) {
        if (!run.options.errorSkip) run.host.ShowMessage(error);
        outcome.pictures.push_back(MacPart(outcome, FileResult::invalid, kConvertMacFileDamaged, error));
    }
    for (const std::string& warning : mac.warnings) run.host.ShowWarning(warning);

    const std::pair<bool, FileTime> containerTime = SourceTimeOf(mac, file.inputPath);
    const std::string base = run.options.keepExtension ? KeptMacFileOutputBase(file.inputPath)
                                                       : MacFileOutputBase(file.inputPath);
    for (const MacPicture& picture : mac.pictures) {
        const auto started = std::chrono::steady_clock::now();
        const bool resource = picture.fork == PictureFork::kResource;
        const std::string outputBase =
            resource ? ResourceOutputBaseName(base, MacTypeText(picture.type), picture.id, picture.name) : base;
        PreparedFile one;
        one.namedOutput = file.namedOutput;
        one.limitName = file.limitName;
        one.hasSourceTime = containerTime.first;
        one.sourceTime = containerTime.second;
        ReadPicture(one, file.settings, run.options.autoTrim, file.inputPath, picture, file.destPrefix,
                    file.relativeFolder, outputBase);
        // The run's record of outputs goes with the picture and comes back after it.
        CPictureHost host(run.host, run.options, MacPictureLabel(picture));
        ConversionRun pictureRun(host);
        pictureRun.status = run.status;
        std::swap(pictureRun.writtenPaths, run.writtenPaths);
        std::swap(pictureRun.writtenFiles, run.writtenFiles);
        FileOutcome part;
        try {
            part = FinishFile(pictureRun, one);
        } catch (...) {
            std::swap(pictureRun.writtenPaths, run.writtenPaths);
            std::swap(pictureRun.writtenFiles, run.writtenFiles);
            throw;
        }
        std::swap(pictureRun.writtenPaths, run.writtenPaths);
        std::swap(pictureRun.writtenFiles, run.writtenFiles);
        run.status = pictureRun.status;
        if (!part.message.empty() && part.result != FileResult::converted && part.result != FileResult::skipped)
            part.message = MacPictureLabel(picture) + ": " + part.message;
        part.container = outcome.container;
        part.fork = resource ? "resource" : "data";
        part.hasResource = resource;
        if (resource) {
            part.resourceType = MacTypeText(picture.type);
            part.resourceId = picture.id;
            part.resourceHasName = picture.hasName;
            part.resourceName = picture.name;
        }
        part.milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        outcome.pictures.push_back(std::move(part));
        // A write error stops the file as it stops the run.
        const FileResult last = outcome.pictures.back().result;
        if (last == FileResult::writeFailed || last == FileResult::outOfMemory) break;
    }
    return outcome;
}

}  // namespace

PreparedFile::PreparedFile() = default;

PreparedFile::~PreparedFile() { FreeBuffers(*this); }

OutputSettings ReadOutputSettings(CConversionHost& host) {
    OutputSettings settings;
    settings.outputKind = host.GetProfileString("Option", "ext", "");
    settings.outputKindChosen = !settings.outputKind.empty();
    if (!settings.outputKindChosen) settings.outputKind = "jpg";
    settings.jpegMode = host.GetProfileString("Option", "jpeg", "single");
    settings.bitmapFormat = host.GetProfileString("Option", "format", "bmp");
    settings.maxPixels = PixelLimitOf(host.GetProfileString("Option", "maxpixels", ""));
    return settings;
}

void PrepareFile(PreparedFile& file, const ConversionOptions& options, const OutputSettings& settings,
                 const std::string& inputPath, const std::string& destPrefix, const std::string& relativeFolder,
                 const std::string& baseName, const std::string& extension) {
    try {
        file.namedOutput = options.outputPath;
        file.limitName = options.pixelLimitName;
        ReadInput(file, settings, options.autoTrim, options.keepExtension, inputPath, destPrefix, relativeFolder,
                  baseName, extension);
    } catch (...) {
        file.readError = std::current_exception();
        file.shortOfRoom = IsOutOfMemory(file.readError);
        FreeBuffers(file);
        return;
    }
    if (file.unreadable || file.scan != kScanOk || NoPictureData(file)) {
        FreeBuffers(file);
        return;
    }
    // An output that exists and is to be kept is skipped (or, if this run wrote it,
    // reported as taken) whatever this file holds: nothing to write now. Should it be
    // gone by the file's turn, the file is converted then; its data is not held until
    // that turn, which with many files ahead would be many files' worth of memory.
    FileIdentity existing;
    if (options.noClobber && GetFileIdentity(file.outputPath, existing)) {
        FreeBuffers(file);
        file.convertInTurn = true;
        return;
    }
    try {
        WriteOutput(file, options, [] {});
        // The data starts for the disk now, on a sync thread, while this thread goes on
        // with the next file; the commit at the file's turn waits for it before the
        // rename, and reports its failure as its own.
        if (file.output) {
            try {
                file.output->File().StartSync();
            } catch (const CFileException& e) {
                WriteFailed(file, e);
            }
        }
    } catch (...) {
        file.writeError = std::current_exception();
        file.shortOfRoom = IsOutOfMemory(file.writeError);
        file.output.reset();
        FreeBuffers(file);
    }
}

void AwaitPreparedSync(PreparedFile& file) {
    if (!file.output || file.writeFailed) return;
    try {
        file.output->File().Sync();  // the commit's own sync then has nothing left to do
    } catch (const CFileException& e) {
        WriteFailed(file, e);
    }
}

FileOutcome FinishFile(ConversionRun& run, PreparedFile& file) {
    if (file.readError) std::rethrow_exception(file.readError);
    FileOutcome outcome;
    outcome.input = file.inputPath;
    if (file.unreadable) {
        run.host.ShowMessage(file.readMessage);
        return Failed(outcome, FileResult::unreadable, FileExceptionResult(file.readCause), file.readMessage);
    }
    if (file.macFile) return ConvertMacFile(run, file);
    if (file.scan != kScanOk) {
        // Every path that reaches here has scanned (a file not read is unreadable).
        const ScanResult scan = file.scan.value_or(kScanShort);
        std::string message = file.refusal.empty() ? "File Invalid " + std::to_string(UserNumber(scan)) : file.refusal;
        if (file.scan == kScanCodecNotDecoded) {
            char codec[5];
            CodecName(file.decoded.refusedCodec, codec);
            message = "File Invalid " + std::to_string(UserNumber(scan)) + ": QuickTime codec '" + codec + "' is not decoded";
        }
        // A picture over the pixel limit is no invalid file, and is said so whatever
        // Error Skip says.
        const bool tooLarge = message.compare(0, 13, "File Invalid ") != 0;
        if (!run.options.errorSkip || tooLarge) run.host.ShowMessage(message);
        outcome.notDecoded = file.scan == kScanCodecNotDecoded ||
                             (file.scan == kScanBadOpcode && !file.picture.dataEndsEarly);
        return Failed(outcome, tooLarge ? FileResult::tooLarge : FileResult::invalid, ConvertResultOf(scan), message);
    }
    outcome.width = file.picture.width;
    outcome.height = file.picture.height;
    outcome.bits = file.picture.bits;
    DescribeScan(file.picture, outcome);
    outcome.bands = HoldsJpegBands(file.picture) ? file.coverage.records : 0;
    if (NoPictureData(file)) {
        run.host.ShowMessage(kNoPictureDataMessage);
        return Failed(outcome, FileResult::noPictureData, kConvertNoPictureData, kNoPictureDataMessage);
    }

    if (file.namedKindDiffers) {
        const std::string message = std::string(kNamedKindMessage) + "name the output .png or .bmp";
        run.host.ShowMessage(message);
        return Failed(outcome, FileResult::invalid, kConvertNamedKind, message);
    }

    bool exists = false;
    if (OutputTaken(run, file, exists)) {
        std::string message = DuplicateOutputMessage(file.outputPath);
        const auto earlier = run.writtenBy.find(file.outputPath);
        if (!run.options.keepExtension && !run.options.duplicateHint.empty() && !file.asPicture &&
            earlier != run.writtenBy.end() && earlier->second != LastComponent(file.inputPath))
            message += run.options.duplicateHint;
        run.host.ShowMessage(message);
        return Failed(outcome, FileResult::duplicate, kConvertDuplicateOutput, message);
    }
    if (exists && run.options.noClobber) {
        outcome.result = FileResult::skipped;
        outcome.message = "output " + file.outputPath + " exists, skipped";
        return outcome;
    }
    if (file.convertInTurn) {
        // The kept output that was there when the file was looked at ahead is gone:
        // the file is read again and converted now.
        const PathParts parts = SplitPath(file.inputPath);
        return ConvertFile(run, file.settings, file.inputPath, file.destPrefix, file.relativeFolder, parts.baseName,
                           parts.extension);
    }

    if (!file.produced) {
        WriteOutput(file, run.options, [&] { BeginOutput(run, file.outputPath); });
    } else if (file.beganOutput) {
        BeginOutput(run, file.outputPath);
    }
    if (file.writeError) std::rethrow_exception(file.writeError);
    outcome.bands = file.bands;
    if (file.noOutput) {
        outcome.result = FileResult::trimmedAway;
        return outcome;
    }
    FileIdentity writtenIdentity;
    bool haveIdentity = false;
    if (!file.writeFailed) {
        outcome.bytesWritten = file.bytesWritten;
        try {
            // The temporary's name is ours alone: what it leads to is the file we wrote.
            haveIdentity = GetFileIdentity(file.output->File().GetFilePath(), writtenIdentity);
            file.output->Commit(file.outputPath, &run.folderSyncs);
        } catch (const CFileException& e) {
            file.writeFailed = true;
            file.writeCause = e.m_cause;
            file.writeMessage = FileErrorText(e);
            file.failingPath = file.outputPath;
        }
        file.output.reset();
    }
    if (file.writeFailed) {
        run.host.ShowMessageAbout(file.failingPath, file.writeMessage);
        outcome.bytesWritten = 0;
        return Failed(outcome, FileResult::writeFailed, FileExceptionResult(file.writeCause), file.writeMessage);
    }
    if (file.joinResult == kJoinWroteMulti) {
        run.host.ShowWarning(kJoinWroteMultiMessage);
        outcome.message = kJoinWroteMultiMessage;
        outcome.warnings.push_back(kJoinWroteMultiMessage);
    }
    // Bands written as stored leave out those without data, and say which.
    if (file.wroteAsStored || file.joinResult == kJoinWroteMulti) {
        for (const int32_t band : file.coverage.bandsWithoutData) {
            const std::string warning = BandLeftOutMessage(band, file.coverage.records);
            run.host.ShowWarning(warning);
            if (outcome.message.empty()) outcome.message = warning;
            outcome.warnings.push_back(warning);
        }
    }
    // Only a choice of JPEG the picture could not follow is worth a notice.
    if (file.notJpeg && file.settings.outputKindChosen) {
        const std::string message =
            std::string(kNotJpegMessage) + (static_cast<OutputKind>(file.kind) == OutputKind::png ? "PNG" : "BMP");
        run.host.ShowWarning(message);
        outcome.message = message;
        outcome.warnings.push_back(message);
    }
    if (static_cast<OutputKind>(file.kind) == OutputKind::jpeg) {
        if (JpegPictureAlsoDraws(file.picture)) {
            run.host.ShowWarning(kDrawingNotInJpegMessage);
            if (outcome.message.empty()) outcome.message = kDrawingNotInJpegMessage;
            outcome.warnings.push_back(kDrawingNotInJpegMessage);
        }
    } else {
        const std::string leftOut = DrawingLeftOutMessage(file.decoded);
        if (!leftOut.empty()) {
            run.host.ShowWarning(leftOut);
            if (outcome.message.empty()) outcome.message = leftOut;
            outcome.warnings.push_back(leftOut);
        }
    }
    // What was decoded is kept; the missing rows are named.
    const bool jpegBands = HoldsJpegBands(file.picture);
    const int32_t rowsReached = jpegBands ? file.coverage.rowsCovered : file.decoded.rowsReached;
    const int32_t rowsExpected = jpegBands ? file.picture.height : file.decoded.rowsExpected;
    if (rowsReached < rowsExpected) {
        const std::string warning = DataEndsEarlyMessage(rowsReached, rowsExpected);
        run.host.ShowWarning(warning);
        if (outcome.message.empty()) outcome.message = warning;
        outcome.warnings.push_back(warning);
    }
    run.writtenPaths.insert(file.outputPath);
    if (!file.asPicture) run.writtenBy.emplace(file.outputPath, LastComponent(file.inputPath));
    // Should another run have replaced it already, the name alone is kept.
    FileStamp written;
    if (haveIdentity && GetFileStamp(file.outputPath, written) && written.identity == writtenIdentity) {
        run.writtenFiles[written.identity] = ConversionRun::WrittenOutput{file.outputPath, written};
    }
    outcome.output = file.outputPath;
    outcome.result = FileResult::converted;
    return outcome;
}

FileOutcome ConvertFile(ConversionRun& run, const OutputSettings& settings, const std::string& inputPath,
                        const std::string& destPrefix, const std::string& relativeFolder, const std::string& baseName,
                        const std::string& extension) {
    PreparedFile file;
    file.namedOutput = run.options.outputPath;
    file.limitName = run.options.pixelLimitName;
    ReadInput(file, settings, run.options.autoTrim, run.options.keepExtension, inputPath, destPrefix, relativeFolder,
              baseName, extension);
    return FinishFile(run, file);
}
