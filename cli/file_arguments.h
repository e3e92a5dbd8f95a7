// The FILE operands of the command-line converter: a folder stands for the files
// in it whose names end in ".pct" or ".pic" in any letter case, in name order (not
// recursive); anything else is taken as a file path as given.
#pragma once

#include <string>
#include <vector>

struct FileArgumentError {
    std::string path;
    int osError = 0;  // errno of the failed folder read
};

// False (with the error filled in) when a folder operand cannot be read.
bool ExpandFileArguments(const std::vector<std::string>& operands, std::vector<std::string>& files,
                         FileArgumentError& error);
