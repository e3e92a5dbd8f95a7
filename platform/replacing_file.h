// An output that replaces its final name only once it is complete. Creating the
// final name directly would empty a good earlier file before anything new is known
// to be writable, and a failure half-way would leave a corrupt one in its place.
// So the data goes to a fresh file in the same folder (same file system, so the
// rename is atomic) and is renamed over the final name after a successful close;
// whatever ends the writing before that, the fresh file is removed.
#pragma once

#include <string>

#include "platform/file.h"

class CReplacingFile {
public:
    // Creates the temporary in `folder` (see CFile::CreateUniqueIn); raises
    // CFileException when it cannot, and then nothing needs removing.
    CReplacingFile(const std::string& folder, const std::string& stem);
    // Not committed: the temporary is closed without raising and removed.
    ~CReplacingFile();

    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    CFile& File() { return m_file; }

    // Closes (writing what is pending; raises on failure), then renames the file over
    // finalPath. After a failure the destructor still removes the temporary.
    void Commit(const std::string& finalPath);

private:
    CFile m_file;
    std::string m_strTempPath;  // empty once committed
};
