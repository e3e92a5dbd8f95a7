// Plain-language reasons for the codes a picture or a file can be refused with:
// the scanner's "File Invalid N" codes and the file errors' "FileExeption = ..."
// causes. The one table of them, for every front end that shows a refusal (the
// conversion dialog's log, the viewer's window, the command line).
#pragma once

#include <string>

// The reason for a scanner code (11 to 18), e.g. "not a PICT picture" for 12;
// empty for a code that has none.
std::string ScanCodeReason(int code);

// The reason for a file error's cause (CFileException::Cause), e.g. "the disk is
// full"; a general one for causes without their own.
std::string FileCauseReason(int cause);

// A message of a run with its reason beside the code: "File Invalid 12" becomes
// "File Invalid 12: not a PICT picture", "FileExeption = diskFull" becomes
// "FileExeption = diskFull: the disk is full" (a detail in brackets after the
// cause stays after the reason). Any other text is returned as it is.
std::string ExplainMessage(const std::string& message);
