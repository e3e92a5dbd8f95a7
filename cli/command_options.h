// The command line of vexo-convert, read from argv as bytes: names are passed on
// exactly as the system gave them, whatever their encoding.
#pragma once

#include <string>
#include <vector>

struct CommandOptions {
    std::string dest;
    std::string ext;     // empty when not given (the profile decides)
    std::string jpeg;    // likewise
    std::string format;  // likewise
    std::string maxPixels;  // likewise; when given, a limit ParsePixelLimit accepts
    bool autoTrim = false;
    int trimLevel = 8;
    bool errorSkip = false;
    bool profileGiven = false;
    std::string profile;
    bool recursive = false;
    bool noClobber = false;
    bool filesFromGiven = false;
    std::string filesFrom;  // "-" for standard input
    bool nulSeparated = false;
    bool reportGiven = false;
    std::string report;
    bool quiet = false;
    bool verbose = false;
    bool list = false;  // --list: the pictures of each FILE, nothing converted
    bool keepExtension = false;  // --keep-extension
    bool summary = false;        // --summary: the summary line in place of the counts
    bool noPreserve = false;     // --no-preserve: outputs dated now
    bool noProfile = false;      // --no-profile: the defaults, whatever the profile says
    // One picture to a named file: "-o FILE" or "IN OUT"; "-" is standard output.
    bool outputGiven = false;
    std::string output;
    int jobs = 0;  // -j; 0 when not given (the profile's Option/jobs, else the machine's threads)
    std::vector<std::string> operands;
};

enum class CommandAction { convert, help, version, usageError };

struct ParsedCommand {
    CommandAction action = CommandAction::convert;
    CommandOptions options;
    std::string problem;  // for usageError: what is wrong, in a few words
};

ParsedCommand ParseCommandLine(int argc, char** argv);

// The --help text: every option that works, and nothing else.
const char* HelpText();
