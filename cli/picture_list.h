// vexo-convert --list: the pictures a file holds, one line each, without
// converting anything: container, fork, resource type, ID and name, size in bytes,
// frame size and what the picture holds; with a report file, the same as JSON lines.
#pragma once

#include <string>
#include <vector>

#include "cli/run_report.h"
#include "convert/convert_files.h"

// Lists every input; returns the exit status (0 all listed, 1 some file held no
// picture or a part could not be read, 2 some input could not be read).
ExitStatus ListPictures(const std::vector<ConversionInput>& inputs, std::FILE* text, std::FILE* json);
