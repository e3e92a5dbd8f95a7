// Plain-language reasons for the codes a picture or a file can be refused with:
// the scanner's "File Invalid N" codes and the file errors' "FileExeption = ..."
// causes. The one table of them, for every front end that shows a refusal (the
// conversion dialog's log, the viewer's window, the command line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result_codes.h"

// The reason for a scanner refusal, e.g. "not a PICT picture" for kScanNoHeaderOpcode
// (12); empty for kScanOk.
std::string ScanCodeReason(ScanResult code);

// The one table of file errors: for each cause, its name as the "FileExeption = "
// messages of a run spell it, the reason said beside that name, and the text the
// viewer's message box gives below the path (nullptr: the viewer's general text for
// an open or a save that failed). A cause not listed (none) is read as
// genericException.
struct FileCauseText {
    FileCause cause;
    const char* name;
    const char* reason;
    const char* viewerText;
};
const FileCauseText& FileCauseTextOf(FileCause cause);

// "FileExeption = diskFull" and the like: the message of a run for a file error.
std::string FileExceptionMessage(FileCause cause);

// The reason for a file error's cause, e.g. "the disk is full"; a general one for
// causes without their own.
std::string FileCauseReason(FileCause cause);

// A message of a run with its reason beside the code: "File Invalid 12" becomes
// "File Invalid 12: not a PICT picture", "FileExeption = diskFull" becomes
// "FileExeption = diskFull: the disk is full" (a detail in brackets after the
// cause stays after the reason). Any other text is returned as it is.
std::string ExplainMessage(const std::string& message);

// How much of a file's start is looked at to tell what it is: enough for every kind
// named below, and a bound on the work however many bytes a caller has in hand.
constexpr size_t kContentBytesLooked = 4096;

// What a file that is no picture is, by its first bytes (`size` of them, as many as
// were read; only the first kContentBytesLooked are looked at): "an empty file", "a
// text file", "a JPEG file", "a MacBinary file without a picture in its data fork",
// ...; empty when the bytes say nothing known.
std::string DescribeContent(const uint8_t* data, size_t size);

// The message of a picture refused with a scanner code, its reason beside the code:
// "File Invalid 12: a text file" where the content tells what the file is, else
// "File Invalid 12: not a PICT picture (no picture header at byte 10 or 522)". A
// picture refused for the pixel limit alone (`width` x `height` more than
// `maxPixels`) is no invalid file: "larger than LIMIT (W × H pixels)", LIMIT the
// host's name for its limit ("--max-pixels").
std::string RefusalMessage(ScanResult code, const uint8_t* data, size_t size, int32_t width, int32_t height,
                           int64_t maxPixels, const std::string& limitName);
