// Real write failures during a conversion: a full file system, a destination that
// became read-only, a missing destination. The output of an earlier run under the
// same name must survive intact, and no partial or temporary file may be left.
#include "convert/convert_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "convert/convert_file.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using converttest::RecordingHost;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Two pictures that convert to the same name, the second much larger.
std::vector<uint8_t> SmallPicture() { return converttest::SmallIndexedPict(); }
std::vector<uint8_t> LargePicture() {
    return converttest::MakeDirectPict(
        120, 100, [](int x, int y) { return converttest::Rgb8{uint8_t(x * 2), uint8_t(y * 2), uint8_t(x ^ y)}; });
}

// A small tmpfs as the destination (needs the right to mount, as root has in the
// build containers); the test is skipped with the reason where that is refused.
class FullDestination : public testing::Test {
protected:
    void SetUp() override {
        m_mount = m_tmp.File("dest");
        ASSERT_EQ(::mkdir(m_mount.c_str(), 0777), 0);
        if (::mount("tmpfs", m_mount.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs at " << m_mount << ": " << std::strerror(errno);
        }
        m_mounted = true;
        ::mkdir(m_tmp.File("first").c_str(), 0777);
        ::mkdir(m_tmp.File("second").c_str(), 0777);
    }
    void TearDown() override {
        if (m_mounted) ::umount2(m_mount.c_str(), MNT_DETACH);
    }

    // Fills the file system to the last byte.
    void Fill() {
        const int fd = ::open((m_mount + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'f');
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n <= 0) break;
        }
        ::close(fd);
    }

    ConversionSummary Convert(RecordingHost& host, const std::vector<std::string>& paths) {
        host.options.dest = m_mount;
        return ConvertFiles(host, paths);
    }

    std::string Input(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = m_tmp.File(folder + "/" + name);
        WriteFileBytes(path, bytes);
        return path;
    }

    TempDir m_tmp;
    std::string m_mount;
    bool m_mounted = false;
};

TEST_F(FullDestination, DiskFullKeepsTheEarlierFileAndLeavesNoPartialOne) {
    RecordingHost first;
    ASSERT_EQ(Convert(first, {Input("first", "photo.pct", SmallPicture())}).filesOutput, 1);
    const std::vector<uint8_t> earlier = ReadFileBytes(m_mount + "/photo.bmp");
    ASSERT_EQ(earlier, converttest::DecodedBmp(SmallPicture()));
    Fill();

    RecordingHost second;
    const ConversionSummary summary =
        Convert(second, {Input("second", "photo.pct", LargePicture()), Input("second", "after.pct", SmallPicture())});
    EXPECT_EQ(second.messages, std::vector<std::string>{"FileExeption = diskFull"});
    EXPECT_EQ(summary.stopResult, kConvertDiskFull);
    EXPECT_EQ(summary.filesInput, 1) << "the walk stops after the file error";
    EXPECT_EQ(summary.filesOutput, 0) << "an output is counted only once written";
    EXPECT_EQ(second.updates.back().outputCount, "");
    EXPECT_EQ(ReadFileBytes(m_mount + "/photo.bmp"), earlier) << "the earlier output survives intact";
    EXPECT_EQ(ListFolder(m_mount), (std::set<std::string>{"filler", "photo.bmp"})) << "no temporary file is left";
}

TEST_F(FullDestination, ReadOnlyDestinationKeepsTheEarlierFile) {
    RecordingHost first;
    Convert(first, {Input("first", "photo.pct", SmallPicture())});
    const std::vector<uint8_t> earlier = ReadFileBytes(m_mount + "/photo.bmp");
    ASSERT_EQ(::mount(nullptr, m_mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0) << std::strerror(errno);

    RecordingHost second;
    // An invalid file first: only the first file whose scan succeeds meets the error.
    const ConversionSummary summary = Convert(
        second, {Input("second", "bad.pct", std::vector<uint8_t>(20, 1)), Input("second", "photo.pct", LargePicture()),
                 Input("second", "after.pct", SmallPicture())});
    EXPECT_EQ(second.messages, (std::vector<std::string>{"File Invalid 11: too short to be a PICT picture (no picture header, and under 552 bytes)",
                                                         "FileExeption = accessDenied"}));
    EXPECT_EQ(summary.stopResult, kConvertAccessDenied);
    EXPECT_EQ(summary.filesInput, 2);
    EXPECT_EQ(summary.filesOutput, 0);
    EXPECT_EQ(ReadFileBytes(m_mount + "/photo.bmp"), earlier);
    EXPECT_EQ(ListFolder(m_mount), std::set<std::string>{"photo.bmp"});
}

// Permission bits deny nobody but a user without root's override; as root the
// read-only mount above covers this.
TEST(UnwritableDestination, PermissionDeniedKeepsTheEarlierFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not deny (the read-only mount covers it)";
    TempDir tmp;
    const std::string dest = tmp.File("dest");
    ASSERT_EQ(::mkdir(dest.c_str(), 0777), 0);
    WriteFileBytes(tmp.File("photo.pct"), SmallPicture());
    RecordingHost first;
    first.options.dest = dest;
    ConvertFiles(first, {tmp.File("photo.pct")});
    const std::vector<uint8_t> earlier = ReadFileBytes(dest + "/photo.bmp");
    ASSERT_EQ(::chmod(dest.c_str(), 0555), 0);
    RecordingHost second;
    second.options.dest = dest;
    const ConversionSummary summary = ConvertFiles(second, {tmp.File("photo.pct")});
    ::chmod(dest.c_str(), 0755);
    EXPECT_EQ(summary.stopResult, kConvertAccessDenied);
    EXPECT_EQ(second.messages, std::vector<std::string>{"FileExeption = accessDenied"});
    EXPECT_EQ(ReadFileBytes(dest + "/photo.bmp"), earlier);
    EXPECT_EQ(ListFolder(dest), std::set<std::string>{"photo.bmp"});
}

TEST(MissingDestination, TheFirstScannedFileMeetsTheErrorAndTheWalkStops) {
    TempDir tmp;
    WriteFileBytes(tmp.File("a.pct"), SmallPicture());
    WriteFileBytes(tmp.File("b.pct"), SmallPicture());
    RecordingHost host;
    host.options.dest = tmp.File("no/such/folder");
    const ConversionSummary summary = ConvertFiles(host, {tmp.File("a.pct"), tmp.File("b.pct")});
    EXPECT_EQ(host.messages, std::vector<std::string>{"FileExeption = fileNotFound"});
    EXPECT_EQ(summary.stopResult, kConvertFileNotFound);
    EXPECT_EQ(summary.filesInput, 1);
    EXPECT_EQ(summary.filesOutput, 0);
    EXPECT_EQ(host.updates.back().outputCount, "");
}

}  // namespace
