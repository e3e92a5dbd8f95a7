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

#include <string>

// The options of one run, taken once when the run starts ("as they stand when OK
// is pressed").
struct ConversionOptions {
    bool errorSkip = false;  // suppresses "File Invalid %d"; changes nothing else
    bool autoTrim = false;   // trims bitmap outputs of 8 or more bits per pixel
    int trimLevel = 8;       // 0 to 32; the host has validated it
    std::string dest;        // destination folder; the walk appends '/' unless it ends in one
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

    // All four fields at once; the host shows them immediately (the dialog pushes
    // them with its fifth field to the controls and repaints at once), since no
    // events are processed between files.
    virtual void UpdateStatusFields(const ConversionStatus& status) = 0;

    // The stored string, or defaultValue when the entry is missing. ConvertFile
    // asks for section "Option", keys "ext" and "jpeg", again for every file.
    virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) = 0;

    // The wait cursor: on (1) before the walk, off (-1) after it. Hosts without a
    // cursor keep the default.
    virtual void DoWaitCursor(int /*onOrOff*/) {}
};
