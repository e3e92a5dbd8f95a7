// Folder creation and file identity for the conversion's destination: standard
// library and POSIX only.
#pragma once

#include <cstdint>
#include <string>

// Creates `path` and any missing parents (mode 0777 less umask); an existing folder
// is fine. Raises CFileException with the cause of the first step that fails (a
// part that exists but is not a folder is badPath).
void CreateFolders(const std::string& path);

// Which file a name leads to: equal identities are one file, whatever the names
// (a folder that ignores letter case gives "X.bmp" and "x.bmp" one identity).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator<(const FileIdentity& o) const { return device != o.device ? device < o.device : inode < o.inode; }
    bool operator==(const FileIdentity&) const = default;
};

// False when nothing (not even a dangling link) exists under the name.
bool GetFileIdentity(const std::string& path, FileIdentity& identity);

// A file's identity with the time its inode last changed (a rename changes it), to
// the nanosecond: a freed inode number that the file system hands to a new file
// keeps its number but not its time.
struct FileStamp {
    FileIdentity identity;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// False when nothing (not even a dangling link) exists under the name.
bool GetFileStamp(const std::string& path, FileStamp& stamp);
