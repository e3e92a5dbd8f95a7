// The per-file conversion: one PICT file to a .bmp or a .jpg in the destination
// folder.
#pragma once

#include <string>

#include "convert/conversion_host.h"

// Result codes of ConvertFile. 0 and every code of 10 or more let the walk go on;
// the file-error codes 1 to 6 stop it. Scanner codes (11 to 17) are passed through.
constexpr int kConvertOk = 0;
constexpr int kConvertFileNotFound = 1;
constexpr int kConvertBadPath = 2;
constexpr int kConvertDiskFull = 3;
constexpr int kConvertHardIO = 4;
constexpr int kConvertAccessDenied = 5;
constexpr int kConvertOtherFileError = 6;

inline bool IsFileErrorResult(int result) { return result != kConvertOk && result < 10; }

// The state one run shares between the walk and the per-file conversion.
struct ConversionRun {
    explicit ConversionRun(CConversionHost& h) : host(h), options(h.GetOptions()) {}
    CConversionHost& host;
    ConversionOptions options;
    ConversionStatus status;
};

// Text shown for the "bands written back to back" outcome of a "single" JPEG output.
extern const char* const kJoinWroteMultiMessage;

// outputCount is raised for every output begun. baseName and extension as
// SplitPath gives them for inputPath; destPrefix as MakeDestinationPrefix gives it.
// Each output is written to a temporary file in the destination folder and renamed
// over its final name only once complete and closed, so a failure never leaves a
// partial output nor destroys an earlier file of that name.
int ConvertFile(ConversionRun& run, int& outputCount, const std::string& inputPath, const std::string& destPrefix,
                const std::string& baseName, const std::string& extension);

// The message and result for a CFileException cause.
const char* FileExceptionMessage(int cause);
int FileExceptionResult(int cause);
