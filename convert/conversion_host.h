// What the conversion engine needs of whoever runs it: the conversion dialog and
// the command-line converter both implement CConversionHost. The engine itself
// holds no window code and no Qt; the host shows messages, shows the status
// fields and answers profile look-ups.
//
// The picture and JPEG code is plain routines without virtual functions. This
// interface is the one deliberate exception: the engine must call back into two
// quite different front ends (a dialog and a terminal program), and an abstract
// class is the smallest honest way to say what it needs of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result_codes.h"

// The options of one run, taken once when the run starts ("as they stand when OK
// is pressed").
struct ConversionOptions {
    bool errorSkip = false;  // suppresses "File Invalid %d"; changes nothing else
    bool autoTrim = false;   // trims bitmap outputs of 8 or more bits per pixel
    int trimLevel = 8;       // 0 to 32; the host has validated it
    std::string dest;        // destination folder; the walk appends '/' unless it ends in one
    // An input that cannot be opened or read is reported and the walk goes on with
    // the next one (the command line, where one missing file among thousands must
    // not cost the rest). The dialog keeps the stop after any file error.
    bool goOnAfterInputError = false;
    // An output name that already exists from before the run is kept, and the
    // input is skipped, instead of being replaced (resuming an interrupted run).
    bool noClobber = false;
    // Files converted at once (at most the work threads' limit). The outcome, every
    // message and the order the host sees them in are those of a run of one file
    // after another, which 1 is.
    int jobs = 1;
    // Outputs take their source's modification time (a Mac container's own date
    // where the picture came out of one), so that an archive keeps its dates.
    bool preserveTimes = true;
    // Outputs are named after the whole input name, extension included.
    bool keepExtension = false;
    // Said after the message of an output name taken earlier in the run when keeping
    // the extension would have given the file a name of its own: how the host's user
    // keeps both (the command line's option); empty says nothing.
    std::string duplicateHint;
    // The one output's path, as the user named it, instead of a name made from the
    // input's in dest (the command line's "IN OUT"); empty for the usual naming.
    std::string outputPath;
    // How the host's user knows the pixel limit, for the message of a picture over it.
    std::string pixelLimitName = "Option/maxpixels";
};

// What became of one input: handed to the host once the file is done, for hosts
// that keep a record of the run (the command line's report and verbose lines).
enum class FileResult {
    converted,     // an output was written
    trimmedAway,   // auto trim found nothing but border: nothing to write
    skipped,       // noClobber and the output already existed
    invalid,       // not a picture this system reads (a scanner code)
    noPictureData, // a compressed picture none of whose bands can be decoded: nothing written
    duplicate,     // an earlier file of this run already wrote this output name
    unreadable,    // the input could not be opened or read
    writeFailed,   // the output could not be written; the walk stops
    outOfMemory,   // the walk stops
    tooLarge,      // more pixels than the run's limit: not converted, not invalid
};

struct FileOutcome {
    std::string input;
    std::string output;       // final path of the output, empty when none was written
    FileResult result = FileResult::converted;
    ConvertResult code = ConvertResult::kConvertOk;  // the per-file conversion's result
    std::string message;      // the message shown for this file, if any
    int32_t width = 0;        // as the scan reported them (0 when not scanned)
    int32_t height = 0;
    int32_t bits = 0;
    int32_t bands = 0;        // compressed-picture records (0 for pixel maps)
    // What the scan found, for the report (all zero or empty when not scanned).
    int32_t version = 0;      // 1 or 2
    uint32_t dpiX = 0;        // the picture's resolution, Fixed 16.16 dpi; 0 when it records none
    uint32_t dpiY = 0;
    bool hasFrame = false;
    int32_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;  // the picture frame as stored
    int32_t images = 0;       // image records found
    std::string codec;        // a compressed picture's QuickTime codec ("jpeg", "rpza"), else empty
    std::vector<std::string> warnings;  // what was said of a picture that was converted all the same
    // Refused as whole and sound, but of a kind not drawn here (a drawing without a
    // bitmap, a QuickTime codec not decoded): not damaged.
    bool notDecoded = false;
    uint64_t bytesWritten = 0;
    int64_t milliseconds = 0;
    // A picture out of a Mac file: its container ("macbinary", "binhex",
    // "applesingle", "appledouble", "resource_file"; empty for a plain file), the
    // fork it was in ("data" or "resource"), and for a resource its type, ID and name.
    std::string container;
    std::string fork;
    bool hasResource = false;
    std::string resourceType;
    int32_t resourceId = 0;
    bool resourceHasName = false;
    std::string resourceName;  // UTF-8
    // A Mac file's pictures, one outcome each in order (and one for each part that
    // could not be read); the walk counts and reports these instead of this one.
    std::vector<FileOutcome> pictures;
};

// The four status fields the engine writes. The dialog's fifth field
// ("%d Files Selected") is its own and is not touched by a run.
struct ConversionStatus {
    std::string input;        // path of the file being converted
    std::string output;       // path of the output being written (its final name)
    std::string inputCount;   // "%i Files Input"
    std::string outputCount;  // "%i Files Output"
};

class CConversionHost {
public:
    virtual ~CConversionHost() = default;

    // Read once at the start of ConvertFiles.
    virtual ConversionOptions GetOptions() = 0;

    // One message to the user, for example "File Invalid 12" or
    // "FileExeption = diskFull". The dialog shows a modal box; the command line
    // prints it beside the current input path. Returns when the user has seen it.
    virtual void ShowMessage(const std::string& text) = 0;

    // A message about a file other than the current input (an output in the
    // destination that cannot be written). Hosts that name the file beside the
    // message override it; the dialog shows the text alone.
    virtual void ShowMessageAbout(const std::string& /*path*/, const std::string& text) { ShowMessage(text); }

    // A warning about the current input whose output was written all the same (a
    // picture whose data ends early). Hosts that keep a log show it; the default
    // shows nothing, so a dialog is not stopped by a box for every damaged picture.
    virtual void ShowWarning(const std::string& /*text*/) {}

    // Called once for every input the walk takes in hand, after its conversion.
    virtual void FileDone(const FileOutcome& /*outcome*/) {}

    // All four fields at once; the host shows them immediately (the dialog pushes
    // them with its fifth field to the controls and repaints at once), since no
    // events are processed between files.
    virtual void UpdateStatusFields(const ConversionStatus& status) = 0;

    // The stored string, or defaultValue when the entry is missing. ConvertFile
    // asks for section "Option", keys "ext", "jpeg", "format" and "maxpixels", again for every file.
    virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) = 0;

    // The wait cursor: on (1) before the walk, off (-1) after it. Hosts without a
    // cursor keep the default.
    virtual void DoWaitCursor(int /*onOrOff*/) {}

    // Asked once a file is done and before the next is taken in hand: true ends
    // the walk there, as a stop at a file error does (files prepared ahead go with
    // their temporaries, the counts stand). A host that runs the walk on a thread of
    // its own answers it from any thread.
    virtual bool StopRequested() { return false; }
};
