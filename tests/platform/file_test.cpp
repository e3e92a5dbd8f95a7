#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/thread_pool.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

constexpr unsigned kCreateWrite = CFile::modeCreate | CFile::modeWrite | CFile::typeBinary;
constexpr unsigned kReadBinary = CFile::modeRead | CFile::typeBinary;

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131u + i / 251u) & 0xFF);
    return bytes;
}

// Runs `action` and returns the exception it raised; fails the test when it raises none.
template <typename Action>
CFileException Raised(Action action) {
    try {
        action();
    } catch (const CFileException& e) {
        return e;
    }
    ADD_FAILURE() << "no CFileException raised";
    return CFileException(CFileException::none, 0, "");
}

TEST(FileCause, ErrnoMapsToTheFrameworkNumbering) {
    struct Case {
        int err;
        int cause;
    } cases[] = {
        {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EACCES, 5},   {EPERM, 5},  {EROFS, 5},
        {EISDIR, 5},  {EIO, 10},    {ENOSPC, 13},      {EDQUOT, 13},  {EBADF, 1},  {EINVAL, 1},
        {EEXIST, 1},  {EXDEV, 1},   {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserNumber(CFileException::CauseFromErrno(c.err)), c.cause) << std::strerror(c.err);
    }
}

TEST(FileOpen, FailuresCarryCauseErrnoAndName) {
    TempDir dir;
    WriteFileBytes(dir.File("plain"), {1, 2, 3});
    ::mkdir(dir.File("folder").c_str(), 0777);
    struct Case {
        const char* what;
        std::string path;
        unsigned flags;
        FileCause cause;
        int err;
    } cases[] = {
        {"missing file", dir.File("missing.pct"), kReadBinary, CFileException::fileNotFound, ENOENT},
        {"missing folder on create", dir.File("nowhere/out.bmp"), kCreateWrite, CFileException::fileNotFound, ENOENT},
        {"file used as a folder", dir.File("plain/x.pct"), kReadBinary, CFileException::badPath, ENOTDIR},
        {"name too long", dir.File(std::string(300, 'n')), kReadBinary, CFileException::badPath, ENAMETOOLONG},
        {"folder opened for reading", dir.File("folder"), kReadBinary, CFileException::accessDenied, EISDIR},
        {"folder created as a file", dir.File("folder"), kCreateWrite, CFileException::accessDenied, EISDIR},
    };
    for (const Case& c : cases) {
        CFile file;
        CFileException e = Raised([&] { file.Open(c.path, c.flags); });
        EXPECT_EQ(e.m_cause, c.cause) << c.what;
        EXPECT_EQ(e.m_lOsError, c.err) << c.what;
        EXPECT_EQ(e.m_strFileName, c.path) << c.what;
        EXPECT_FALSE(file.IsOpen()) << c.what;
    }
}

TEST(FileOpen, UnreadableFileIsAccessDeniedWherePermissionsApply) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not deny (the read-only mount covers accessDenied)";
    TempDir dir;
    WriteFileBytes(dir.File("locked"), {1});
    ::chmod(dir.File("locked").c_str(), 0);
    CFileException e = Raised([&] { CFile file(dir.File("locked"), kReadBinary); });
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    EXPECT_EQ(e.m_lOsError, EACCES);
}

TEST(FileReadWrite, ManyBytesWrittenOneByOneLandInOrder) {
    TempDir dir;
    const std::vector<uint8_t> expected = Pattern(1024 * 1024 + 17);
    CFile out(dir.File("bytes.bin"), kCreateWrite);
    for (uint8_t b : expected) out.WriteByte(b);
    EXPECT_EQ(out.GetLength(), expected.size());
    out.Close();
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(ReadFileBytes(dir.File("bytes.bin")), expected);
}

// Cutting a file back, pending bytes included, and writing on from a seek: what a
// writer that abandons part of its output does.
TEST(FileReadWrite, SetLengthCutsPendingAndWrittenBytes) {
    TempDir dir;
    const std::vector<uint8_t> bytes = Pattern(200000);
    CFile out(dir.File("cut.bin"), kCreateWrite);
    out.Write(bytes.data(), 150000);
    out.Write(bytes.data() + 150000, 50000);  // some of it still pending
    out.SetLength(70000);
    EXPECT_EQ(out.GetLength(), 70000u);
    out.Seek(70000, CFile::begin);
    out.WriteByte(0xAB);
    out.Close();
    std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + 70000);
    expected.push_back(0xAB);
    EXPECT_EQ(ReadFileBytes(dir.File("cut.bin")), expected);
}

TEST(FileReadWrite, MixedWriteSizesKeepTheirOrder) {
    TempDir dir;
    const std::vector<uint8_t> expected = Pattern(400 * 1024);
    // Small writes, one that overflows the buffer, one larger than it, single bytes between.
    const size_t pieces[] = {1, 100, 65535, 3, 70000, 65536, 7, 200000};
    CFile out(dir.File("mixed.bin"), kCreateWrite);
    size_t at = 0;
    for (size_t piece : pieces) {
        out.Write(expected.data() + at, static_cast<uint32_t>(piece));
        at += piece;
        out.WriteByte(expected[at++]);
    }
    out.Write(expected.data() + at, static_cast<uint32_t>(expected.size() - at));
    out.Close();
    EXPECT_EQ(ReadFileBytes(dir.File("mixed.bin")), expected);
}

// Reads of megabytes, shared out among the work threads (or not, with one): the very
// bytes, from wherever the position is, cut at the end of the file, the position
// left after them.
TEST(FileReadWrite, LargeReadsOnSeveralThreadsGiveTheBytesInOrder) {
    TempDir dir;
    const std::vector<uint8_t> bytes = Pattern((5 << 20) + 17);
    WriteFileBytes(dir.File("in.bin"), bytes);
    const int saved = WorkThreads().Limit();
    struct Case {
        uint64_t from;
        uint32_t count;
        uint32_t expected;
    } const cases[] = {
        {0, (5u << 20) + 17, (5u << 20) + 17},   // the whole file in one read
        {100, 3u << 20, 3u << 20},               // from inside, not to the end
        {(1u << 20) + 3, 6u << 20, (4u << 20) + 14},  // past the end: cut there
        {(5u << 20) + 17, 4u << 20, 0},          // at the end
    };
    for (int threads : {1, 3, 8}) {
        WorkThreads().SetLimit(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(threads) + " threads, from " + std::to_string(c.from));
            CFile in(dir.File("in.bin"), kReadBinary);
            in.Seek(static_cast<int64_t>(c.from), CFile::begin);
            std::vector<uint8_t> got(c.count + 1, 0xEE);
            ASSERT_EQ(in.Read(got.data(), c.count), c.expected);
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + c.expected, bytes.begin() + static_cast<long>(c.from)));
            EXPECT_EQ(got[c.expected], 0xEE) << "nothing stored past what was read";
            uint8_t next = 0;
            const bool more = c.from + c.expected < bytes.size();
            EXPECT_EQ(in.Read(&next, 1), more ? 1u : 0u) << "the position is after the bytes read";
            if (more) {
                EXPECT_EQ(next, bytes[c.from + c.expected]);
            }
        }
    }
    WorkThreads().SetLimit(saved);
}

TEST(FileReadWrite, ReadReturnsTheCountReadAndStopsAtTheEnd) {
    TempDir dir;
    const std::vector<uint8_t> bytes = Pattern(1000);
    WriteFileBytes(dir.File("in.bin"), bytes);
    CFile in(dir.File("in.bin"), kReadBinary);
    EXPECT_EQ(in.GetLength(), 1000u);
    std::vector<uint8_t> got(1500, 0xEE);
    EXPECT_EQ(in.Read(got.data(), 600), 600u);
    EXPECT_EQ(in.Read(got.data() + 600, 900), 400u);
    EXPECT_EQ(in.Read(got.data() + 1000, 10), 0u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin()));
    EXPECT_EQ(got[1000], 0xEE);  // nothing stored past what was read

    EXPECT_EQ(in.Seek(10, CFile::begin), 10u);
    EXPECT_EQ(in.Seek(5, CFile::current), 15u);
    uint8_t one = 0;
    EXPECT_EQ(in.Read(&one, 1), 1u);
    EXPECT_EQ(one, bytes[15]);
    EXPECT_EQ(in.Seek(-6, CFile::current), 10u);
    EXPECT_EQ(Raised([&] { in.Seek(-11, CFile::current); }).m_lOsError, EINVAL);
    in.Close();
}

TEST(FileReadWrite, CreateEmptiesAnExistingFile) {
    TempDir dir;
    WriteFileBytes(dir.File("old.bmp"), Pattern(5000));
    CFile out(dir.File("old.bmp"), kCreateWrite);
    EXPECT_EQ(out.GetLength(), 0u);
    out.Write("ab", 2);
    out.Close();
    EXPECT_EQ(ReadFileBytes(dir.File("old.bmp")), (std::vector<uint8_t>{'a', 'b'}));
}

TEST(FileReadWrite, SeekFlushesAndLengthCountsPendingBytes) {
    TempDir dir;
    CFile out(dir.File("patched.bin"), kCreateWrite);
    out.Write("0123456789", 10);
    EXPECT_EQ(out.GetLength(), 10u);
    EXPECT_EQ(out.Seek(2, CFile::begin), 2u);
    out.Write("ab", 2);
    EXPECT_EQ(out.GetLength(), 10u);  // overwriting inside the file does not grow it
    EXPECT_EQ(out.Seek(3, CFile::current), 7u);
    out.WriteByte('Z');
    EXPECT_EQ(out.Seek(0, CFile::current), 8u);
    out.Close();
    const std::string expected = "01ab456Z89";
    EXPECT_EQ(ReadFileBytes(dir.File("patched.bin")), std::vector<uint8_t>(expected.begin(), expected.end()));
}

TEST(FileReadWrite, WrongDirectionAndClosedFileRaise) {
    TempDir dir;
    WriteFileBytes(dir.File("in.bin"), {1, 2, 3});
    CFile in(dir.File("in.bin"), kReadBinary);
    EXPECT_EQ(Raised([&] { in.WriteByte(7); }).m_lOsError, EBADF);
    EXPECT_EQ(Raised([&] { in.Write("x", 1); }).m_lOsError, EBADF);
    in.Close();

    CFile out(dir.File("out.bin"), kCreateWrite);
    uint8_t b;
    EXPECT_EQ(Raised([&] { out.Read(&b, 1); }).m_lOsError, EBADF);
    out.Close();
    out.Close();  // closing twice is harmless

    CFile never;
    EXPECT_EQ(Raised([&] { never.GetLength(); }).m_cause, CFileException::genericException);
    EXPECT_EQ(Raised([&] { never.WriteByte(1); }).m_lOsError, EBADF);
}

// Ranges written at their offsets from several threads, in no order, beside writeback
// requests, make the file they add up to; pending bytes and the position stay as they
// were. A file not open for writing gives EBADF back rather than raising.
TEST(FileReadWrite, WritesAtOffsetsFromSeveralThreadsMakeTheWholeFile) {
    TempDir dir;
    const std::vector<uint8_t> whole = Pattern(300001);
    CFile out(dir.File("out.bin"), kCreateWrite);
    out.Write("head", 4);  // pending until the end
    const size_t pieces = 7, step = whole.size() / pieces + 1;
    std::vector<int> errors(pieces, -1);
    std::vector<std::thread> threads;
    for (size_t k = pieces; k-- > 0;) {
        threads.emplace_back([&, k] {
            const size_t begin = k * step, end = std::min(whole.size(), begin + step);
            errors[k] = out.WriteAt(whole.data() + begin, end - begin, begin);
            out.StartWriteback(begin, end - begin);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(errors, std::vector<int>(pieces, 0));
    EXPECT_EQ(out.GetLength(), whole.size());
    out.Sync();
    out.Close();
    std::vector<uint8_t> expected = whole;
    std::memcpy(expected.data(), "head", 4);  // written at position 0 by the close, over the range there
    EXPECT_EQ(ReadFileBytes(dir.File("out.bin")), expected);

    WriteFileBytes(dir.File("in.bin"), {1, 2, 3});
    CFile in(dir.File("in.bin"), kReadBinary);
    EXPECT_EQ(in.WriteAt("x", 1, 0), EBADF);
    EXPECT_EQ(ReadFileBytes(dir.File("in.bin")), (std::vector<uint8_t>{1, 2, 3}));
}

// The pages of `path` in the system's cache, counted with mincore over a mapping that
// touches none of them; -1 when that cannot be told.
long CachedPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    struct stat st;
    long pages = -1;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        const size_t size = static_cast<size_t>(st.st_size), page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            std::vector<unsigned char> resident((size + page - 1) / page);
            if (::mincore(map, size, resident.data()) == 0) {
                pages = static_cast<long>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }));
            }
            ::munmap(map, size);
        }
    }
    ::close(fd);
    return pages;
}

// A file about to be replaced gives its cached pages back; a missing path, a FIFO (not
// opened for long enough to block) and a folder are left alone without complaint.
TEST(FileNames, ForgetCachedDataLetsAFilesPagesGo) {
    TempDir dir;
    const std::string path = dir.File("old.bmp");
    {
        CFile out(path, kCreateWrite);
        const std::vector<uint8_t> bytes = Pattern(4 << 20);
        out.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        out.Sync();  // clean pages: the only kind the advice can let go
        out.Close();
    }
    const long before = CachedPages(path);
    struct statfs fs;
    if (before <= 0 || (::statfs(path.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC)) {
        GTEST_SKIP() << "the file's pages are not in a cache they can leave (" << before << " cached)";
    }
    CFile::ForgetCachedData(path);
    EXPECT_LT(CachedPages(path), before / 4) << "of " << before;
    EXPECT_EQ(ReadFileBytes(path), Pattern(4 << 20)) << "only the cache changes";

    CFile::ForgetCachedData(dir.File("missing.bmp"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0666), 0);
    CFile::ForgetCachedData(dir.File("fifo"));
    CFile::ForgetCachedData(dir.path());
}

TEST(FileReadWrite, AbortDropsPendingDataAndTheDestructorWritesIt) {
    TempDir dir;
    {
        CFile out(dir.File("aborted.bin"), kCreateWrite);
        out.Write("pending", 7);
        out.Abort();
        EXPECT_FALSE(out.IsOpen());
    }
    EXPECT_TRUE(ReadFileBytes(dir.File("aborted.bin")).empty());
    {
        CFile out(dir.File("dropped.bin"), kCreateWrite);
        out.Write("kept", 4);
    }
    EXPECT_EQ(ReadFileBytes(dir.File("dropped.bin")), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

// A sync handed to the sync threads writes the pending bytes before it returns; what
// is written after it still reaches the file, whichever way the file is ended.
TEST(FileSync, AStartedSyncWritesWhatIsPendingAndLaterBytesStillLand) {
    TempDir dir;
    const std::vector<uint8_t> first = Pattern(100 * 1024 + 3), later = Pattern(5000);
    std::vector<uint8_t> both = first;
    both.insert(both.end(), later.begin(), later.end());
    struct Case {
        const char* name;
        std::function<void(CFile&)> end;
        const std::vector<uint8_t>& expected;
    } const cases[] = {
        {"sync then close", [](CFile& f) { f.Sync(); f.Close(); }, both},
        {"close", [](CFile& f) { f.Close(); }, both},
        {"destructor", [](CFile&) {}, both},
        {"abort", [](CFile& f) { f.Abort(); }, first},  // the later bytes were still in the buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".bin");
        {
            CFile out(path, kCreateWrite);
            out.Write(first.data(), 64);  // buffered
            out.Write(first.data() + 64, static_cast<uint32_t>(first.size() - 64));
            out.StartSync();
            EXPECT_EQ(ReadFileBytes(path), first);
            out.Write(later.data(), static_cast<uint32_t>(later.size()));
            c.end(out);
        }
        EXPECT_EQ(ReadFileBytes(path), c.expected);
    }
}

// More files started at once than there are sync threads, then synced in the other
// order: each Sync waits for its own, made with a group of the files started while
// the group before ran, the groups in the order the files were started. A file
// synced without being started is synced on its own (group 0).
TEST(FileSync, ManyStartedSyncsAreEachWaitedFor) {
    TempDir dir;
    std::vector<std::unique_ptr<CFile>> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back(std::make_unique<CFile>(dir.File("f" + std::to_string(i)), kCreateWrite));
        const std::vector<uint8_t> bytes = Pattern(static_cast<size_t>(1000 + 977 * i));
        files.back()->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        files.back()->StartSync();
    }
    std::vector<uint64_t> groups(40, 0);
    for (int i = 39; i >= 0; --i) {
        files[static_cast<size_t>(i)]->Sync();
        groups[static_cast<size_t>(i)] = files[static_cast<size_t>(i)]->SyncGroup();
        files[static_cast<size_t>(i)]->Close();
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(ReadFileBytes(dir.File("f" + std::to_string(i))), Pattern(static_cast<size_t>(1000 + 977 * i))) << i;
        EXPECT_GE(groups[static_cast<size_t>(i)], 1u) << i;
        if (i > 0) {
            EXPECT_GE(groups[static_cast<size_t>(i)], groups[static_cast<size_t>(i - 1)]) << i;
        }
    }
    CFile alone(dir.File("alone"), kCreateWrite);
    alone.Write("x", 1);
    alone.Sync();
    EXPECT_EQ(alone.SyncGroup(), 0u);
}

TEST(FileNames, CreateUniqueInMakesDistinctFilesWithTheUsualMode) {
    TempDir dir;
    mode_t old = ::umask(022);
    CFile a, b;
    a.CreateUniqueIn(dir.path(), "out");
    b.CreateUniqueIn(dir.path() + "/", "out");
    ::umask(old);
    EXPECT_NE(a.GetFilePath(), b.GetFilePath());
    EXPECT_EQ(a.GetFilePath().rfind(dir.path() + "/out", 0), 0u) << a.GetFilePath();
    struct stat st;
    ASSERT_EQ(::stat(a.GetFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    a.Write("done", 4);
    a.Close();
    b.Abort();

    CFile::Rename(a.GetFilePath(), dir.File("final.jpg"));
    EXPECT_EQ(ReadFileBytes(dir.File("final.jpg")), (std::vector<uint8_t>{'d', 'o', 'n', 'e'}));
    EXPECT_FALSE(testsupport::FileExists(a.GetFilePath()));
    CFile::Remove(b.GetFilePath());
    EXPECT_FALSE(testsupport::FileExists(b.GetFilePath()));

    CFile c;
    CFileException e = Raised([&] { c.CreateUniqueIn(dir.File("missing"), "out"); });
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(Raised([&] { CFile::Remove(dir.File("gone")); }).m_cause, CFileException::fileNotFound);
    EXPECT_EQ(Raised([&] { CFile::Rename(dir.File("gone"), dir.File("x")); }).m_strFileName, dir.File("gone"));
}

// Names drawn one after another in one folder: each new, of eight letters or digits,
// and spread over the letters (not one name counted up from the last).
TEST(FileNames, ManyUniqueNamesInARowAreDistinctAndSpread) {
    TempDir dir;
    static const std::regex shape(R"(^out\.[a-z0-9]{8}\.tmp$)");
    std::set<std::string> names;
    std::vector<std::set<char>> lettersAt(8);
    for (int i = 0; i < 300; ++i) {
        CFile file;
        file.CreateUniqueIn(dir.path(), "out");
        const std::string name = file.GetFilePath().substr(dir.path().size() + 1);
        EXPECT_TRUE(std::regex_match(name, shape)) << name;
        names.insert(name);
        for (size_t k = 0; k < 8 && 4 + k < name.size(); ++k) lettersAt[k].insert(name[4 + k]);
        file.Close();
    }
    EXPECT_EQ(names.size(), 300u);
    EXPECT_EQ(testsupport::ListFolder(dir.path()), names);
    for (size_t k = 0; k < 8; ++k) EXPECT_GE(lettersAt[k].size(), 20u) << "position " << k;
}

// A small tmpfs mounted in a temporary folder, unmounted again at the end. Mounting
// needs privilege; without it the tests that need one are skipped with the reason.
class MountedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_mountPoint = m_dir.File("mnt");
        ASSERT_EQ(::mkdir(m_mountPoint.c_str(), 0777), 0);
        if (::mount("tmpfs", m_mountPoint.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs at " << m_mountPoint << ": " << std::strerror(errno)
                         << " (needs root or CAP_SYS_ADMIN)";
        }
        m_mounted = true;
    }
    void TearDown() override {
        if (m_mounted) ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
    std::string Inside(const std::string& name) const { return m_mountPoint + "/" + name; }

    void RemountReadOnly() {
        ASSERT_EQ(::mount(nullptr, m_mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0)
            << std::strerror(errno);
    }
    // Fills the file system to the last byte with a file of its own.
    void Fill() {
        int fd = ::open(Inside("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'f');
        for (;;) {
            ssize_t n = ::write(fd, block.data(), block.size());
            if (n < 0) {
                ASSERT_EQ(errno, ENOSPC);
                break;
            }
            if (static_cast<size_t>(n) < block.size()) continue;  // the last partial block; the next write fails
        }
        ::close(fd);
    }

    TempDir m_dir;
    std::string m_mountPoint;
    bool m_mounted = false;
};

TEST_F(MountedFolder, ReadOnlyDestinationIsAccessDenied) {
    WriteFileBytes(Inside("existing.bmp"), {1, 2, 3});
    RemountReadOnly();
    struct Case {
        const char* what;
        std::function<void()> action;
    };
    CFile file;
    const Case cases[] = {
        {"create new", [&] { file.Open(Inside("new.bmp"), kCreateWrite); }},
        {"create over existing", [&] { file.Open(Inside("existing.bmp"), kCreateWrite); }},
        {"unique name", [&] { file.CreateUniqueIn(m_mountPoint, "out"); }},
        {"remove", [&] { CFile::Remove(Inside("existing.bmp")); }},
        {"rename", [&] { CFile::Rename(Inside("existing.bmp"), Inside("renamed.bmp")); }},
    };
    for (const Case& c : cases) {
        CFileException e = Raised(c.action);
        EXPECT_EQ(e.m_cause, CFileException::accessDenied) << c.what;
        EXPECT_EQ(e.m_lOsError, EROFS) << c.what;
    }
    // Reading is still allowed, and the existing file was left as it was.
    CFile in(Inside("existing.bmp"), kReadBinary);
    EXPECT_EQ(in.GetLength(), 3u);
}

TEST_F(MountedFolder, LargeWriteOnAFullFileSystemIsDiskFull) {
    const std::vector<uint8_t> big = Pattern(1024 * 1024);
    CFile out(Inside("big.bin"), kCreateWrite);
    CFileException e = Raised([&] { out.Write(big.data(), static_cast<uint32_t>(big.size())); });
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.m_lOsError, ENOSPC);
    EXPECT_EQ(e.m_strFileName, Inside("big.bin"));
    out.Abort();
}

TEST_F(MountedFolder, WriteAtOnAFullFileSystemGivesNoSpaceBack) {
    const std::vector<uint8_t> big = Pattern(1024 * 1024);
    CFile out(Inside("big.bin"), kCreateWrite);
    EXPECT_EQ(out.WriteAt(big.data(), big.size(), 4096), ENOSPC);
    const CFileException e = Raised([&] { out.RaiseWriteError(ENOSPC); });
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.m_strFileName, Inside("big.bin"));
    out.Abort();
}

TEST_F(MountedFolder, ByteWritesOnAFullFileSystemFailAtTheFlush) {
    CFile out(Inside("bytes.bin"), kCreateWrite);
    size_t written = 0;
    CFileException e = Raised([&] {
        for (; written < 1024 * 1024; ++written) out.WriteByte(static_cast<uint8_t>(written));
    });
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    // Bytes are held back and go out a buffer at a time, so the failure comes at a
    // buffer boundary, beyond the 64 KiB the file system holds.
    EXPECT_GE(written, 64u * 1024);
    EXPECT_EQ(written % (64 * 1024), 0u);
    // What could not be written is still pending, so Close raises again rather than report success.
    EXPECT_EQ(Raised([&] { out.Close(); }).m_cause, CFileException::diskFull);
    EXPECT_FALSE(out.IsOpen());
}

TEST_F(MountedFolder, FlushFailureOnCloseIsRaisedAndTheFileIsClosed) {
    Fill();
    CFile out(Inside("late.bin"), kCreateWrite);
    // Buffered: nothing reaches the full file system yet, so nothing can fail yet.
    for (int i = 0; i < 1000; ++i) out.WriteByte(static_cast<uint8_t>(i));
    out.Write("tail", 4);
    EXPECT_EQ(out.GetLength(), 1004u);
    CFileException e = Raised([&] { out.Close(); });
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.m_lOsError, ENOSPC);
    EXPECT_EQ(e.m_strFileName, Inside("late.bin"));
    EXPECT_FALSE(out.IsOpen());
    out.Close();  // already closed: nothing more to raise
}

TEST_F(MountedFolder, FlushFailureWhenASyncIsStartedIsRaisedAtOnceAndAgainOnClose) {
    Fill();
    CFile out(Inside("started.bin"), kCreateWrite);
    for (int i = 0; i < 1000; ++i) out.WriteByte(static_cast<uint8_t>(i));
    CFileException e = Raised([&] { out.StartSync(); });
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.m_strFileName, Inside("started.bin"));
    EXPECT_EQ(Raised([&] { out.Close(); }).m_cause, CFileException::diskFull);
    EXPECT_FALSE(out.IsOpen());
}

TEST_F(MountedFolder, FlushFailureOnSeekIsRaised) {
    Fill();
    CFile out(Inside("seek.bin"), kCreateWrite);
    out.Write("header", 6);
    CFileException e = Raised([&] { out.Seek(0, CFile::begin); });
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_TRUE(out.IsOpen());
    out.Abort();
}

}  // namespace

namespace {

// Opening for reading what is not a regular file is refused at once: a FIFO would
// wait for a writer for ever, a device may act on its hardware. The alarm is the
// test's own time limit: a blocking open kills the test instead of hanging it.
TEST(FileOpen, SpecialFilesAreRefusedWithoutBlocking) {
    TempDir dir;
    const std::string fifo = dir.File("x.pct");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string socketPath = dir.File("s.pct");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        const char* detail;
        PathKind kind;
    };
    const Case cases[] = {
        {fifo, "not a regular file: a FIFO", PathKind::special},
        {"/dev/zero", "not a regular file: a character device", PathKind::special},
        {socketPath, "not a regular file: a socket", PathKind::special},
    };
    ::alarm(20);
    for (const Case& c : cases) {
        const CFileException e = Raised([&] { CFile file(c.path, kReadBinary); });
        EXPECT_EQ(e.m_cause, CFileException::accessDenied) << c.path;
        EXPECT_EQ(e.m_strDetail, c.detail) << c.path;
        EXPECT_EQ(e.m_strFileName, c.path);
        EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos) << e.what();
        EXPECT_EQ(KindOfPath(c.path), c.kind);
        EXPECT_EQ(DescribeSpecialFile(c.path), c.detail);
    }
    ::alarm(0);
    ::close(sock);
    EXPECT_EQ(KindOfPath(dir.File("none")), PathKind::missing);
    EXPECT_EQ(KindOfPath(dir.path()), PathKind::folder);
    WriteFileBytes(dir.File("plain"), Pattern(3));
    EXPECT_EQ(KindOfPath(dir.File("plain")), PathKind::regular);
    EXPECT_EQ(DescribeSpecialFile(dir.File("plain")), "");
    // A regular file still opens and reads as before (the open flag that keeps a
    // FIFO from blocking is not left on it).
    CFile plain(dir.File("plain"), kReadBinary);
    uint8_t bytes[4];
    EXPECT_EQ(plain.Read(bytes, 4), 3u);
}

}  // namespace
