// An output that replaces its final name only once it is complete. Creating the
// final name directly would empty a good earlier file before anything new is known
// to be writable, and a failure half-way would leave a corrupt one in its place.
// So the data goes to a fresh file in the same folder (same file system, so the
// rename is atomic) and is renamed over the final name after a successful close;
// whatever ends the writing before that, the fresh file is removed.
//
// The fresh files are named ".vexo.XXXXXXXX.tmp", so that they can be told apart
// from everything else in a folder: an interrupted run's leftovers are recognised
// and removed by a later run (RemoveStaleTemporaries).
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/file.h"

class CFolderSyncs;

class CReplacingFile {
public:
    // Creates the temporary in `folder` (see CFile::CreateUniqueIn); raises
    // CFileException when it cannot, and then nothing needs removing.
    explicit CReplacingFile(const std::string& folder);
    // Not committed: the temporary is closed without raising and removed.
    ~CReplacingFile();

    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    CFile& File() { return m_file; }

    // Puts the data on the disk (fsync), gives the file the permissions of the file
    // it replaces (a new output keeps the umask's), closes, renames it over
    // finalPath and syncs the folder, or leaves that to `folderSyncs` when given.
    // Raises on failure, and the destructor still removes the temporary.
    void Commit(const std::string& finalPath, CFolderSyncs* folderSyncs = nullptr);
    // The modification time the output is to have once committed (its source's).
    void SetModifiedTime(const FileTime& modified) {
        m_modified = modified;
        m_bSetModified = true;
    }

private:
    CFile m_file;
    std::string m_strFolder;
    std::string m_strTempPath;  // empty once committed
    int m_nSlot = -1;           // its entry in the interrupt cleanup table, -1 when none
    FileTime m_modified;
    bool m_bSetModified = false;
};

// The folders a run has renamed outputs into, synced once each when the run ends
// (SyncAll, or the destructor) rather than after every rename. Every output's data
// is on the disk before its rename, so a crash still never leaves an empty or partial
// file under a final name; waiting only means a crash may forget some of the run's
// renames (the earlier file, or none, stays under the name, and a later run removes
// the temporary). A folder sync costs about a millisecond, as much as converting a
// small picture. Outputs made durable in groups (CFile::SyncGroup not 0) also have
// their folders synced while the run goes on: one sync of the folders renamed into
// goes out with the sync threads' next group, and the next one once it has ended,
// so a crash forgets only the renames since the last of these began, and the run
// never waits for one. Used from one thread.
class CFolderSyncs {
public:
    CFolderSyncs();
    ~CFolderSyncs();
    CFolderSyncs(const CFolderSyncs&) = delete;
    CFolderSyncs& operator=(const CFolderSyncs&) = delete;

    // After the rename of an output into `folder`, made durable with sync group
    // `group` (0: synced on its own).
    void Add(const std::string& folder, uint64_t group = 0);
    // Waits for the folder sync under way, if any, and syncs every folder renamed into
    // since it began.
    void SyncAll();

private:
    void StartPending();

    std::set<std::string> m_folders;  // renamed into since the sync under way began
    std::unique_ptr<CStartedFolderSyncs> m_started;  // the sync under way, if any
};

// The first and last part of every temporary name.
constexpr const char* kTemporaryPrefix = ".vexo.";
// Temporaries at once that a signal's cleanup removes; one more is written, but
// left behind by a signal.
constexpr int kMaxCleanedTemporaries = 256;
constexpr const char* kTemporarySuffix = ".tmp";

// SIGINT, SIGTERM and SIGHUP remove the temporaries being written and end the
// process with 128 + the signal's number (130, 143, 129). For programs that have
// no other use for these signals; call once at start.
void InstallInterruptCleanup();

// Removes from `folder` the regular files of ours (owned by this user, named
// .vexo.*.tmp) that were last changed more than `olderThanSeconds` ago: what a run
// killed beyond cleaning up (SIGKILL, a crash, a power cut) left behind. Younger
// ones may be another run's work in progress and are kept. Returns how many went.
int RemoveStaleTemporaries(const std::string& folder, long olderThanSeconds = 24 * 60 * 60);
