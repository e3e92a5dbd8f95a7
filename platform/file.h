// The file object every reader and writer of the system uses: open for reading,
// create for writing, read, length, seek, write, close. Every failure raises
// CFileException with a cause numbered as the conversion's messages expect.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/result_codes.h"

class CFileException : public std::exception {
public:
    // The causes (base/result_codes.h) under the names the conversion's messages use:
    // CFileException::diskFull and the like.
    using Cause = FileCause;
    static constexpr Cause none = Cause::none;
    static constexpr Cause genericException = Cause::genericException;
    static constexpr Cause fileNotFound = Cause::fileNotFound;
    static constexpr Cause badPath = Cause::badPath;
    static constexpr Cause accessDenied = Cause::accessDenied;
    static constexpr Cause hardIO = Cause::hardIO;
    static constexpr Cause diskFull = Cause::diskFull;

    CFileException(Cause cause, int osError, std::string fileName, std::string detail = std::string());

    // ENOENT, ENOTDIR/ENAMETOOLONG, EACCES/EPERM/EROFS, EIO, ENOSPC/EDQUOT; the rest generic.
    // EISDIR (a folder given as a file) is accessDenied.
    static Cause CauseFromErrno(int err);

    const char* what() const noexcept override { return m_strWhat.c_str(); }

    Cause m_cause;
    int m_lOsError;  // errno of the failing call, 0 when none
    std::string m_strFileName;
    // What the cause alone does not tell, for the user ("not a regular file: a FIFO");
    // empty for the ordinary failures, which the cause describes well enough.
    std::string m_strDetail;

private:
    std::string m_strWhat;
};

struct StartedSync;

// A file time: seconds since 1970 UTC and nanoseconds.
struct FileTime {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
};

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,  // create, or empty an existing file
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1 };

    CFile() = default;
    // Opens at once; raises CFileException on failure. A file opened for reading must
    // be a regular file: a FIFO, device or socket is refused (accessDenied, with a
    // detail naming its kind) without blocking, as is a folder (EISDIR).
    CFile(const std::string& path, unsigned flags);
    // An open file is closed; pending data is written but a failure cannot be
    // raised from here, so writers call Close() themselves and treat the
    // destructor as the abort path.
    ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    void Open(const std::string& path, unsigned flags);

    // Creates a new, empty file with a unique name in `folder` (mode 0666 less umask),
    // open for writing. Used to write an output beside its final name and rename it
    // into place only once complete.
    void CreateUniqueIn(const std::string& folder, const std::string& stem);

    // Returns the number of bytes read: fewer than asked only at the end of the file.
    // A read of many megabytes is shared out in pieces among the work threads (copying
    // from the system's cache and taking the buffer's pages costs a millisecond a few
    // megabytes): the same bytes, the position left after them.
    uint32_t Read(void* buffer, uint32_t count);
    // Counts bytes still pending in the write buffer.
    uint64_t GetLength();
    // Flushes pending writes first. Returns the new position.
    uint64_t Seek(int64_t offset, SeekPosition from);
    void Write(const void* buffer, uint32_t count);
    // Writes what is pending, then cuts the file to `length` bytes (ftruncate); the
    // position is left as it was. Raises on failure.
    void SetLength(uint64_t length);
    // Writes all of data[0, count) at `offset` (pwrite), leaving the position and the
    // pending bytes alone. Safe from several threads at once for ranges that do not
    // overlap, while no other member is called; returns 0 or the errno that stopped it,
    // for a caller on a work thread to raise later on its own thread.
    int WriteAt(const void* data, size_t count, uint64_t offset);
    // Asks the system to start putting [offset, offset + count) on the disk without
    // waiting for it (Linux's sync_file_range), so that a later Sync has less left to
    // wait for. Advice only: no effect where the system has no such call. Safe beside
    // WriteAt.
    void StartWriteback(uint64_t offset, uint64_t count);
    // Raises the CFileException of an errno that WriteAt returned.
    [[noreturn]] void RaiseWriteError(int err) const { Throw(err); }
    // One byte, for writers that produce their output a byte at a time.
    void WriteByte(uint8_t value) {
        if (m_nPending >= m_nBufferCapacity) FlushBuffer();  // also raises for a file not open for writing
        m_buffer[m_nPending++] = value;
    }
    // Writes what is pending and asks the system to put the file's data on the disk
    // (fsync); raises on failure. An output renamed into place after this never
    // shows up empty or partial under its final name after a crash. A file already
    // synced and not written since is not synced again (an output put on the disk on
    // a work thread is committed later without a second fsync).
    void Sync();
    // Writes what is pending and hands the fsync to the sync threads, returning at
    // once; the next Sync waits for it and raises its failure as its own. Meanwhile the
    // caller goes on with other work (the next file). The files handed over while the
    // group of syncs under way runs go out together as the next group, all at once, and
    // each is done when its whole group is. Close, Abort and the destructor wait for it
    // too, so the descriptor is never closed under the call.
    void StartSync();
    // The group whose syncs made the file durable (1, 2, ... in the order the groups
    // ran), or 0 when its last Sync was made on its own.
    uint64_t SyncGroup() const { return m_nSyncGroup; }
    // The permission bits of the open file (fchmod); raises on failure.
    void SetPermissions(unsigned mode);
    // The open file's modification time (fstat): false when it cannot be had.
    bool GetModifiedTime(FileTime& modified) const;
    // Sets the modification time (futimens; the access time is left alone) once
    // everything pending is written, since a later write would set it again. Raises
    // on failure.
    void SetModifiedTime(const FileTime& modified);
    // Writes what is pending and closes; raises on any failure of either.
    void Close();
    // Closes without raising, dropping pending data: for error paths.
    void Abort();

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFilePath() const { return m_strFileName; }

    static void Rename(const std::string& from, const std::string& to);
    static void Remove(const std::string& path);
    // Closes `descriptor` on a sync thread, now or soon, and before the process ends:
    // for one that holds the last reference to a file replaced by a rename, whose
    // freeing waits for the device on some file systems (blocks discarded as they are
    // freed). Nothing of the file's data or of the rename depends on when it happens.
    static void CloseLater(int descriptor);
    // Asks the system to put a folder's entries (a rename into it) on the disk. Best
    // effort: a file system that cannot do it is no reason to call an output failed.
    static void SyncFolder(const std::string& folder);
    // Tells the system that the cached data of the regular file at `path` will not be
    // read again (posix_fadvise DONTNEED), for a file about to be replaced: its pages
    // are then let go here, on a thread with time to spare, rather than inside the
    // rename that replaces it. Advice only; nothing happens when it cannot be opened.
    static void ForgetCachedData(const std::string& path);

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    void FlushBuffer();
    // Ends the fsync StartSync handed out, if any: waits for it when begun; when not,
    // syncs here if syncIfNotBegun, else only takes it back. Its errno, or 0.
    int EndStartedSync(bool syncIfNotBegun);
    [[noreturn]] void Throw(int err) const;

    int m_fd = -1;
    std::string m_strFileName;
    size_t m_nPending = 0;
    // Bytes or length changed on the disk since the last Sync (WriteAt sets it from work threads).
    std::atomic<bool> m_bChangedSinceSync{false};
    size_t m_nBufferCapacity = 0;       // kBufferSize while open for writing, else 0
    unsigned char* m_buffer = nullptr;  // allocated on first open for writing
    std::shared_ptr<StartedSync> m_pStartedSync;  // the fsync under way on a sync thread
    uint64_t m_nSyncGroup = 0;
};

// Syncs of folders (a rename into each) handed to the sync threads, to go out with
// their next group; the destructor waits for them. Best effort, as SyncFolder: a
// folder that cannot be opened or synced is let be.
class CStartedFolderSyncs {
public:
    explicit CStartedFolderSyncs(const std::vector<std::string>& folders);
    ~CStartedFolderSyncs();
    CStartedFolderSyncs(const CStartedFolderSyncs&) = delete;
    CStartedFolderSyncs& operator=(const CStartedFolderSyncs&) = delete;

    // Whether every one has ended; never waits.
    bool Ended();

private:
    std::vector<std::shared_ptr<StartedSync>> m_requests;
};

// What a path names, without opening it: reading a FIFO, a device or a socket could
// block or act on hardware, so callers look before they open.
enum class PathKind { missing, regular, folder, special, unknown };
// kind of `path` (symbolic links followed); osError: errno when it could not be
// looked at (missing, or unknown).
PathKind KindOfPath(const std::string& path, int* osError = nullptr);
// "not a regular file: a FIFO" and the like, for a path of kind special; empty otherwise.
std::string DescribeSpecialFile(const std::string& path);
