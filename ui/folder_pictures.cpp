#include "ui/folder_pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>

#include "convert/mac_pictures.h"
#include "ui/natural_order.h"

namespace {

// What a verdict on a file depends on: the file itself and, for a plain file, the
// AppleDouble files that may lie beside it.
struct FileStamp {
    bool present = false;
    int64_t size = 0;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return FileStamp{};
    return FileStamp{true, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                     static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<uint64_t>(st.st_ino)};
}

using Stamps = std::array<FileStamp, 3>;

Stamps StampsOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return Stamps{StampOf(path), StampOf(folder + "._" + name), StampOf(folder + ".AppleDouble/" + name)};
}

struct Verdict {
    Stamps stamps;
    bool taken = false;
};

// Bounded: a long session browsing many folders keeps at most this many answers.
constexpr int kMaxVerdicts = 200000;

QMutex& VerdictLock() {
    static QMutex lock;
    return lock;
}
QHash<QString, Verdict>& Verdicts() {
    static QHash<QString, Verdict> verdicts;
    return verdicts;
}

}  // namespace

bool IsFolderPicture(const QString& path) {
    const std::string local = QFile::encodeName(path).toStdString();
    // Decided by the name alone, as the walk decides them: nothing to keep.
    const FolderEntryByName byName = FolderWalkByName(local);
    if (byName != FolderEntryByName::kLookInside) return byName == FolderEntryByName::kTaken;
    const Stamps stamps = StampsOf(local);
    {
        const QMutexLocker locker(&VerdictLock());
        const auto known = Verdicts().constFind(path);
        if (known != Verdicts().constEnd() && known->stamps == stamps) return known->taken;
    }
    // Looked at outside the lock: a container may be read whole.
    const bool taken = stamps[0].present && FolderWalkTakesEntry(local);
    const QMutexLocker locker(&VerdictLock());
    if (Verdicts().size() >= kMaxVerdicts) Verdicts().clear();
    Verdicts().insert(path, Verdict{stamps, taken});
    return taken;
}

QStringList FolderPictures(const QString& folder) {
    QStringList names;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        if (IsFolderPicture(entry.absoluteFilePath())) names << entry.fileName();
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names) paths << dir.filePath(name);
    return paths;
}

namespace {

// The place of `current` in `pictures`; a picture that is no longer there (or was
// opened under a name the folder walk does not take) is placed where its name would sort.
int PlaceOf(const QStringList& pictures, const QString& current, bool& found) {
    const QString name = QFileInfo(current).fileName();
    for (int i = 0; i < pictures.size(); ++i) {
        const int order = NaturalCompare(QFileInfo(pictures[i]).fileName(), name);
        if (order == 0) {
            found = true;
            return i;
        }
        if (order > 0) {
            found = false;
            return i;
        }
    }
    found = false;
    return static_cast<int>(pictures.size());
}

}  // namespace

QString StepInFolder(const QString& current, int step) {
    if (current.isEmpty() || step == 0) return QString();
    const QStringList pictures = FolderPictures(QFileInfo(current).absolutePath());
    bool found = false;
    const int at = PlaceOf(pictures, current, found);
    // From a name that is not in the list, "next" is the first after where it would be.
    const int target = step > 0 ? (found ? at + step : at + step - 1) : at + step;
    if (target < 0 || target >= pictures.size()) return QString();
    return pictures[target];
}

QString FolderPositionText(const QString& current) {
    if (current.isEmpty()) return QString();
    const QStringList pictures = FolderPictures(QFileInfo(current).absolutePath());
    bool found = false;
    const int at = PlaceOf(pictures, current, found);
    if (!found) return QString();
    return QStringLiteral("%1 / %2").arg(at + 1).arg(pictures.size());
}
