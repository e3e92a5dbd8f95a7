// Several vexo-convert processes at once over the same inputs into one folder, as
// machines sharing a destination run them: each replaces the others' outputs, and none
// may take another run's file for one it wrote itself (its rename frees inodes that the
// file system hands out again at once). The folder is below the test's temporary
// folder, on the disk the tests run on (ext4 here, where inodes are reused at once).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::vector<uint8_t> Picture(int i) {
    return converttest::MakeIndexedPict(
        30 + i % 11, 20 + i % 7, [i](int x, int y) { return static_cast<uint8_t>(x * 5 + y * 3 + i); },
        converttest::GreyRamp);
}

// The converter with standard output and standard error in files of their own.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
            const std::string& err) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        clitest::ExecConverter(args, env);
    }
    return pid;
}

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class ConcurrentRuns : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::FileExists(clitest::ConverterPath())) GTEST_SKIP() << "vexo-convert is not built";
        for (const char* d : {"in", "dest", "config", "logs"}) ::mkdir(m_tmp.File(d).c_str(), 0777);
        for (int i = 0; i < kInputs; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%02d.pct", i);
            WriteFileBytes(m_tmp.File(std::string("in/") + name), Picture(i));
        }
        ::alarm(240);
    }
    void TearDown() override { ::alarm(0); }

    static constexpr int kInputs = 60;
    testsupport::TempDir m_tmp;
};

// Eight runs of four jobs each, over the same 60 pictures into one folder, five rounds:
// every run converts every input (exit 0, no "duplicate" in its report, no message),
// and the folder ends with the 60 outputs, each the picture of its input, and no
// temporary.
TEST_F(ConcurrentRuns, RunsSharingAFolderReplaceEachOtherWithoutFalseDuplicates) {
    constexpr int kRuns = 8;
    const std::vector<std::string> env = clitest::ChildEnvironment(m_tmp.File("config"));
    for (int round = 0; round < 5; ++round) {
        std::vector<pid_t> pids;
        for (int r = 0; r < kRuns; ++r) {
            const std::string log = m_tmp.File("logs/" + std::to_string(r));
            pids.push_back(Spawn({"-j", "4", "-d", m_tmp.File("dest"), "--report", log + ".jsonl", m_tmp.File("in")},
                                 env, log + ".out", log + ".err"));
        }
        for (int r = 0; r < kRuns; ++r) {
            const std::string log = m_tmp.File("logs/" + std::to_string(r));
            EXPECT_EQ(clitest::WaitFor(pids[r]), 0) << "round " << round << " run " << r << ": " << Text(log + ".err");
            EXPECT_EQ(Text(log + ".err"), "") << "round " << round << " run " << r;
            EXPECT_EQ(clitest::WithoutSummary(Text(log + ".out")), "60 Files Input\n60 Files Output\nConversion End\n");
            const std::vector<std::string> lines = clitest::ReportLines(log + ".jsonl");
            EXPECT_EQ(lines.size(), static_cast<size_t>(kInputs));
            for (const std::string& line : lines) {
                EXPECT_NE(line.find("\"result\":\"converted\""), std::string::npos) << line;
            }
        }
    }
    const std::set<std::string> names = ListFolder(m_tmp.File("dest"));
    EXPECT_EQ(names.size(), static_cast<size_t>(kInputs));
    for (int i = 0; i < kInputs; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%02d.bmp", i);
        EXPECT_EQ(ReadFileBytes(m_tmp.File("dest/") + name), converttest::DecodedBmp(Picture(i))) << name;
    }
}

// A clash of the run's own is still one while other runs write the same folder: a
// second p07.pct from another folder, after the folder's own, gives the duplicate
// message and result, every round, and the rest of the run converts.
TEST_F(ConcurrentRuns, ARunsOwnClashIsReportedWhileOthersWriteTheSameFolder) {
    ::mkdir(m_tmp.File("again").c_str(), 0777);
    WriteFileBytes(m_tmp.File("again/p07.pct"), Picture(99));
    const std::vector<std::string> env = clitest::ChildEnvironment(m_tmp.File("config"));
    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> others;
        for (int r = 0; r < 6; ++r) {
            const std::string log = m_tmp.File("logs/o" + std::to_string(r));
            others.push_back(Spawn({"-q", "-j", "4", "-d", m_tmp.File("dest"), m_tmp.File("in")}, env, log + ".out",
                                   log + ".err"));
        }
        const std::string log = m_tmp.File("logs/own");
        const pid_t own = Spawn({"-j", "4", "-d", m_tmp.File("dest"), "--report", log + ".jsonl", m_tmp.File("in"),
                                 m_tmp.File("again/p07.pct")},
                                env, log + ".out", log + ".err");
        EXPECT_EQ(clitest::WaitFor(own), 1) << Text(log + ".err");
        EXPECT_EQ(Text(log + ".err"), m_tmp.File("again/p07.pct") + ": output " + m_tmp.File("dest") +
                                          "/p07.bmp already written by an earlier file of this run\n");
        EXPECT_EQ(clitest::WithoutSummary(Text(log + ".out")), "61 Files Input\n60 Files Output\nConversion End\n");
        const std::vector<std::string> lines = clitest::ReportLines(log + ".jsonl");
        ASSERT_EQ(lines.size(), static_cast<size_t>(kInputs + 1));
        EXPECT_NE(lines.back().find("\"output\":null,\"result\":\"duplicate\""), std::string::npos) << lines.back();
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_NE(lines[i].find("\"result\":\"converted\""), std::string::npos) << lines[i];
        }
        for (pid_t pid : others) EXPECT_EQ(clitest::WaitFor(pid), 0);
    }
}

}  // namespace
