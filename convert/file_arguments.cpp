#include "convert/file_arguments.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "convert/mac_pictures.h"
#include "convert/output_naming.h"

namespace {

struct FolderEntries {
    std::vector<std::string> files;    // PICT names and Mac files of pictures, regular files (links followed)
    std::vector<std::string> folders;  // sub-folders that are not links
};

// False with errno's value in osError when the folder cannot be read.
bool ListFolder(const std::string& prefix, FolderEntries& entries, int& osError) {
    DIR* dir = ::opendir(prefix.c_str());
    if (dir == nullptr) {
        osError = errno;
        return false;
    }
    osError = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            osError = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat st{};
        const std::string path = prefix + name;
        // Beside PICT names, the Mac files that hold pictures (by their container or
        // the AppleDouble beside them); AppleDouble files are hidden names.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (IsPictFileName(name) || FolderWalkTakes(path))) {
            entries.files.push_back(name);
        } else if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            entries.folders.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(entries.files.begin(), entries.files.end());
    std::sort(entries.folders.begin(), entries.folders.end());
    return osError == 0;
}

void ExpandFolder(const std::string& prefix, const std::string& relative, bool recursive, ExpandedFiles& out) {
    FolderEntries entries;
    int osError = 0;
    if (!ListFolder(prefix, entries, osError)) {
        out.errors.push_back(FileArgumentError{prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix,
                                               osError});
        return;
    }
    for (const std::string& name : entries.files) out.inputs.push_back(ConversionInput{prefix + name, relative});
    if (!recursive) return;
    for (const std::string& name : entries.folders) {
        ExpandFolder(prefix + name + '/', relative + name + '/', true, out);
    }
}

}  // namespace

ExpandedFiles ExpandFileArguments(const std::vector<std::string>& operands, bool recursive) {
    ExpandedFiles out;
    for (const std::string& operand : operands) {
        struct stat st{};
        if (::stat(operand.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            // Not a folder: handed to the walk as it is, so that a missing file is the
            // file error the conversion reports for it.
            out.inputs.push_back(ConversionInput{operand, std::string()});
            continue;
        }
        ExpandFolder(operand.back() == '/' ? operand : operand + '/', std::string(), recursive, out);
    }
    return out;
}

bool ReadFileList(const std::string& path, bool nulSeparated, std::vector<std::string>& names, int& osError) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        osError = errno;
        return false;
    }
    const char separator = nulSeparated ? '\0' : '\n';
    std::string name;
    char buffer[65536];
    osError = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            osError = errno;
            break;
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != separator) {
                name += buffer[i];
            } else if (!name.empty()) {
                names.push_back(std::move(name));
                name.clear();
            }
        }
    }
    if (!name.empty()) names.push_back(std::move(name));
    if (!standardInput) ::close(fd);
    return osError == 0;
}
