// The per-file conversion: one PICT file to a .bmp, .png or .jpg in the
// destination folder.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/decode_context.h"
#include "base/result_codes.h"
#include "convert/conversion_host.h"
#include "convert/conversion_settings.h"
#include "convert/refusal_reasons.h"
#include "pict/compressed_coverage.h"
#include "pict/decode_pict.h"
#include "pict/load_pict.h"
#include "pict/pict_scanner.h"
#include "platform/folders.h"
#include "platform/replacing_file.h"

class CReplacingFile;

// Results of ConvertFile (base/result_codes.h, where their numbers are): kConvertOk
// and the refusals let the walk go on; the file errors stop it (unless the run goes
// on after input errors and the error was the input's).
using enum ConvertResult;

// The state one run shares between the walk and the per-file conversion.
struct ConversionRun {
    explicit ConversionRun(CConversionHost& h) : host(h), options(h.GetOptions()) {}
    CConversionHost& host;
    ConversionOptions options;
    // The threads and the stop the run was given; the file in hand decodes under it.
    DecodeContext context;
    ConversionStatus status;
    // Blocks the files converted in their turn take and give back (null: the heap).
    CBufferPool* buffers = nullptr;
    // Every output written so far, by name and by the file it became, so that no
    // later file of the run replaces it (the identity also catches two names of one
    // file on a folder that ignores letter case). Other runs into the same folder
    // replace our outputs and free their inodes, which the file system hands out
    // again: a file is ours only while it still is the one this run put under its
    // name, unchanged since (WrittenOutput).
    struct WrittenOutput {
        std::string path;
        FileStamp stamp;  // as it stood once renamed into place
    };
    std::set<std::string> writtenPaths;
    // The input names (last component) of the plain files that wrote them, so that a
    // clash is told whether keeping the extension would have kept both.
    std::map<std::string, std::string> writtenBy;
    std::map<FileIdentity, WrittenOutput> writtenFiles;
    // The destination folders, synced once when the run ends.
    CFolderSyncs folderSyncs;
};

// Start of the text shown when a JPEG output was asked for a compressed picture of
// another codec; "BMP" or "PNG" follows.
extern const char* const kNotJpegMessage;

// Start of the text shown when the named output's kind cannot be written.
extern const char* const kNamedKindMessage;

// Text shown for a compressed picture without a band to decode.
extern const char* const kNoPictureDataMessage;

// The warning for a picture whose data covers fewer rows than it has.
std::string DataEndsEarlyMessage(int32_t rowsReached, int32_t height);

// Text shown for the "bands written back to back" outcome of a "single" JPEG output.
extern const char* const kJoinWroteMultiMessage;

// The warning for a band left out of bands written as stored (bandIndex 0-based).
std::string BandLeftOutMessage(int32_t bandIndex, int32_t bandCount);

// One input as the walk hands it over: the file, where its outputs go, and the parts
// of its name an output's name is made of.
struct FileToConvert {
    std::string inputPath;
    std::string destPrefix;      // as MakeDestinationPrefix gives it
    std::string relativeFolder;  // empty, or a folder below destPrefix ending in '/' (created when missing)
    std::string baseName;        // as SplitPath gives them for inputPath
    std::string extension;
};
// The same, with the name's parts taken from the path.
FileToConvert FileToConvertOf(const std::string& inputPath, const std::string& destPrefix,
                              const std::string& relativeFolder);

// One file's conversion under settings the caller has just read from the host
// (CConversionHost::ReadSettings). Each output is written to a temporary file in its folder and
// renamed over its final name only once complete and closed, so a failure never
// leaves a partial output nor destroys an earlier file of that name.
FileOutcome ConvertFile(ConversionRun& run, const OutputSettings& settings, const FileToConvert& input);

// What was read of one file: where it came from, how it scanned and decoded, and the
// buffers holding its data and image.
struct InputRead {
    std::string inputPath;
    std::string relativeFolder;
    std::string destPrefix;  // to read the file again at its turn
    OutputSettings settings;
    // What its decodes are given: the run's threads and stop (the pixel limit and the
    // pool are the file's own: ContextFor).
    DecodeContext context;

    std::exception_ptr error;  // raised again by FinishFile where ConvertFile would raise it
    bool unreadable = false;
    FileCause cause = FileCause::none;
    std::string message;
    std::optional<ScanResult> scan;  // none until the file is scanned
    PictScan picture;
    PictDecode decoded;
    CompressedCoverage coverage;  // JPEG bands: measured before anything is written
    PictBuffers buffers;  // the file's bytes and the decoded image
    std::string limitName;  // ConversionOptions::pixelLimitName
    std::string refusal;    // the message of a picture the scan refused, with its reason
    // A Mac file (a container, or a file with an AppleDouble beside it holding
    // pictures): read and converted picture by picture at its turn. `macWeak`: only a
    // loose header check said so, and the file is read as a plain picture when the
    // container holds none. `asPlainFile`: read as a plain picture, whatever it holds.
    bool macFile = false;
    bool macWeak = false;
    bool asPlainFile = false;
    bool asPicture = false;  // one picture of a Mac file
    // The date the output is to carry: the input file's, or the one the container
    // a picture came out of records (MacBinary, AppleSingle, AppleDouble).
    bool hasSourceTime = false;
    FileTime sourceTime;
};

enum class OutputKind : uint8_t { bmp, png, jpeg };

// What is to be written of one file, and how writing it went.
struct OutputToWrite {
    std::string folder;
    std::string path;  // known once the scan has told the kind of output
    OutputKind kind = OutputKind::bmp;
    bool notJpeg = false;  // a JPEG output asked for a picture without JPEG data: a bitmap instead
    // JPEG bands of a BMP output: decoded as the output is written, each band's rows
    // sent to the file as they are done.
    bool streamBands = false;
    // Its kept output existed (-n), so its data was let go: at its turn the file is
    // skipped as usual, or, should the output be gone, read again and converted.
    bool convertInTurn = false;
    // The output's name as the user gave it (ConversionOptions::outputPath), and
    // whether its extension names another kind of output than the picture gives.
    std::string named;
    bool namedKindDiffers = false;

    bool produced = false;
    bool nothing = false;       // nothing to write (trimmed away)
    bool began = false;         // the output's status field was (or is to be) shown
    std::exception_ptr error;
    bool failed = false;
    FileCause cause = FileCause::none;
    std::string message;
    std::string failingPath;
    std::unique_ptr<CReplacingFile> file;
    int32_t bands = 0;
    uint64_t bytesWritten = 0;
    JoinResult joinResult = JoinResult::kJoinOk;
    bool wroteAsStored = false;  // a "multi" JPEG output
};

// One file on its way through ConvertFile, in two parts: PrepareFile reads, scans,
// decodes and writes the output to a temporary in its folder, touching no run state
// and calling no host, so that several files can be prepared at once; FinishFile then
// does the rest in the run's order (the checks against outputs written earlier in
// the run, the rename into place, every message), so that the outcome is the one
// ConvertFile gives. ConvertFile itself runs both parts in today's order of work.
struct PreparedFile {
    // Its blocks come from and go back to `pool` (null: the heap).
    explicit PreparedFile(CBufferPool* pool = nullptr);
    ~PreparedFile();  // removes a temporary that was never renamed into place
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;

    InputRead read;
    OutputToWrite output;
    // The error that stopped the file is one that files under way alongside it can
    // cause: the disk full, no descriptors or memory left (std::bad_alloc).
    bool shortOfRoom = false;
    int64_t milliseconds = 0;  // time spent preparing
};

// All of the file up to the checks against the run, as described above. Raises
// nothing: what went wrong is kept for FinishFile.
void PrepareFile(PreparedFile& file, const ConversionOptions& options, const DecodeContext& context,
                 const OutputSettings& settings, const FileToConvert& input);
// Waits for the fsync PrepareFile began and keeps its failure for FinishFile, so
// that a disk found full only as the output is synced is known before anything of the
// file's turn is shown.
void AwaitPreparedSync(PreparedFile& file);
// The outcome of a prepared file, with every host call ConvertFile would make, in the
// same order. Raises what ConvertFile would have raised (std::bad_alloc).
FileOutcome FinishFile(ConversionRun& run, PreparedFile& file);

// The result for a CFileException cause (its message: refusal_reasons.h).
constexpr ConvertResult FileExceptionResult(FileCause cause) { return ConvertResultOf(cause); }

// The message of a duplicate output (the walk reports it beside the input path).
std::string DuplicateOutputMessage(const std::string& outputPath);
