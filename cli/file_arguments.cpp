#include "cli/file_arguments.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "convert/output_naming.h"

namespace {

bool IsPictName(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string tail = name.substr(name.size() - 4);
    return EqualsNoCase(tail, ".pct") || EqualsNoCase(tail, ".pic");
}

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool ExpandFileArguments(const std::vector<std::string>& operands, std::vector<std::string>& files,
                         FileArgumentError& error) {
    for (const std::string& operand : operands) {
        struct stat st{};
        if (::stat(operand.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            // Not a folder: handed to the walk as it is, so that a missing file is the
            // file error the conversion reports for it.
            files.push_back(operand);
            continue;
        }
        DIR* dir = ::opendir(operand.c_str());
        if (dir == nullptr) {
            error.path = operand;
            error.osError = errno;
            return false;
        }
        const std::string prefix = operand.back() == '/' ? operand : operand + '/';
        std::vector<std::string> names;
        int readError = 0;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                readError = errno;
                break;
            }
            const std::string name = entry->d_name;
            // Names beginning with a dot are hidden, as a shell pattern would leave them.
            if (name.empty() || name[0] == '.' || !IsPictName(name)) continue;
            if (IsRegularFile(prefix + name)) names.push_back(name);
        }
        ::closedir(dir);
        if (readError != 0) {
            error.path = operand;
            error.osError = readError;
            return false;
        }
        // Name order is byte order, the same whatever the locale.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) files.push_back(prefix + name);
    }
    return true;
}
