// The FILE operands of the command-line converter and the names of a file list.
// A folder stands for the files in it whose names end in ".pct", ".pict" or ".pic"
// in any letter case, in name order (byte order, whatever the locale); with recursion its
// sub-folders follow, each in name order, and their files keep their folder below
// the destination. Anything else is taken as a file path exactly as given.
#pragma once

#include <string>
#include <vector>

#include "convert/convert_files.h"

struct FileArgumentError {
    std::string path;
    int osError = 0;  // errno of the failed folder read
};

struct ExpandedFiles {
    std::vector<ConversionInput> inputs;
    std::vector<FileArgumentError> errors;  // folders that could not be read, passed over
};

// Hidden names (beginning with a dot) are left out of folders, as a shell pattern
// would leave them; a recursive walk does not follow links to folders, so it
// cannot go round in a circle.
ExpandedFiles ExpandFileArguments(const std::vector<std::string>& operands, bool recursive);

// The names in a file list ("-" for standard input), separated by line feeds or,
// with nulSeparated, by NUL bytes; empty names are passed over. False with
// osError set when the list cannot be read.
bool ReadFileList(const std::string& path, bool nulSeparated, std::vector<std::string>& names, int& osError);
