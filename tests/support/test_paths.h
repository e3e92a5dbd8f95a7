// Paths the tests share: a temporary folder that removes itself, the corpus of
// real PICT files (VEXO_CORPUS, else the shared corpus beside the checkout), the
// built programs.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();   // a new folder under $TMPDIR (or /tmp)
    ~TempDir();  // removes it and everything in it
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The corpus folder, or "" when it is not there (tests then skip with a message).
std::string CorpusDir();
std::string CorpusFile(const std::string& name);  // "" when absent

std::string BinDir();  // where vexo and vexo-convert are built

std::vector<uint8_t> ReadFileBytes(const std::string& path);
// The lines of a text file (a trace, a log), without their line feeds.
std::vector<std::string> ReadFileLines(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
// The names in a folder (without "." and ".."), sorted; empty when it cannot be read.
std::set<std::string> ListFolder(const std::string& folder);

// Runs a shell command, returning its exit status (-1 when it could not run).
int RunCommand(const std::string& command);
// True when the program is found on PATH.
bool HaveProgram(const std::string& name);

}  // namespace testsupport
