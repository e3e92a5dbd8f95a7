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
#include "bmp/bmp_file.h"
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
    file.output.failed = true;
    file.output.cause = e.m_cause;
    file.output.message = FileErrorText(e);
    file.shortOfRoom = IsShortOfRoom(e);
    file.output.file.reset();
}

const char* ExtensionOf(OutputKind kind) {
    switch (kind) {
        case OutputKind::png: return ".png";
        case OutputKind::jpeg: return ".jpg";
        default: return ".bmp";
    }
}

void FreeBuffers(PreparedFile& file) {
    file.read.buffers.image.Free();
    file.read.buffers.fileData.Free();
}

// What the decodes of a file are given: the run's threads and stop, its blocks' pool
// and the pixel limit of its settings.
DecodeContext ContextFor(const InputRead& read) {
    DecodeContext ctx = read.context;
    ctx.buffers = read.buffers.image.Pool();
    ctx.maxPixels = read.settings.maxPixels;
    return ctx;
}

// Left undecoded: JPEG bands of a BMP output that goes out as decoded. Their image
// buffer is taken here, where the decode would take it, and a size it could not
// build is refused as it would refuse it. JPEG bands with drawing over them are
// drawn before anything is written.
void TakeStreamedImage(PreparedFile& file, bool streamable) {
    InputRead& read = file.read;
    if (!streamable || read.scan != kScanOk || !HoldsJpegBands(read.picture)) return;
    CImage& image = read.buffers.image;
    if (JpegPictureAlsoDraws(read.picture)) {
        read.decoded = RenderPict(read.buffers.fileData.Data(), read.picture, image, ContextFor(read));
        if (image.Empty()) read.scan = kScanBadSize;
        return;
    }
    if (image.Reset(PixelFormat::kBgr24, read.picture.width, read.picture.height) && BmpFileSize(image) > 0) {
        file.output.streamBands = true;
    } else {
        read.scan = kScanBadSize;
    }
}

// How a picture is loaded for its output: a BMP of JPEG bands that goes out as
// decoded is decoded only once its file exists, each band's rows written as they are
// done (WriteOutput).
bool Streamable(const OutputSettings& settings, bool autoTrim) {
    return settings.bandsOutput == BandsOutput::bitmap && !autoTrim && settings.bitmapFormat != BitmapFormat::png;
}
PictLoad LoadModeFor(const OutputSettings& settings, bool autoTrim) {
    return settings.bandsOutput == BandsOutput::bitmap && !Streamable(settings, autoTrim)
               ? PictLoad::kScanAndDecode
               : PictLoad::kDecodeUnlessJpegBands;
}

// Names the output of a picture scanned well, once the kind of output is known.
void NameOutput(PreparedFile& file, const std::string& outputBase) {
    InputRead& read = file.read;
    const OutputSettings& settings = read.settings;
    const bool bitmapOutput = settings.bandsOutput == BandsOutput::bitmap;
    // A picture of JPEG bands is looked at band by band before anything is written:
    // with no band to decode there is no picture, and an earlier output stays as it is.
    const bool jpegBands = HoldsJpegBands(read.picture);
    if (jpegBands) {
        read.coverage =
            MeasureCompressedPicture(read.buffers.fileData.Data() + read.picture.offset, read.picture.length,
                                     read.picture.height);
        file.output.bands = read.coverage.records;
        if (read.coverage.bandsWithData == 0) return;
    }
    // Only JPEG bands become a .jpg: a compressed picture of another codec asked for
    // as JPEG is written as a bitmap, and says so.
    const bool jpegOutput = !bitmapOutput && jpegBands;
    const OutputKind kind = jpegOutput
                                ? OutputKind::jpeg
                                : (settings.bitmapFormat == BitmapFormat::png ? OutputKind::png : OutputKind::bmp);
    file.output.notJpeg = !bitmapOutput && !jpegOutput && read.picture.kind == PictKind::kCompressed;
    file.output.kind = kind;
    file.output.folder = read.destPrefix + read.relativeFolder;
    file.output.path = file.output.folder + outputBase + ExtensionOf(kind);
    if (!file.output.named.empty()) {
        // One output of the name the user gave, in its folder; its extension asked for
        // the kind, and a picture that cannot be written as that kind is refused there.
        const PathParts named = SplitPath(file.output.named);
        file.output.folder = named.directory.empty() ? std::string("./") : named.directory;
        file.output.path = file.output.named;
        file.output.namedKindDiffers = !EqualsNoCase(named.extension, ExtensionOf(kind)) &&
                                       !(kind == OutputKind::jpeg && EqualsNoCase(named.extension, ".jpeg"));
    }
}

// Reads and scans the input (decoding it too when the output is a bitmap), and names
// the output. A file error is kept in the record; anything else is raised. A Mac
// file is only marked as one: it is read at its turn.
void ReadInput(PreparedFile& file, const OutputSettings& settings, const ConversionOptions& options,
               const FileToConvert& job) {
    InputRead& read = file.read;
    const std::string& inputPath = job.inputPath;
    const bool autoTrim = options.autoTrim;
    read.inputPath = inputPath;
    read.relativeFolder = job.relativeFolder;
    read.destPrefix = job.destPrefix;
    read.settings = settings;
    try {
        CFile input(inputPath, CFile::modeRead | CFile::typeBinary);
        read.hasSourceTime = input.GetModifiedTime(read.sourceTime);
        if (!read.asPlainFile && IsMacPictureInput(input, inputPath, read.macWeak)) {
            read.macFile = true;
            input.Close();
            return;
        }
        // A joined JPEG is written from the picture's own JPEG bands; every other
        // output is the decoded image.
        const uint64_t length = input.GetLength();
        read.scan = LoadPict(input, read.buffers, read.picture, read.decoded, ContextFor(read),
                             LoadModeFor(settings, autoTrim), RenderPict);
        TakeStreamedImage(file, Streamable(settings, autoTrim));
        input.Close();
        // Said while the bytes are in hand: what the file is, if not a picture. The
        // first bytes are read whatever the size (a file over the size limit: its
        // picture prefix only).
        if (read.scan != kScanOk) {
            const uint64_t inHand = length > static_cast<uint64_t>(INT32_MAX) ? uint64_t{kPictPrefixSize} : length;
            const size_t looked = static_cast<size_t>(
                std::min<uint64_t>(inHand, static_cast<uint64_t>(std::max(read.buffers.fileData.Capacity(), 0))));
            const uint8_t* fileData = read.buffers.fileData.Data();
            read.refusal = RefusalMessage(*read.scan, fileData, fileData != nullptr ? looked : 0,
                                          read.picture.width, read.picture.height, settings.maxPixels, read.limitName);
        }
    } catch (const CFileException& e) {
        read.unreadable = true;
        read.cause = e.m_cause;
        file.shortOfRoom = IsShortOfRoom(e);
        read.message = FileErrorText(e);
        return;
    }
    if (read.scan != kScanOk) return;
    NameOutput(file, MakeOutputBaseName(job.baseName, job.extension, options.keepExtension));
}

// The same for one picture of a Mac file, whose bytes are in memory.
// `container`: what was read of the Mac file it comes from.
void ReadPicture(PreparedFile& file, const InputRead& container, bool autoTrim, const MacPicture& picture,
                 const std::string& outputBase) {
    InputRead& read = file.read;
    const OutputSettings& settings = container.settings;
    read.inputPath = container.inputPath;
    read.relativeFolder = container.relativeFolder;
    read.destPrefix = container.destPrefix;
    read.settings = settings;
    read.asPicture = true;
    read.scan = LoadPictBytes(picture.data, picture.size, read.buffers, read.picture, read.decoded,
                              ContextFor(read), LoadModeFor(settings, autoTrim), RenderPict);
    TakeStreamedImage(file, Streamable(settings, autoTrim));
    if (read.scan != kScanOk) {
        const size_t looked = static_cast<size_t>(std::max(picture.size, 0));
        read.refusal = RefusalMessage(*read.scan, picture.data, looked, read.picture.width, read.picture.height,
                                      settings.maxPixels, read.limitName);
        return;
    }
    NameOutput(file, outputBase);
}

// JPEG bands of a BMP output, decoded into the file as they are done; `start` opens
// the output.
void WriteStreamedBands(PreparedFile& file, const std::function<void()>& start) {
    InputRead& read = file.read;
    OutputToWrite& output = file.output;
    start();
    // The pages of a large file this output replaces are let go while the
    // picture decodes, not as it is freed at the end.
    CImage& image = read.buffers.image;
    CStreamedImage stream(output.file->File(), image,
                          BmpFileSize(image) >= static_cast<int32_t>(kLargeBlockFrom) ? output.path : std::string(),
                          read.context.threads);
    read.decoded =
        DecodePict(read.buffers.fileData.Data(), read.picture, image, ContextFor(read), &stream);
    output.bands = read.decoded.bandCount;
    stream.Finish();
}

// The decoded image (decoded now if it is not yet), trimmed when asked, as a BMP or
// PNG. False when there is nothing to write: the output is then not started.
bool WriteBitmap(PreparedFile& file, const ConversionOptions& options, const std::function<void()>& start) {
    InputRead& read = file.read;
    OutputToWrite& output = file.output;
    CImage& image = read.buffers.image;
    if (image.Empty())
        read.decoded = RenderPict(read.buffers.fileData.Data(), read.picture, image, ContextFor(read));
    output.bands = read.decoded.bandCount;
    // The scanner refuses every size DecodePict would; nothing to write otherwise.
    if (image.Empty() ||
        (options.autoTrim && read.picture.bits >= 8 && AutoTrimImage(image, options.trimLevel) != kTrimWrite)) {
        return false;
    }
    start();
    CFile& out = output.file->File();
    if (output.kind == OutputKind::png) {
        WriteImageAsPng(image, out);
    } else {
        WriteBmp(image, [&out](const uint8_t* bytes, size_t count) { out.Write(bytes, static_cast<uint32_t>(count)); });
    }
    return true;
}

// The picture's own JPEG bands: joined into one stream, or as stored ("multi").
void WriteJpeg(PreparedFile& file, const std::function<void()>& start) {
    InputRead& read = file.read;
    OutputToWrite& output = file.output;
    start();
    // The walk stops at a record whose fields point outside the file data; what came
    // before it is kept as the output.
    JpegBandDecoder decoder{};
    const std::vector<ByteSpan> bands =
        CollectBandSpans(read.buffers.fileData.Data() + read.picture.offset, read.picture.length);
    if (read.settings.jpegForm == JpegForm::multi) {
        // The bands' JPEG streams as stored, back to back, those without data left out.
        WriteBandsAsStored(decoder, AsBandList(bands), output.file->File());
        output.wroteAsStored = true;
    } else {
        // One joined stream. The joiner walks the records by the same rule; its only
        // result of interest here is that it fell back to back-to-back bands.
        output.bands = static_cast<int32_t>(bands.size());
        output.joinResult =
            JoinPicture(decoder, AsBandList(bands), output.file->File(), read.picture.width, read.picture.height,
                        read.context.threads);
    }
}

// Decodes what is still to be decoded, trims, and writes the output to a temporary
// in its folder; beginOutput is called where the output's status field is due. A
// file error is kept in the record; anything else is raised. The buffers are freed
// once the output is written.
void WriteOutput(PreparedFile& file, const ConversionOptions& options, const std::function<void()>& beginOutput) {
    InputRead& read = file.read;
    OutputToWrite& output = file.output;
    output.produced = true;
    const OutputKind kind = output.kind;
    // Until the temporary file exists, a failure is the folder's (missing,
    // read-only); after that it is the output's.
    output.failingPath = FolderOf(output.folder);
    try {
        auto startOutput = [&] {
            output.began = true;
            beginOutput();
            if (!read.relativeFolder.empty()) CreateFolders(FolderOf(output.folder));
            output.file = std::make_unique<CReplacingFile>(output.folder);
            output.failingPath = output.path;
        };
        if (output.streamBands) {
            WriteStreamedBands(file, startOutput);
        } else if (kind != OutputKind::jpeg) {
            if (!WriteBitmap(file, options, startOutput)) {
                output.nothing = true;
                FreeBuffers(file);
                return;
            }
        } else {
            WriteJpeg(file, startOutput);
        }
        output.bytesWritten = output.file->File().GetLength();
        if (options.preserveTimes && read.hasSourceTime) output.file->SetModifiedTime(read.sourceTime);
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
    return HoldsJpegBands(file.read.picture) && file.read.coverage.bandsWithData == 0;
}

// The output of this name or file is one an earlier file of the run wrote, or one
// that exists and is to be kept.
bool OutputTaken(const ConversionRun& run, const PreparedFile& file, bool& exists) {
    FileStamp existing;
    exists = GetFileStamp(file.output.path, existing);
    if (run.writtenPaths.count(file.output.path) != 0) return true;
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
    OutputSettings ReadSettings() override { return m_host.ReadSettings(); }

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
    PreparedFile plain(run.buffers);
    plain.read.asPlainFile = true;
    plain.output.named = mac.output.named;
    plain.read.limitName = mac.read.limitName;
    plain.read.context = mac.read.context;
    ReadInput(plain, mac.read.settings, run.options,
              FileToConvertOf(mac.read.inputPath, mac.read.destPrefix, mac.read.relativeFolder));
    return FinishFile(run, plain);
}

// Every picture of a Mac file, one after another, each through FinishFile as a file
// of its own would go, so that the rules of outputs (names taken earlier in the run,
// kept outputs, writing beside and renaming) hold for each.
FileOutcome ConvertMacFile(ConversionRun& run, PreparedFile& file) {
    FileOutcome outcome;
    outcome.input = file.read.inputPath;
    MacPictureFile mac;
    try {
        mac = ReadMacPictures(file.read.inputPath);
    } catch (const CFileException& e) {
        const std::string message = FileErrorText(e);
        run.host.ShowMessage(message);
        return Failed(outcome, FileResult::unreadable, FileExceptionResult(e.m_cause), message);
    }
    // Only a loose header check took the file for a Mac file: a picture it holds, or
    // a file that is neither, is a plain file's (with the plain file's message).
    if (mac.pictures.empty() && file.read.macWeak) {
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

    const std::pair<bool, FileTime> containerTime = SourceTimeOf(mac, file.read.inputPath);
    const std::string base = run.options.keepExtension ? KeptMacFileOutputBase(file.read.inputPath)
                                                       : MacFileOutputBase(file.read.inputPath);
    for (const MacPicture& picture : mac.pictures) {
        const auto started = std::chrono::steady_clock::now();
        const bool resource = picture.fork == PictureFork::kResource;
        const std::string outputBase =
            resource ? ResourceOutputBaseName(base, MacTypeText(picture.type), picture.id, picture.name) : base;
        PreparedFile one(run.buffers);
        one.output.named = file.output.named;
        one.read.limitName = file.read.limitName;
        one.read.context = file.read.context;
        one.read.hasSourceTime = containerTime.first;
        one.read.sourceTime = containerTime.second;
        ReadPicture(one, file.read, run.options.autoTrim, picture, outputBase);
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

FileToConvert FileToConvertOf(const std::string& inputPath, const std::string& destPrefix,
                              const std::string& relativeFolder) {
    const PathParts parts = SplitPath(inputPath);
    return FileToConvert{inputPath, destPrefix, relativeFolder, parts.baseName, parts.extension};
}

PreparedFile::PreparedFile(CBufferPool* pool) { read.buffers = PictBuffers{CByteBlock(pool), CImage(pool)}; }

PreparedFile::~PreparedFile() { FreeBuffers(*this); }

void PrepareFile(PreparedFile& file, const ConversionOptions& options, const DecodeContext& context,
                 const OutputSettings& settings, const FileToConvert& input) {
    file.read.context = context;
    try {
        file.output.named = options.outputPath;
        file.read.limitName = options.pixelLimitName;
        ReadInput(file, settings, options, input);
    } catch (...) {
        file.read.error = std::current_exception();
        file.shortOfRoom = IsOutOfMemory(file.read.error);
        FreeBuffers(file);
        return;
    }
    if (file.read.unreadable || file.read.scan != kScanOk || NoPictureData(file)) {
        FreeBuffers(file);
        return;
    }
    // An output that exists and is to be kept is skipped (or, if this run wrote it,
    // reported as taken) whatever this file holds: nothing to write now. Should it be
    // gone by the file's turn, the file is converted then; its data is not held until
    // that turn, which with many files ahead would be many files' worth of memory.
    FileIdentity existing;
    if (options.noClobber && GetFileIdentity(file.output.path, existing)) {
        FreeBuffers(file);
        file.output.convertInTurn = true;
        return;
    }
    try {
        WriteOutput(file, options, [] {});
        // The data starts for the disk now, on a sync thread, while this thread goes on
        // with the next file; the commit at the file's turn waits for it before the
        // rename, and reports its failure as its own.
        if (file.output.file) {
            try {
                file.output.file->File().StartSync();
            } catch (const CFileException& e) {
                WriteFailed(file, e);
            }
        }
    } catch (...) {
        file.output.error = std::current_exception();
        file.shortOfRoom = IsOutOfMemory(file.output.error);
        file.output.file.reset();
        FreeBuffers(file);
    }
}

void AwaitPreparedSync(PreparedFile& file) {
    if (!file.output.file || file.output.failed) return;
    try {
        file.output.file->File().Sync();  // the commit's own sync then has nothing left to do
    } catch (const CFileException& e) {
        WriteFailed(file, e);
    }
}

namespace {

// The outcome of a file that is no picture to write: its read failed, or its scan
// refused it. `outcome` holds the input already.
FileOutcome RefusedFile(ConversionRun& run, const InputRead& read, FileOutcome& outcome) {
    if (read.unreadable) {
        run.host.ShowMessage(read.message);
        return Failed(outcome, FileResult::unreadable, FileExceptionResult(read.cause), read.message);
    }
    // Every path that reaches here has scanned (a file not read is unreadable).
    const ScanResult scan = read.scan.value_or(kScanShort);
    std::string message = read.refusal.empty() ? "File Invalid " + std::to_string(UserNumber(scan)) : read.refusal;
    if (read.scan == kScanCodecNotDecoded) {
        char codec[5];
        CodecName(read.decoded.refusedCodec, codec);
        message = "File Invalid " + std::to_string(UserNumber(scan)) + ": QuickTime codec '" + codec + "' is not decoded";
    }
    // A picture over the pixel limit is no invalid file, and is said so whatever
    // Error Skip says.
    const bool tooLarge = message.compare(0, 13, "File Invalid ") != 0;
    if (!run.options.errorSkip || tooLarge) run.host.ShowMessage(message);
    outcome.notDecoded =
        read.scan == kScanCodecNotDecoded || (read.scan == kScanBadOpcode && !read.picture.dataEndsEarly);
    return Failed(outcome, tooLarge ? FileResult::tooLarge : FileResult::invalid, ConvertResultOf(scan), message);
}

enum class RunCheck { kGoOn, kStopped, kConvertAgain };

// The checks of a scanned picture against the run before anything of it is written
// or renamed: nothing to decode, an output of a kind it cannot be, a name an earlier
// file took, a kept output. kStopped: `outcome` says why.
RunCheck CheckAgainstRun(ConversionRun& run, const PreparedFile& file, FileOutcome& outcome) {
    if (NoPictureData(file)) {
        run.host.ShowMessage(kNoPictureDataMessage);
        Failed(outcome, FileResult::noPictureData, kConvertNoPictureData, kNoPictureDataMessage);
        return RunCheck::kStopped;
    }
    if (file.output.namedKindDiffers) {
        const std::string message = std::string(kNamedKindMessage) + "name the output .png or .bmp";
        run.host.ShowMessage(message);
        Failed(outcome, FileResult::invalid, kConvertNamedKind, message);
        return RunCheck::kStopped;
    }
    bool exists = false;
    if (OutputTaken(run, file, exists)) {
        std::string message = DuplicateOutputMessage(file.output.path);
        const auto earlier = run.writtenBy.find(file.output.path);
        if (!run.options.keepExtension && !run.options.duplicateHint.empty() && !file.read.asPicture &&
            earlier != run.writtenBy.end() && earlier->second != LastComponent(file.read.inputPath))
            message += run.options.duplicateHint;
        run.host.ShowMessage(message);
        Failed(outcome, FileResult::duplicate, kConvertDuplicateOutput, message);
        return RunCheck::kStopped;
    }
    if (exists && run.options.noClobber) {
        outcome.result = FileResult::skipped;
        outcome.message = "output " + file.output.path + " exists, skipped";
        return RunCheck::kStopped;
    }
    // The kept output that was there when the file was looked at ahead is gone: the
    // file is read again and converted now.
    return file.output.convertInTurn ? RunCheck::kConvertAgain : RunCheck::kGoOn;
}

// Renames the written output over its name; a failure is kept as the write's. The
// identity of the file written, when it could be taken.
bool CommitOutput(ConversionRun& run, OutputToWrite& output, FileIdentity& written) {
    bool haveIdentity = false;
    try {
        // The temporary's name is ours alone: what it leads to is the file we wrote.
        haveIdentity = GetFileIdentity(output.file->File().GetFilePath(), written);
        output.file->Commit(output.path, &run.folderSyncs);
    } catch (const CFileException& e) {
        output.failed = true;
        output.cause = e.m_cause;
        output.message = FileErrorText(e);
        output.failingPath = output.path;
    }
    output.file.reset();
    return haveIdentity;
}

// Shows a warning and keeps it in the outcome; it becomes the outcome's message when
// `first` and none is there yet, or whatever is there when not.
void Warn(ConversionRun& run, FileOutcome& outcome, const std::string& warning, bool first = true) {
    run.host.ShowWarning(warning);
    if (!first || outcome.message.empty()) outcome.message = warning;
    outcome.warnings.push_back(warning);
}

// What a written output leaves out or could not follow, each said once.
void WarnOfWritten(ConversionRun& run, const PreparedFile& file, FileOutcome& outcome) {
    const InputRead& read = file.read;
    const OutputToWrite& output = file.output;
    if (output.joinResult == kJoinWroteMulti) Warn(run, outcome, kJoinWroteMultiMessage, false);
    // Bands written as stored leave out those without data, and say which.
    if (output.wroteAsStored || output.joinResult == kJoinWroteMulti) {
        for (const int32_t band : read.coverage.bandsWithoutData)
            Warn(run, outcome, BandLeftOutMessage(band, read.coverage.records));
    }
    // Only a choice of JPEG the picture could not follow is worth a notice.
    if (output.notJpeg && read.settings.bandsOutputChosen) {
        Warn(run, outcome, std::string(kNotJpegMessage) + (output.kind == OutputKind::png ? "PNG" : "BMP"), false);
    }
    if (output.kind == OutputKind::jpeg) {
        if (JpegPictureAlsoDraws(read.picture)) Warn(run, outcome, kDrawingNotInJpegMessage);
    } else {
        const std::string leftOut = DrawingLeftOutMessage(read.decoded);
        if (!leftOut.empty()) Warn(run, outcome, leftOut);
    }
    // What was decoded is kept; the missing rows are named.
    const bool jpegBands = HoldsJpegBands(read.picture);
    const int32_t rowsReached = jpegBands ? read.coverage.rowsCovered : read.decoded.rowsReached;
    const int32_t rowsExpected = jpegBands ? read.picture.height : read.decoded.rowsExpected;
    if (rowsReached < rowsExpected) Warn(run, outcome, DataEndsEarlyMessage(rowsReached, rowsExpected));
}

// The output is this run's from now on, by name and, while it stays as written, by
// the file it became. Should another run have replaced it already, the name alone
// is kept.
void RecordWritten(ConversionRun& run, const PreparedFile& file, bool haveIdentity, const FileIdentity& identity) {
    const std::string& path = file.output.path;
    run.writtenPaths.insert(path);
    if (!file.read.asPicture) run.writtenBy.emplace(path, LastComponent(file.read.inputPath));
    FileStamp written;
    if (haveIdentity && GetFileStamp(path, written) && written.identity == identity) {
        run.writtenFiles[written.identity] = ConversionRun::WrittenOutput{path, written};
    }
}

}  // namespace

FileOutcome FinishFile(ConversionRun& run, PreparedFile& file) {
    if (file.read.error) std::rethrow_exception(file.read.error);
    FileOutcome outcome;
    outcome.input = file.read.inputPath;
    if (file.read.unreadable) return RefusedFile(run, file.read, outcome);
    if (file.read.macFile) return ConvertMacFile(run, file);
    if (file.read.scan != kScanOk) return RefusedFile(run, file.read, outcome);
    outcome.width = file.read.picture.width;
    outcome.height = file.read.picture.height;
    outcome.bits = file.read.picture.bits;
    DescribeScan(file.read.picture, outcome);
    outcome.bands = HoldsJpegBands(file.read.picture) ? file.read.coverage.records : 0;
    switch (CheckAgainstRun(run, file, outcome)) {
        case RunCheck::kStopped: return outcome;
        case RunCheck::kConvertAgain:
            return ConvertFile(run, file.read.settings,
                               FileToConvertOf(file.read.inputPath, file.read.destPrefix, file.read.relativeFolder));
        case RunCheck::kGoOn: break;
    }

    OutputToWrite& output = file.output;
    if (!output.produced) {
        WriteOutput(file, run.options, [&] { BeginOutput(run, output.path); });
    } else if (output.began) {
        BeginOutput(run, output.path);
    }
    if (output.error) std::rethrow_exception(output.error);
    outcome.bands = output.bands;
    if (output.nothing) {
        outcome.result = FileResult::trimmedAway;
        return outcome;
    }
    FileIdentity writtenIdentity;
    bool haveIdentity = false;
    if (!output.failed) {
        outcome.bytesWritten = output.bytesWritten;
        haveIdentity = CommitOutput(run, output, writtenIdentity);
    }
    if (output.failed) {
        run.host.ShowMessageAbout(output.failingPath, output.message);
        outcome.bytesWritten = 0;
        return Failed(outcome, FileResult::writeFailed, FileExceptionResult(output.cause), output.message);
    }
    WarnOfWritten(run, file, outcome);
    RecordWritten(run, file, haveIdentity, writtenIdentity);
    outcome.output = output.path;
    outcome.result = FileResult::converted;
    return outcome;
}

FileOutcome ConvertFile(ConversionRun& run, const OutputSettings& settings, const FileToConvert& input) {
    PreparedFile file(run.buffers);
    file.output.named = run.options.outputPath;
    file.read.limitName = run.options.pixelLimitName;
    file.read.context = run.context;
    ReadInput(file, settings, run.options, input);
    return FinishFile(run, file);
}
