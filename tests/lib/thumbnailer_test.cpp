// vexo-thumbnailer as a program: its usage, its exit statuses, file:// URIs, and a
// thumbnail that replaces an earlier one only once it is complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/picture_files.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::RunCommand;
using testsupport::TempDir;

// Runs the built program through the shell and judges it from outside, by its exit status, its
// error text and the PNG it leaves on disk. The tests pass an argument string to RunThumbnailer,
// which adds the quoted program path and the redirections, and they keep their files in a TempDir
// of their own. The cases expect 64 for a bad command line, 2 for a path that cannot be used and 1
// for a file that is no picture.
std::string Program() { return testsupport::BinDir() + "/vexo-thumbnailer"; }

// The arguments go in unquoted so that one string can hold several, so callers put single quotes
// around paths.
int RunThumbnailer(const std::string& arguments, const std::string& errors = "/dev/null") {
    return RunCommand("'" + Program() + "' " + arguments + " > /dev/null 2> '" + errors + "'");
}

TEST(Thumbnailer, UsageAndExitStatuses) {
    TempDir dir;
    EXPECT_EQ(RunThumbnailer("--help"), 0);
    // Called directly because RunThumbnailer discards standard output; the status compared is
    // grep's, the last in the pipe.
    EXPECT_EQ(RunCommand("'" + Program() + "' --version | grep -q '^vexo-thumbnailer 1.0.0$'"), 0);
    EXPECT_EQ(RunThumbnailer(""), 64);
    EXPECT_EQ(RunThumbnailer("-s"), 64);
    EXPECT_EQ(RunThumbnailer("-s 0 a b"), 64);
    EXPECT_EQ(RunThumbnailer("-s 4097 a b"), 64);
    EXPECT_EQ(RunThumbnailer("-s x12 a b"), 64);
    EXPECT_EQ(RunThumbnailer("--frobnicate a b"), 64);
    EXPECT_EQ(RunThumbnailer("a b c"), 64);
    EXPECT_EQ(RunThumbnailer("-s 64 '" + dir.File("missing.pct") + "' '" + dir.File("out.png") + "'"), 2);
    EXPECT_EQ(RunThumbnailer("-s 64 file://elsewhere/x.pct '" + dir.File("out.png") + "'"), 2);
    // Twenty zero bytes can be read but hold no picture, hence 1 and not 2.
    testsupport::WriteFileBytes(dir.File("short.pct"), std::vector<uint8_t>(20, 0));
    EXPECT_EQ(RunThumbnailer("-s 64 '" + dir.File("short.pct") + "' '" + dir.File("out.png") + "'", dir.File("err")), 1);
    const std::vector<uint8_t> err = testsupport::ReadFileBytes(dir.File("err"));
    EXPECT_NE(std::string(err.begin(), err.end()).find("File Invalid 11"), std::string::npos);
    EXPECT_FALSE(testsupport::FileExists(dir.File("out.png")));
}

TEST(Thumbnailer, ReadsFileUrisAndReplacesAnEarlierThumbnailWhole) {
    const std::string picture = testsupport::CorpusFile("tm_J19.pict");
    if (picture.empty()) GTEST_SKIP() << "corpus not found (set VEXO_CORPUS)";
    TempDir dir;
    // A name with a blank and a percent sign, written as a URI.
    const std::string input = dir.File("a b%.pct");
    testsupport::WriteFileBytes(input, testsupport::ReadFileBytes(picture));
    std::string uri = "file://";
    // "a b%.pct" becomes "a%20b%25.pct"; the slashes stay as they are.
    for (const char c : input) uri += c == ' ' ? std::string("%20") : c == '%' ? std::string("%25") : std::string(1, c);
    const std::string output = dir.File("thumb.png");
    // These three bytes are no PNG, so reading one back below proves the replacement.
    testsupport::WriteFileBytes(output, {'o', 'l', 'd'});
    ASSERT_EQ(RunThumbnailer("-s 100 '" + uri + "' '" + output + "'"), 0);
    oracle::RgbImage thumbnail;
    ASSERT_TRUE(testsupport::ReadPngFile(output, thumbnail));
    EXPECT_EQ(thumbnail.width, 100);
    // 640 x 480 fitted to 100: 100 * 480 / 640 = 75.
    EXPECT_EQ(thumbnail.height, 75);
    // Nothing is left beside it, and the default size is 256.
    EXPECT_EQ(testsupport::ListFolder(dir.path()).size(), 2u);
    ASSERT_EQ(RunThumbnailer("--size=300 '" + input + "' '" + output + "'"), 0);
    ASSERT_TRUE(testsupport::ReadPngFile(output, thumbnail));
    EXPECT_EQ(thumbnail.width, 300);
    ASSERT_EQ(RunThumbnailer("'" + input + "' '" + output + "'"), 0);
    ASSERT_TRUE(testsupport::ReadPngFile(output, thumbnail));
    EXPECT_EQ(thumbnail.width, 256);
    EXPECT_EQ(thumbnail.height, 192);
    // A folder that cannot be written: status 2, the earlier thumbnail kept.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
        // EXPECT rather than ASSERT, so that a failure still reaches the chmod that makes the
        // folder writable again.
        EXPECT_EQ(RunThumbnailer("-s 32 '" + input + "' '" + output + "'"), 2);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_TRUE(testsupport::ReadPngFile(output, thumbnail));
        // 256 is left from the run before; 32 would mean it was overwritten.
        EXPECT_EQ(thumbnail.width, 256);
    }
    EXPECT_EQ(RunThumbnailer("-s 32 '" + input + "' '" + dir.File("no/such/folder.png") + "'"), 2);
}

}  // namespace
