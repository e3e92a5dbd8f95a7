#include "platform/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporaries being written, where a signal handler can reach them: fixed slots
// holding the path, claimed and released through a lock-free flag (0 free, 1 being
// filled, 2 live), so the handler needs neither the heap nor a lock.
constexpr int kCleanupSlots = kMaxCleanedTemporaries;
struct CleanupSlot {
    std::atomic<int> state{0};
    char path[PATH_MAX] = {};
};
// Zero from the start (constant initialisation): no constructor runs over the
// slots at start-up, and their pages are touched only when a slot is used.
constinit CleanupSlot g_cleanup[kCleanupSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' flags");

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Temporaries created and not yet in a slot. Holding the signals off the creating
// thread is not enough once there are other threads: the signal is taken by one of
// them, whose cleanup must then wait for the slot to be filled. Once the cleanup has
// begun, no thread starts another temporary (it would come after the slots were
// read) nor puts one in place (the run is being stopped).
std::atomic<int> g_creating{0};
std::atomic<bool> g_cleaningUp{false};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the count");
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the flag");

// The process is ending on a signal: no temporary is begun nor put in place once
// the cleanup has started. The thread waits, its signals held, for the cleanup's
// _exit.
[[noreturn]] void WaitForTheCleanupsExit() {
    for (;;) ::pause();
}

int ClaimSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kCleanupSlots; ++i) {
        int expected = 0;
        if (!g_cleanup[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_cleanup[i].path, path.c_str(), path.size() + 1);
        g_cleanup[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;  // more files at once than slots: that one is not cleaned up on a signal
}

void ReleaseSlot(int slot) {
    if (slot >= 0) g_cleanup[slot].state.store(0, std::memory_order_release);
}

// Holds the cleanup signals off this thread while a temporary comes into being or
// goes away, so that a file never exists unrecorded or is recorded after its removal.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : kCleanupSignals) sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &m_previous);
    }
    ~CleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

extern "C" void RemoveTemporariesAndExit(int signalNumber) {
    // Both sides store their mark before reading the other's (sequentially
    // consistent): either the creator sees the cleanup and stops, or the cleanup sees
    // the creation and waits for its slot. A creation takes an open() and a copy of
    // the path; a file system that hangs in open() is not waited for beyond two
    // seconds. (clock_gettime and poll may be called here; sleeps may not.)
    g_cleaningUp.store(true);
    const auto milliseconds = [] {
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
    };
    const int64_t deadline = milliseconds() + 2000;
    while (g_creating.load() != 0 && milliseconds() < deadline) ::poll(nullptr, 0, 1);
    for (CleanupSlot& slot : g_cleanup) {
        if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
    }
    ::_exit(128 + signalNumber);
}

// A descriptor of what a path names (symbolic links followed, as stat does), or -1;
// closed here unless handed on.
struct ReplacedFile {
    explicit ReplacedFile(const std::string& path) : fd(::open(path.c_str(), O_PATH | O_CLOEXEC)) {}
    ~ReplacedFile() {
        if (fd >= 0) ::close(fd);
    }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    int fd;
};

bool HasTemporaryName(const char* name) {
    const size_t length = std::strlen(name);
    const size_t prefix = std::strlen(kTemporaryPrefix), suffix = std::strlen(kTemporarySuffix);
    return length > prefix + suffix && std::strncmp(name, kTemporaryPrefix, prefix) == 0 &&
           std::strcmp(name + length - suffix, kTemporarySuffix) == 0;
}

}  // namespace

CReplacingFile::CReplacingFile(const std::string& folder) : m_strFolder(folder) {
    CleanupSignalsHeld held;
    g_creating.fetch_add(1);
    if (g_cleaningUp.load()) {
        g_creating.fetch_sub(1);
        WaitForTheCleanupsExit();
    }
    try {
        // ".vexo" + ".XXXXXXXX.tmp" from CreateUniqueIn: the kTemporaryPrefix pattern.
        m_file.CreateUniqueIn(folder, ".vexo");
        m_strTempPath = m_file.GetFilePath();
        m_nSlot = ClaimSlot(m_strTempPath);
    } catch (...) {
        g_creating.fetch_sub(1);
        throw;
    }
    g_creating.fetch_sub(1);
}

CReplacingFile::~CReplacingFile() {
    if (m_strTempPath.empty()) return;
    CleanupSignalsHeld held;
    m_file.Abort();
    try {
        CFile::Remove(m_strTempPath);
    } catch (const CFileException&) {
        // Nothing more can be done; the error that ended the writing is the one reported.
    }
    ReleaseSlot(m_nSlot);
}

CFolderSyncs::CFolderSyncs() = default;

CFolderSyncs::~CFolderSyncs() { SyncAll(); }

void CFolderSyncs::Add(const std::string& folder, uint64_t group) {
    m_folders.insert(folder);
    if (group == 0) return;
    if (m_started && !m_started->Ended()) return;
    m_started.reset();
    StartPending();
}

void CFolderSyncs::StartPending() {
    std::vector<std::string> folders(m_folders.begin(), m_folders.end());
    m_folders.clear();
    try {
        m_started = std::make_unique<CStartedFolderSyncs>(folders);
    } catch (const std::bad_alloc&) {
        // Synced here instead, a little later than it could have been.
        for (const std::string& folder : folders) CFile::SyncFolder(folder);
    }
}

void CFolderSyncs::SyncAll() {
    m_started.reset();  // waits for it
    for (const std::string& folder : m_folders) CFile::SyncFolder(folder);
    m_folders.clear();
}

void CReplacingFile::Commit(const std::string& finalPath, CFolderSyncs* folderSyncs) {
    m_file.Sync();
    // The date is worth keeping but no reason to lose the output: a file system that
    // refuses it leaves the output dated now.
    if (m_bSetModified) {
        try {
            m_file.SetModifiedTime(m_modified);
        } catch (const CFileException&) {
        }
    }
    // The file being replaced is held open (O_PATH: no permission needed, nothing
    // read) across the rename, so that the rename only changes the entry; it is freed
    // when the descriptor is closed, on a sync thread, since freeing it can wait for
    // the device (a file system mounted with discard trims its blocks then).
    ReplacedFile replaced(finalPath);
    // Replacing a file must not widen who may read it: a private 0600 output stays
    // private. A new output keeps the mode the umask gave the temporary.
    struct stat st;
    if (replaced.fd >= 0 && ::fstat(replaced.fd, &st) == 0 && S_ISREG(st.st_mode)) {
        m_file.SetPermissions(st.st_mode & 0777);
    }
    m_file.Close();
    {
        CleanupSignalsHeld held;
        if (g_cleaningUp.load()) WaitForTheCleanupsExit();
        CFile::Rename(m_strTempPath, finalPath);
        m_strTempPath.clear();
        ReleaseSlot(m_nSlot);
        m_nSlot = -1;
    }
    CFile::CloseLater(replaced.fd);
    replaced.fd = -1;
    if (folderSyncs != nullptr) {
        folderSyncs->Add(m_strFolder, m_file.SyncGroup());
    } else {
        CFile::SyncFolder(m_strFolder);
    }
}

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    // One signal's cleanup is not interrupted by another's.
    for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
    for (int s : kCleanupSignals) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
}

int RemoveStaleTemporaries(const std::string& folder, long olderThanSeconds) {
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return 0;
    }
    const time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!HasTemporaryName(entry->d_name)) continue;
        struct stat st;
        // Not followed: a link of that name is not ours to judge by its target.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime <= olderThanSeconds) continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}
