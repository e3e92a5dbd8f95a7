// What a folder operand holds besides pictures: names that cannot be read (a dangling
// link, a link loop, a FIFO, links to devices) are reported as the same names given
// one by one are, and the run exits 2; what the folder does not stand for (other
// names, a link to a folder) is passed over in silence, as before.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::ListFolder;
using testsupport::WriteFileBytes;

// What the conversion says of each odd name MakeFolder makes, in its order.
std::string Messages(const std::vector<std::string>& odd) {
    return odd[0] + ": FileExeption = fileNotFound: the file or folder does not exist\n" + odd[1] + ": FileExeption = otherFileError: the file could not be read or written\n" + odd[2] +
           ": FileExeption = accessDenied: permission denied (not a regular file: a FIFO)\n" + odd[3] +
           ": FileExeption = accessDenied: permission denied (not a regular file: a character device)\n" + odd[4] +
           ": FileExeption = accessDenied: permission denied (not a regular file: a character device)\n";
}

class FolderWalk : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::FileExists(clitest::ConverterPath())) GTEST_SKIP() << "vexo-convert is not built";
        for (const char* d : {"in", "in/sub", "config", "elsewhere"}) ::mkdir(m_tmp.File(d).c_str(), 0777);
    }
    clitest::ProgramResult Run(const std::vector<std::string>& args) {
        return clitest::RunConverter(args, m_tmp.File("config"));
    }
    // The odd names of one folder, in name order, besides a good picture "a.pct"; also
    // a FIFO and a link to a folder under names the walk does not take.
    std::vector<std::string> MakeFolder(const std::string& folder) {
        WriteFileBytes(folder + "/a.pct", converttest::SmallIndexedPict());
        EXPECT_EQ(::symlink((folder + "/gone.pct").c_str(), (folder + "/b.pct").c_str()), 0);
        EXPECT_EQ(::symlink("c.pict", (folder + "/c.pict").c_str()), 0);
        EXPECT_EQ(::mkfifo((folder + "/d.PCT").c_str(), 0666), 0);
        EXPECT_EQ(::symlink("/dev/null", (folder + "/e.pic").c_str()), 0);
        EXPECT_EQ(::symlink("/dev/zero", (folder + "/f.pct").c_str()), 0);
        EXPECT_EQ(::mkfifo((folder + "/notes.txt").c_str(), 0666), 0);
        EXPECT_EQ(::symlink(m_tmp.File("elsewhere").c_str(), (folder + "/g.pct").c_str()), 0);
        return {folder + "/b.pct", folder + "/c.pict", folder + "/d.PCT", folder + "/e.pic", folder + "/f.pct"};
    }
    testsupport::TempDir m_tmp;
};

TEST_F(FolderWalk, NamesThatCannotBeReadAreReportedAsWhenGivenDirectly) {
    const std::vector<std::string> odd = MakeFolder(m_tmp.File("in"));
    const std::vector<std::string> oddBelow = MakeFolder(m_tmp.File("in/sub"));

    std::vector<std::string> direct = {"-d", m_tmp.File("direct"), m_tmp.File("in/a.pct")};
    direct.insert(direct.end(), odd.begin(), odd.end());
    const clitest::ProgramResult given = Run(direct);
    const clitest::ProgramResult walked = Run({"-d", m_tmp.File("walked"), "--report", m_tmp.File("r.jsonl"),
                                               m_tmp.File("in")});
    EXPECT_EQ(given.status, 2);
    EXPECT_EQ(walked.status, 2);
    const std::string expected = Messages(odd);
    EXPECT_EQ(given.err, expected);
    EXPECT_EQ(walked.err, expected);
    EXPECT_EQ(walked.out, "6 Files Input\n1 Files Output\nConversion End\n");
    EXPECT_EQ(walked.out, given.out);
    EXPECT_EQ(ListFolder(m_tmp.File("walked")), std::set<std::string>{"a.bmp"});
    const std::vector<std::string> lines = clitest::ReportLines(m_tmp.File("r.jsonl"));
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find("\"input\":\"" + odd[i - 1] + "\",\"output\":null,\"result\":\"unreadable\""),
                  std::string::npos)
            << lines[i];
    }

    // The same inside a sub-folder of a recursive walk, after the top folder's.
    const clitest::ProgramResult deep = Run({"-r", "-d", m_tmp.File("deep"), m_tmp.File("in")});
    EXPECT_EQ(deep.status, 2);
    EXPECT_EQ(deep.err, expected + Messages(oddBelow));
    EXPECT_EQ(deep.out, "12 Files Input\n2 Files Output\nConversion End\n");
}

// A folder of nothing but pictures still exits 0: only names the walk takes count.
TEST_F(FolderWalk, OtherNamesAndLinksToFoldersAreStillPassedOver) {
    WriteFileBytes(m_tmp.File("in/a.pct"), converttest::SmallIndexedPict());
    ASSERT_EQ(::mkfifo(m_tmp.File("in/notes.txt").c_str(), 0666), 0);
    ASSERT_EQ(::symlink(m_tmp.File("elsewhere").c_str(), m_tmp.File("in/g.pct").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", m_tmp.File("in/null").c_str()), 0);
    const clitest::ProgramResult r = Run({"-r", "-d", m_tmp.File("out"), m_tmp.File("in")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "1 Files Input\n1 Files Output\nConversion End\n");
}

}  // namespace
