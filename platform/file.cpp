#include "platform/file.h"

#include "base/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// One fsync handed to the sync threads by CFile::StartSync.
struct StartedSync {
    explicit StartedSync(int descriptor) : fd(descriptor) {}
    const int fd;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;  // under lock
    int error = 0;      // errno of a failed fsync, under lock
    uint64_t group = 0;  // the group it was made durable with (1, 2, ...), under lock
};

namespace {

constexpr mode_t kNewFileMode = 0666;  // the process umask takes away the rest

std::string DescribeFailure(CFileException::Cause cause, int osError, const std::string& fileName, const std::string& detail) {
    std::string text = "file error " + std::to_string(UserNumber(cause));
    if (!detail.empty()) {
        text += " (" + detail + ")";
    } else if (osError != 0) {
        text += " (" + std::string(std::strerror(osError)) + ")";
    }
    if (!fileName.empty()) text += ": " + fileName;
    return text;
}

// Writes all of `count` bytes by `writeFrom(done)` (one system call for the bytes
// from `done` on), resuming after short writes and signals. Returns 0, or the errno
// that stopped it with `written` telling how far it got.
template <class WriteFrom>
int WriteAllBy(size_t count, size_t& written, WriteFrom writeFrom) {
    written = 0;
    while (written < count) {
        const ssize_t n = writeFrom(written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A zero-byte write for a non-zero request makes no progress; looping on it would hang.
        if (n == 0) return EIO;
        written += static_cast<size_t>(n);
    }
    return 0;
}

int WriteAll(int fd, const unsigned char* data, size_t count, size_t& written) {
    return WriteAllBy(count, written, [&](size_t done) { return ::write(fd, data + done, count - done); });
}

// fsync of one descriptor: 0, or the errno of its failure. A file system that cannot
// sync (some pseudo file systems) has nothing to lose.
int SyncDescriptor(int fd) {
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EINVAL && errno != EROFS) return errno;
    return 0;
}

// Threads that only wait for the disk. An fsync costs the caller a journal commit
// and a cache flush of the device, a millisecond or so of waiting with the processor
// idle; handed to these threads, it runs while the caller converts the next file, and
// the fsyncs of several outputs under way at once share their commits. They take no
// processor time to speak of, so they are not counted among the work threads.
class CSyncThreads {
public:
    ~CSyncThreads() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

    // Outputs are made durable in groups: a request waits until the group under way
    // (if any) has ended, then goes out with every other request that came meanwhile,
    // their fsyncs all at once on these threads, and is done when the whole group is.
    // One group after another keeps the disk busy with as many files as were ready
    // while the last group's syncs ran, so a slow disk makes groups larger rather than
    // the run slower, and the outputs of a group are renamed after the group is
    // durable (the folder synced once after them).
    void Submit(std::shared_ptr<StartedSync> request) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_waiting.push_back(std::move(request));
        if (m_groupLeft == 0) StartGroup(guard);
    }
    void SubmitClose(int fd) {
        std::unique_lock<std::mutex> guard(m_lock);
        Queue(guard, Task{nullptr, fd});
    }

    // Takes back a request no thread has begun; false when one has (or it is done).
    bool Withdraw(const std::shared_ptr<StartedSync>& request) {
        std::unique_lock<std::mutex> guard(m_lock);
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (*it == request) {
                m_waiting.erase(it);
                return true;
            }
        }
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (it->sync == request) {
                m_queue.erase(it);
                for (auto member = m_group.begin(); member != m_group.end(); ++member) {
                    if (*member == request) {
                        m_group.erase(member);
                        break;
                    }
                }
                if (--m_groupLeft == 0) EndGroup(guard);
                return true;
            }
        }
        return false;
    }

    // Whether a waiter may leave its request to these threads: false when not one
    // thread could be made, and then it syncs the file itself.
    bool HaveThreads() {
        std::lock_guard<std::mutex> guard(m_lock);
        return !m_threads.empty();
    }

private:
    // An fsync to make, or a descriptor to close.
    struct Task {
        std::shared_ptr<StartedSync> sync;
        int closeFd;
    };

    // Fsyncs, and closes of replaced outputs (freeing one can wait for the device),
    // under way at once: a virtual disk still shares its time among thirty of them
    // better than among eight.
    static constexpr size_t kThreads = 32;

    // Every waiting request becomes the group under way, its fsyncs queued together.
    void StartGroup(std::unique_lock<std::mutex>& guard) {
        if (m_waiting.empty()) return;
        ++m_groupNumber;
        m_group.swap(m_waiting);
        m_waiting.clear();
        m_groupLeft = m_group.size();
        for (const std::shared_ptr<StartedSync>& request : m_group) {
            std::lock_guard<std::mutex> member(request->lock);
            request->group = m_groupNumber;
        }
        const std::vector<std::shared_ptr<StartedSync>> members = m_group;
        for (const std::shared_ptr<StartedSync>& request : members) {
            // Queue may run a close at once, but never a sync: each stays queued for a
            // thread or for its waiter (who then withdraws it).
            Queue(guard, Task{request, -1});
        }
    }

    // The group's last fsync has returned: every member is done, and the requests that
    // came meanwhile are the next group.
    void EndGroup(std::unique_lock<std::mutex>& guard) {
        std::vector<std::shared_ptr<StartedSync>> members;
        members.swap(m_group);
        for (const std::shared_ptr<StartedSync>& request : members) {
            {
                std::lock_guard<std::mutex> member(request->lock);
                request->done = true;
            }
            request->ended.notify_all();
        }
        StartGroup(guard);
    }

    void Queue(std::unique_lock<std::mutex>& guard, Task task) {
        m_queue.push_back(std::move(task));
        // A group's fsyncs are queued together: a thread more for each one that no
        // idle thread will take.
        if (m_queue.size() > m_idle && m_threads.size() < kThreads) {
            // The signals the interrupt cleanup handles are left to the threads that
            // create temporaries: a new thread inherits the mask in force here.
            sigset_t all, previous;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, &previous);
            try {
                m_threads.emplace_back([this] { Loop(); });
            } catch (...) {
                // No thread to be had: the ones there are (or the waiter) do the work.
            }
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            if (m_threads.empty()) {
                // Not one thread: a sync is made by its waiter, a close here and now.
                if (m_queue.back().sync) return;
                const int fd = m_queue.back().closeFd;
                m_queue.pop_back();
                guard.unlock();
                ::close(fd);
                guard.lock();
                return;
            }
        }
        m_wake.notify_one();
    }

    void Loop() {
        std::unique_lock<std::mutex> wait(m_lock);
        for (;;) {
            ++m_idle;
            m_wake.wait(wait, [&] { return m_stopping || !m_queue.empty(); });
            --m_idle;
            if (m_queue.empty()) return;
            Task task = std::move(m_queue.front());
            m_queue.pop_front();
            wait.unlock();
            if (task.sync) {
                const int error = SyncDescriptor(task.sync->fd);
                {
                    std::lock_guard<std::mutex> guard(task.sync->lock);
                    task.sync->error = error;
                }
                wait.lock();
                if (--m_groupLeft == 0) EndGroup(wait);
                continue;
            }
            ::close(task.closeFd);
            wait.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
    std::vector<std::shared_ptr<StartedSync>> m_waiting;  // for the next group
    std::vector<std::shared_ptr<StartedSync>> m_group;    // the group under way
    size_t m_groupLeft = 0;  // its fsyncs not yet returned (or withdrawn)
    uint64_t m_groupNumber = 0;
};

CSyncThreads& SyncThreads() {
    static CSyncThreads threads;
    return threads;
}

// 64 fresh bits for a temporary's name: a process-wide sequence through a mixing
// function, seeded once from the system's randomness and the process id. Making a
// std::random_device for every name cost more than the rest of the name's making (a
// processor instruction that a virtual machine traps, or a read of the kernel's pool).
uint64_t NextNameBits() {
    static const uint64_t seed = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device() ^ (static_cast<uint64_t>(::getpid()) << 20);
    }();
    static std::atomic<uint64_t> counter{0};
    uint64_t z = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1, std::memory_order_relaxed) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

const char* SpecialKindName(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file or folder";
}

std::string SpecialFileDetail(mode_t mode) { return std::string("not a regular file: ") + SpecialKindName(mode); }

}  // namespace

PathKind KindOfPath(const std::string& path, int* osError) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (osError != nullptr) *osError = errno;
        return errno == ENOENT || errno == ENOTDIR ? PathKind::missing : PathKind::unknown;
    }
    if (osError != nullptr) *osError = 0;
    if (S_ISREG(st.st_mode)) return PathKind::regular;
    if (S_ISDIR(st.st_mode)) return PathKind::folder;
    return PathKind::special;
}

std::string DescribeSpecialFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return std::string();
    return SpecialFileDetail(st.st_mode);
}

CFileException::CFileException(Cause cause, int osError, std::string fileName, std::string detail)
    : m_cause(cause),
      m_lOsError(osError),
      m_strFileName(std::move(fileName)),
      m_strDetail(std::move(detail)),
      m_strWhat(DescribeFailure(cause, osError, m_strFileName, m_strDetail)) {}

CFileException::Cause CFileException::CauseFromErrno(int err) {
    switch (err) {
        case 0:
            return none;
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return badPath;
        case EACCES:
        case EPERM:
        case EROFS:
        // A folder opened as a file: the path exists and names something, but not
        // something that can be opened this way, so it is refused access rather than
        // not found or malformed. This is also the cause the framework's own platform
        // reports for it.
        case EISDIR:
            return accessDenied;
        case EIO:
            return hardIO;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return diskFull;
        default:
            return genericException;
    }
}

CFile::CFile(const std::string& path, unsigned flags) { Open(path, flags); }

CFile::~CFile() {
    // Nothing is told of its result here: a sync not yet begun is only taken back.
    (void)EndStartedSync(false);
    if (m_fd >= 0) {
        // Best effort only: a destructor cannot raise. Writers that care call Close().
        if (m_nPending > 0) {
            size_t written = 0;
            (void)WriteAll(m_fd, m_buffer, m_nPending, written);
        }
        ::close(m_fd);
    }
    delete[] m_buffer;
}

void CFile::Open(const std::string& path, unsigned flags) {
    // Reopening would otherwise drop pending data silently; Close raises its failure.
    if (m_fd >= 0) Close();
    m_strFileName = path;

    const bool forWriting = (flags & modeWrite) != 0;
    constexpr unsigned kKnownFlags = modeWrite | modeCreate | typeBinary;
    if ((flags & ~kKnownFlags) != 0 || ((flags & modeCreate) != 0 && !forWriting)) Throw(EINVAL);

    int oflags = O_CLOEXEC | O_NOCTTY | (forWriting ? O_WRONLY : O_RDONLY);
    if (flags & modeCreate) oflags |= O_CREAT | O_TRUNC;

    // Opening a FIFO for reading waits for a writer, and opening a device may act on
    // it, so what is not a regular file is refused before it is opened. The file can
    // still be swapped between the look and the open: O_NONBLOCK keeps that open from
    // waiting, and the check on the open descriptor below refuses it all the same.
    struct stat st;
    if (!forWriting) {
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            throw CFileException(CFileException::accessDenied, 0, path, SpecialFileDetail(st.st_mode));
        }
        oflags |= O_NONBLOCK;
    }

    int fd;
    do {
        fd = ::open(path.c_str(), oflags, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Throw(errno);

    // Linux opens a folder for reading without complaint; only its reads fail. Refuse
    // it here so that a folder given as a file fails where the caller expects it to.
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        Throw(err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        Throw(EISDIR);
    }
    if (!forWriting) {
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            throw CFileException(CFileException::accessDenied, 0, path, SpecialFileDetail(st.st_mode));
        }
        // Reads of a regular file never wait anyway; the flag is dropped so that
        // nothing later sees EAGAIN.
        const int statusFlags = ::fcntl(fd, F_GETFL);
        if (statusFlags >= 0) (void)::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
    }
    m_fd = fd;
    if (forWriting) {
        if (m_buffer == nullptr) m_buffer = new unsigned char[kBufferSize];
        m_nBufferCapacity = kBufferSize;
        m_bChangedSinceSync = true;  // opening may have created or emptied it
    } else {
        m_nBufferCapacity = 0;
    }
    m_nPending = 0;
}

void CFile::CreateUniqueIn(const std::string& folder, const std::string& stem) {
    if (m_fd >= 0) Close();
    std::string prefix = folder.empty() ? std::string() : folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    prefix += stem;

    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr uint64_t kLetterCount = sizeof(kLetters) - 1;

    // O_EXCL makes the name ours alone; a clash with an existing file just draws another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + '.';
        uint64_t bits = NextNameBits();
        for (int i = 0; i < 8; ++i, bits /= kLetterCount) candidate += kLetters[bits % kLetterCount];
        candidate += ".tmp";
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR) continue;
            m_strFileName = candidate;
            Throw(errno);
        }
        m_fd = fd;
        m_strFileName = candidate;
        if (m_buffer == nullptr) m_buffer = new unsigned char[kBufferSize];
        m_nBufferCapacity = kBufferSize;
        m_nPending = 0;
        m_bChangedSinceSync = true;
        return;
    }
    m_strFileName = prefix;
    Throw(EEXIST);
}

namespace {

// Reads `count` bytes by `readFrom(done)` (one system call for the bytes from `done`
// on), resuming after short reads and signals, until all are in or the file ends: the
// bytes read, or -1 with `err` set.
template <class ReadFrom>
int64_t ReadAllBy(size_t count, int& err, ReadFrom readFrom) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = readFrom(done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return -1;
        }
        if (n == 0) break;  // end of file
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t ReadAt(int fd, unsigned char* out, size_t count, uint64_t offset, int& err) {
    return ReadAllBy(count, err, [&](size_t done) {
        return ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    });
}

// Reads of this many bytes and more are shared out, in pieces of at least half of it.
constexpr uint32_t kSharedReadFrom = 2u << 20;
constexpr uint32_t kSharedReadPiece = 1u << 20;

}  // namespace

uint32_t CFile::Read(void* buffer, uint32_t count) {
    if (m_fd < 0) Throw(EBADF);
    auto* out = static_cast<unsigned char*>(buffer);
    CThreadPool& pool = WorkThreads();
    if (count >= kSharedReadFrom && pool.Limit() > 1) {
        const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
        if (position < 0) Throw(errno);
        const uint32_t pieces = std::min<uint32_t>(static_cast<uint32_t>(pool.Limit()), count / kSharedReadPiece);
        const uint32_t piece = (count + pieces - 1) / pieces;
        std::vector<int64_t> got(pieces, 0);
        std::vector<int> errors(pieces, 0);
        pool.ParallelFor(static_cast<int>(pieces), [&](int k) {
            const uint32_t begin = static_cast<uint32_t>(k) * piece;
            const uint32_t size = std::min(piece, count - begin);
            got[static_cast<size_t>(k)] = ReadAt(m_fd, out + begin, size, static_cast<uint64_t>(position) + begin,
                                                 errors[static_cast<size_t>(k)]);
        });
        // The bytes read are those up to the first piece the file's end cut short (or a
        // failure stopped), as one read after another would have found them.
        uint32_t done = 0;
        for (uint32_t k = 0; k < pieces; ++k) {
            if (got[k] < 0) Throw(errors[k]);
            done += static_cast<uint32_t>(got[k]);
            if (got[k] < static_cast<int64_t>(std::min(piece, count - k * piece))) break;
        }
        if (::lseek(m_fd, position + static_cast<off_t>(done), SEEK_SET) < 0) Throw(errno);
        return done;
    }
    int err = 0;
    const int64_t done = ReadAllBy(count, err, [&](size_t from) { return ::read(m_fd, out + from, count - from); });
    if (done < 0) Throw(err);
    return static_cast<uint32_t>(done);
}

uint64_t CFile::GetLength() {
    if (m_fd < 0) Throw(EBADF);
    struct stat st;
    if (::fstat(m_fd, &st) != 0) Throw(errno);
    uint64_t length = static_cast<uint64_t>(st.st_size);
    if (m_nPending > 0) {
        // Pending bytes go at the current position; they may extend the file.
        off_t position = ::lseek(m_fd, 0, SEEK_CUR);
        if (position < 0) Throw(errno);
        length = std::max<uint64_t>(length, static_cast<uint64_t>(position) + m_nPending);
    }
    return length;
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from) {
    if (m_fd < 0) Throw(EBADF);
    int whence;
    switch (from) {
        case begin:
            whence = SEEK_SET;
            break;
        case current:
            whence = SEEK_CUR;
            break;
        default:
            Throw(EINVAL);
    }
    if (m_nPending > 0) FlushBuffer();
    off_t position = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (position < 0) Throw(errno);
    return static_cast<uint64_t>(position);
}

void CFile::SetLength(uint64_t length) {
    if (m_fd < 0) Throw(EBADF);
    if (m_nPending > 0) FlushBuffer();
    m_bChangedSinceSync = true;
    if (length > static_cast<uint64_t>(INT64_MAX) || ::ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
        Throw(length > static_cast<uint64_t>(INT64_MAX) ? EINVAL : errno);
    }
}

void CFile::Write(const void* buffer, uint32_t count) {
    if (m_fd < 0 || m_nBufferCapacity == 0) Throw(EBADF);
    if (count == 0) return;
    const auto* data = static_cast<const unsigned char*>(buffer);
    if (count <= m_nBufferCapacity - m_nPending) {
        std::memcpy(m_buffer + m_nPending, data, count);
        m_nPending += count;
        return;
    }
    if (m_nPending > 0) FlushBuffer();
    if (count >= m_nBufferCapacity) {
        // Copying a block at least as large as the buffer would only add a copy.
        size_t written = 0;
        m_bChangedSinceSync = true;
        int err = WriteAll(m_fd, data, count, written);
        if (err != 0) Throw(err);
        return;
    }
    std::memcpy(m_buffer, data, count);
    m_nPending = count;
}

int CFile::WriteAt(const void* data, size_t count, uint64_t offset) {
    if (m_fd < 0 || m_nBufferCapacity == 0) return EBADF;
    if (offset > static_cast<uint64_t>(INT64_MAX) - count) return EINVAL;
    m_bChangedSinceSync = true;
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t written = 0;
    return WriteAllBy(count, written, [&](size_t done) {
        return ::pwrite(m_fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    });
}

void CFile::StartWriteback(uint64_t offset, uint64_t count) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (m_fd < 0 || count == 0 || offset > static_cast<uint64_t>(INT64_MAX) - count) return;
    (void)::sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)count;
#endif
}

void CFile::FlushBuffer() {
    if (m_fd < 0 || m_nBufferCapacity == 0) Throw(EBADF);
    if (m_nPending == 0) return;
    m_bChangedSinceSync = true;
    size_t written = 0;
    int err = WriteAll(m_fd, m_buffer, m_nPending, written);
    if (err != 0) {
        // Keep what did not reach the file so it is neither lost silently nor written
        // twice: a later Close tries it again and raises again if it still fails.
        std::memmove(m_buffer, m_buffer + written, m_nPending - written);
        m_nPending -= written;
        Throw(err);
    }
    m_nPending = 0;
}

void CFile::Sync() {
    if (m_fd < 0) Throw(EBADF);
    if (m_nPending > 0) FlushBuffer();
    const int started = EndStartedSync(true);
    if (started != 0) {
        m_bChangedSinceSync = true;
        Throw(started);
    }
    if (!m_bChangedSinceSync) return;
    m_nSyncGroup = 0;
    const int err = SyncDescriptor(m_fd);
    if (err != 0) Throw(err);
    m_bChangedSinceSync = false;
}

void CFile::StartSync() {
    if (m_fd < 0) Throw(EBADF);
    if (m_nPending > 0) FlushBuffer();
    if (m_pStartedSync || !m_bChangedSinceSync) return;
    // What reaches the file from here on is written after the fsync began; it sets the
    // flag again, and the next Sync syncs once more.
    m_bChangedSinceSync = false;
    m_pStartedSync = std::make_shared<StartedSync>(m_fd);
    SyncThreads().Submit(m_pStartedSync);
}

int CFile::EndStartedSync(bool syncIfNotBegun) {
    if (!m_pStartedSync) return 0;
    const std::shared_ptr<StartedSync> request = std::move(m_pStartedSync);
    m_pStartedSync.reset();
    // A file to be kept waits for its group (taking it back would sync it alone, one
    // fsync after another, which is what the groups are there to avoid), unless not
    // one sync thread could be made: then it is synced here. One thrown away is taken
    // back when no thread has begun its fsync.
    CSyncThreads& threads = SyncThreads();
    if ((!syncIfNotBegun || !threads.HaveThreads()) && threads.Withdraw(request)) {
        m_nSyncGroup = 0;
        return syncIfNotBegun ? SyncDescriptor(request->fd) : 0;
    }
    // Begun: its thread uses the descriptor, which must not be closed (and perhaps
    // reused for another file) before it ends.
    std::unique_lock<std::mutex> wait(request->lock);
    request->ended.wait(wait, [&] { return request->done; });
    m_nSyncGroup = request->group;
    return request->error;
}

void CFile::SetPermissions(unsigned mode) {
    if (m_fd < 0) Throw(EBADF);
    if (::fchmod(m_fd, static_cast<mode_t>(mode)) != 0) Throw(errno);
}

bool CFile::GetModifiedTime(FileTime& modified) const {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return false;
    modified = FileTime{static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
    return true;
}

void CFile::SetModifiedTime(const FileTime& modified) {
    if (m_fd < 0) Throw(EBADF);
    if (m_nPending > 0) FlushBuffer();
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(modified.seconds);
    times[1].tv_nsec = static_cast<long>(modified.nanoseconds);
    if (::futimens(m_fd, times) != 0) Throw(errno);
}

void CFile::Close() {
    if (m_fd < 0) return;
    // A failed fsync handed out by StartSync is a failure of the writing, as one here
    // would be.
    int firstError = EndStartedSync(true);
    if (m_nPending > 0) {
        size_t written = 0;
        const int err = WriteAll(m_fd, m_buffer, m_nPending, written);
        if (firstError == 0) firstError = err;
    }
    // close() releases the descriptor even when it reports an error (EINTR included on
    // Linux), so it is never retried; its error is the delayed failure of a write.
    if (::close(m_fd) != 0 && firstError == 0) firstError = errno;
    m_fd = -1;
    m_nPending = 0;
    m_nBufferCapacity = 0;
    if (firstError != 0) Throw(firstError);
}

void CFile::Abort() {
    // The file is being thrown away: a sync not yet begun is only taken back.
    (void)EndStartedSync(false);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_nPending = 0;
    m_nBufferCapacity = 0;
}

void CFile::Rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        int err = errno;
        throw CFileException(CFileException::CauseFromErrno(err), err, from);
    }
}

void CFile::Remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        int err = errno;
        throw CFileException(CFileException::CauseFromErrno(err), err, path);
    }
}

void CFile::CloseLater(int descriptor) {
    if (descriptor < 0) return;
    try {
        SyncThreads().SubmitClose(descriptor);
    } catch (const std::bad_alloc&) {
        ::close(descriptor);
    }
}

void CFile::SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)SyncDescriptor(fd);
    ::close(fd);
}

CStartedFolderSyncs::CStartedFolderSyncs(const std::vector<std::string>& folders) {
    m_requests.reserve(folders.size());
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        try {
            auto request = std::make_shared<StartedSync>(fd);
            SyncThreads().Submit(request);
            m_requests.push_back(std::move(request));
        } catch (const std::bad_alloc&) {
            (void)SyncDescriptor(fd);
            ::close(fd);
        }
    }
}

CStartedFolderSyncs::~CStartedFolderSyncs() {
    CSyncThreads& threads = SyncThreads();
    for (const std::shared_ptr<StartedSync>& request : m_requests) {
        // Not one sync thread to be had: made here.
        if (!threads.HaveThreads() && threads.Withdraw(request)) {
            (void)SyncDescriptor(request->fd);
        } else {
            std::unique_lock<std::mutex> wait(request->lock);
            request->ended.wait(wait, [&] { return request->done; });
        }
        ::close(request->fd);
    }
}

bool CStartedFolderSyncs::Ended() {
    for (const std::shared_ptr<StartedSync>& request : m_requests) {
        std::lock_guard<std::mutex> guard(request->lock);
        if (!request->done) return false;
    }
    return true;
}

void CFile::ForgetCachedData(const std::string& path) {
    // Not followed, and never anything but a regular file: opening a FIFO could block.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void CFile::Throw(int err) const {
    throw CFileException(CFileException::CauseFromErrno(err), err, m_strFileName);
}
