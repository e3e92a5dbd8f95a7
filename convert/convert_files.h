// The walk of a conversion run: every path in order through ConvertFile, with the
// counters, the status fields and the stop rule. The threads files are prepared on
// and the stop come from the caller, in the decode context it gives the run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/decode_context.h"
#include "convert/conversion_host.h"

// What happened in one run, for callers that want more than the status fields (the
// command-line converter's exit status). The dialog may ignore it.
struct ConversionSummary {
    int filesInput = 0;       // files handed to ConvertFile (the last "%i Files Input")
    int filesOutput = 0;      // outputs written (the last "%i Files Output")
    int filesInvalid = 0;     // files the scanner rejected (codes of 10 or more), without picture data, or whose output name was taken
    int filesUnreadable = 0;  // inputs that could not be read, when the run went on after them
    int filesSkipped = 0;     // existing outputs kept (ConversionOptions::noClobber)
    ConvertResult stopResult = ConvertResult::kConvertOk;  // the file error the walk stopped at, else kConvertOk
    bool stopRequested = false;  // the host asked the walk to stop before its last file
    // Every picture's outcome in one of these (a Mac file's pictures each), so that
    // they add up to the pictures the run took in hand.
    int converted = 0;              // written, or trimmed away, with nothing said
    int convertedWithWarnings = 0;  // written with a warning (data ending early, ...)
    int notPictures = 0;            // no picture at all (codes 11 to 13)
    int damaged = 0;                // a picture that could not be decoded or read whole
    int notDecoded = 0;             // sound, but a kind not drawn here (a picture that draws nothing, another codec)
    int tooLarge = 0;               // over the pixel limit
    int namesTaken = 0;             // output name written earlier in the run
    int notWritten = 0;             // the output could not be written (the walk stopped)
};

// One input of a walk: its path and the folder below the destination its output
// goes to (empty, or ending in '/').
struct ConversionInput {
    ConversionInput() = default;
    ConversionInput(std::string inputPath, std::string folderBelowDest)
        : path(std::move(inputPath)), relativeFolder(std::move(folderBelowDest)) {}

    std::string path;
    std::string relativeFolder;
    // Not empty for an entry of a list that is no file to convert (a folder that
    // could not be read, a name longer than a path may be): at its turn it is
    // reported as an input that cannot be read, beside `path`, with this message,
    // and not counted as a file of the run; osError says which file error it is.
    std::string refusal;
    int osError = 0;
};

// The inputs of a walk, handed out one by one as the walk gets to them, for lists
// that are read while the run goes on (a file list on a pipe may never end). The
// walk asks for an input only when it is about to prepare it, so the inputs it holds
// are those of the files under way. Asked on the walk's thread only.
class CConversionInputs {
public:
    virtual ~CConversionInputs() = default;
    // The next input, or false once there are no more.
    virtual bool Next(ConversionInput& input) = 0;
};

// The inputs of a list given whole.
class CInputList : public CConversionInputs {
public:
    explicit CInputList(const std::vector<ConversionInput>& inputs) : m_inputs(inputs) {}
    bool Next(ConversionInput& input) override {
        if (m_next == m_inputs.size()) return false;
        input = m_inputs[m_next++];
        return true;
    }

private:
    const std::vector<ConversionInput>& m_inputs;
    size_t m_next = 0;
};

// Converts the inputs in order into host.GetOptions().dest. An empty path (a
// selected item without a file-system path) is skipped: it is not handed to
// ConvertFile and not counted. The walk stops after a file error (results 1 to 6)
// and when memory runs out (7), except after an input error when the options say to
// go on. The caller shows "Conversion End" afterwards.
//
// context.threads: where files are prepared ahead (at most options.jobs of them at
// once, and no more than its limit) and their bands decoded; null runs every file
// on the caller's thread. context.cancel: once set, the walk ends after the file in
// hand, which is always finished (summary.stopRequested when files were left); the
// files prepared ahead of it stop at their next band and go. context.maxPixels and
// context.buffers are not used: each file's limit is that of its settings, and the
// run keeps a pool of its own for the files in flight at once.
ConversionSummary ConvertFiles(CConversionHost& host, CConversionInputs& inputs,
                               const DecodeContext& context = DecodeContext{});
ConversionSummary ConvertFiles(CConversionHost& host, const std::vector<ConversionInput>& inputs,
                               const DecodeContext& context = DecodeContext{});
// The same for paths whose outputs all go to the destination itself.
ConversionSummary ConvertFiles(CConversionHost& host, const std::vector<std::string>& paths,
                               const DecodeContext& context = DecodeContext{});
