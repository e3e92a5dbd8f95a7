#include "convert/file_arguments.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "convert/mac_pictures.h"
#include "convert/convert_file.h"
#include "convert/output_naming.h"
#include "platform/file.h"

namespace {

struct FolderEntries {
    // PICT names of everything but folders and links to folders: regular files, and
    // what cannot be read (dangling links, link loops, FIFOs, devices, sockets), which
    // the conversion reports at its turn as it does the same name given by itself;
    // beside them the Mac files of pictures whatever their names.
    std::vector<std::string> files;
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
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            entries.folders.push_back(name);
        } else if (!(::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) && FolderWalkTakesEntry(path)) {
            // PICT names, and the Mac files that hold pictures (by their container or
            // the AppleDouble beside them).
            entries.files.push_back(name);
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

void ExpandFileArgument(const std::string& operand, bool recursive, ExpandedFiles& out) {
    struct stat st{};
    if (::stat(operand.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Not a folder: handed to the walk as it is, so that a missing file is the
        // file error the conversion reports for it.
        out.inputs.push_back(ConversionInput{operand, std::string()});
        return;
    }
    const size_t before = out.inputs.size();
    const std::string prefix = operand.back() == '/' ? operand : operand + '/';
    ExpandFolder(prefix, std::string(), recursive, out);
    if (recursive || out.inputs.size() != before) return;
    ExpandedFiles below;
    ExpandFolder(prefix, std::string(), true, below);
    if (!below.inputs.empty()) {
        out.foldersWithoutPictures.push_back(FolderWithoutPictures{operand, static_cast<int>(below.inputs.size())});
    }
}

ExpandedFiles ExpandFileArguments(const std::vector<std::string>& operands, bool recursive) {
    ExpandedFiles out;
    for (const std::string& operand : operands) ExpandFileArgument(operand, recursive, out);
    return out;
}

CListedFiles::CListedFiles(std::vector<ConversionInput> first, CFileListReader* list, std::string listName,
                           bool recursive)
    : m_pending(first.begin(), first.end()), m_pList(list), m_strListName(std::move(listName)),
      m_bRecursive(recursive) {}

bool CListedFiles::Next(ConversionInput& input) {
    while (m_pending.empty() && m_pList != nullptr) ReadListEntry();
    if (m_pending.empty()) return false;
    input = std::move(m_pending.front());
    m_pending.pop_front();
    return true;
}

void CListedFiles::ReadListEntry() {
    std::string name;
    switch (m_pList->Next(name)) {
        case CFileListReader::Step::name: {
            ExpandedFiles named;
            ExpandFileArgument(name, m_bRecursive, named);
            for (ConversionInput& input : named.inputs) m_pending.push_back(std::move(input));
            // A folder of the list that cannot be read is reported at its place.
            for (const FileArgumentError& error : named.errors) {
                ConversionInput refused;
                refused.path = error.path;
                refused.osError = error.osError;
                refused.refusal = FileExceptionMessage(CFileException::CauseFromErrno(error.osError));
                m_pending.push_back(std::move(refused));
            }
            return;
        }
        case CFileListReader::Step::tooLong: {
            ConversionInput refused;
            refused.path = "--files-from " + m_strListName;
            refused.osError = ENAMETOOLONG;
            refused.refusal = "name " + std::to_string(m_pList->Count()) + " of the list is " +
                              std::to_string(m_pList->TooLongBytes()) + " bytes long, more than a path may be (" +
                              std::to_string(kMaxListNameBytes) + "): passed over (it begins '" + name + "')";
            m_pending.push_back(std::move(refused));
            return;
        }
        case CFileListReader::Step::failed: {
            ConversionInput refused;
            refused.path = "--files-from " + m_strListName;
            refused.osError = m_pList->ReadError();
            refused.refusal = std::string("the list could not be read further: ") + std::strerror(refused.osError);
            m_pending.push_back(std::move(refused));
            m_pList = nullptr;
            return;
        }
        case CFileListReader::Step::end: m_pList = nullptr; return;
    }
}
