#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file.h"

namespace {

[[noreturn]] void Raise(int err, const std::string& path) {
    throw CFileException(CFileException::CauseFromErrno(err), err, path);
}

}  // namespace

void CreateFolders(const std::string& path) {
    if (path.empty()) return;
    // Every prefix ending before a '/', then the whole path; "a//b" and a trailing
    // '/' give empty steps, which are passed over.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && part.back() != '/') {
            if (::mkdir(part.c_str(), 0777) != 0) {
                const int err = errno;
                struct stat st{};
                if (err != EEXIST) Raise(err, part);
                if (::stat(part.c_str(), &st) != 0) Raise(errno, part);
                if (!S_ISDIR(st.st_mode)) Raise(ENOTDIR, part);
            }
        }
        if (end == std::string::npos) break;
    }
}

bool GetFileIdentity(const std::string& path, FileIdentity& identity) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return false;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool GetFileStamp(const std::string& path, FileStamp& stamp) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return false;
    stamp.identity.device = static_cast<uint64_t>(st.st_dev);
    stamp.identity.inode = static_cast<uint64_t>(st.st_ino);
    stamp.changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
    stamp.changedNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return true;
}
