// The walk of a conversion run: every path in order through ConvertFile, with the
// counters, the status fields and the stop rule.
#pragma once

#include <string>
#include <vector>

#include "convert/conversion_host.h"

// What happened in one run, for callers that want more than the status fields (the
// command-line converter's exit status). The dialog may ignore it.
struct ConversionSummary {
    int filesInput = 0;       // files handed to ConvertFile (the last "%i Files Input")
    int filesOutput = 0;      // outputs written (the last "%i Files Output")
    int filesInvalid = 0;     // files the scanner rejected (codes of 10 or more), without picture data, or whose output name was taken
    int filesUnreadable = 0;  // inputs that could not be read, when the run went on after them
    int filesSkipped = 0;     // existing outputs kept (ConversionOptions::noClobber)
    int stopResult = 0;       // the file-error result (1 to 7) the walk stopped at, else 0
    bool stopRequested = false;  // the host asked the walk to stop before its last file
};

// One input of a walk: its path and the folder below the destination its output
// goes to (empty, or ending in '/').
struct ConversionInput {
    std::string path;
    std::string relativeFolder;
};

// Converts the inputs in order into host.GetOptions().dest. An empty path (a
// selected item without a file-system path) is skipped: it is not handed to
// ConvertFile and not counted. The walk stops after a file error (results 1 to 6)
// and when memory runs out (7), except after an input error when the options say to
// go on. The caller shows "Conversion End" afterwards.
ConversionSummary ConvertFiles(CConversionHost& host, const std::vector<ConversionInput>& inputs);
// The same for paths whose outputs all go to the destination itself.
ConversionSummary ConvertFiles(CConversionHost& host, const std::vector<std::string>& paths);
