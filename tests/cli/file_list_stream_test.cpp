// --files-from read as the run goes on: a list that never ends (yes(1) through a pipe)
// is converted from its first name on while its memory stays that of a small run, and
// a single line of 300 MB is refused with a message without being held, the names
// after it converted. The peak resident size is the kernel's for the child alone.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Far below what holding the list took (gigabytes), far above a small run, in a
// sanitizer build too.
constexpr long kSmallRunKb = 64 * 1024;

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The converter reading its list from `listFd` as standard input, its output and
// errors to files.
pid_t SpawnConverter(const std::vector<std::string>& args, const std::vector<std::string>& env, int listFd,
                     const std::string& out, const std::string& err) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(listFd, STDIN_FILENO);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), STDOUT_FILENO);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), STDERR_FILENO);
        clitest::ExecConverter(args, env);
    }
    return pid;
}

struct Ended {
    int status = -1;  // exit status, or 128 + the signal that ended it
    long maxRssKb = 0;
};

Ended WaitMeasured(pid_t pid) {
    Ended ended;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    ended.maxRssKb = usage.ru_maxrss;
    return ended;
}

class FileListStream : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::FileExists(clitest::ConverterPath())) GTEST_SKIP() << "vexo-convert is not built";
        for (const char* d : {"in", "out", "config"}) ::mkdir(m_tmp.File(d).c_str(), 0777);
        ::signal(SIGPIPE, SIG_IGN);  // the writers of the lists below outlive their readers
        ::alarm(120);
    }
    void TearDown() override { ::alarm(0); }
    // A sanitizer build holds freed memory back for a while; that is not the program's.
    std::vector<std::string> Env() const {
        std::vector<std::string> env = clitest::ChildEnvironment(m_tmp.File("config"));
        const char* asan = std::getenv("ASAN_OPTIONS");
        clitest::SetVariable(env, "ASAN_OPTIONS",
                             (asan != nullptr ? std::string(asan) + ":" : std::string()) + "quarantine_size_mb=0");
        return env;
    }
    testsupport::TempDir m_tmp;
};

// yes(1) repeats one name for ever. The first is converted at once and every later one
// is taken in hand (a duplicate of the first: reported, nothing written) while the
// list goes on; the run is stopped after 20,000 of them.
TEST_F(FileListStream, AnEndlessListIsConvertedWhileItIsReadInBoundedMemory) {
    if (!testsupport::HaveProgram("yes")) GTEST_SKIP() << "yes(1) is not installed";
    const std::string picture = m_tmp.File("in/p.pct");
    WriteFileBytes(picture, converttest::SmallIndexedPict());
    int pipeFds[2];
    // Close-on-exec: neither the converter nor yes(1) may hold the list's other end.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t yes = ::fork();
    if (yes == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execlp("yes", "yes", picture.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string report = m_tmp.File("report.jsonl");
    const pid_t converter = SpawnConverter({"-j", "4", "-d", m_tmp.File("out"), "--report", report, "--files-from", "-"},
                                           Env(), pipeFds[0], m_tmp.File("out.txt"), m_tmp.File("err.txt"));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);

    // The report's lines counted as they come, through one buffer on the stack: the
    // converter is forked from this process, and memory this process took while it
    // waited would count as the child's (a sanitizer build keeps what is freed).
    constexpr size_t kEnough = 20000;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t lines = 0;
    int reportFd = -1;
    while (lines < kEnough && std::chrono::steady_clock::now() < until) {
        if (reportFd < 0) reportFd = ::open(report.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        ssize_t n = 0;
        while (reportFd >= 0 && (n = ::read(reportFd, buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n' ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (reportFd >= 0) ::close(reportFd);
    ::kill(converter, SIGTERM);
    ::kill(yes, SIGTERM);
    const Ended ended = WaitMeasured(converter);
    clitest::WaitFor(yes);

    EXPECT_EQ(ended.status, 128 + SIGTERM);
    EXPECT_GE(lines, kEnough) << "the list was not converted while it was read";
    EXPECT_LT(ended.maxRssKb, kSmallRunKb);
    std::printf("endless list: %zu inputs taken in hand, peak resident size %ld KB\n", lines, ended.maxRssKb);
    const std::vector<std::string> written = clitest::ReportLines(report);
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written[0].find("\"result\":\"converted\""), std::string::npos) << written[0];
    EXPECT_NE(written[1].find("\"result\":\"duplicate\""), std::string::npos) << written[1];
    EXPECT_EQ(ReadFileBytes(m_tmp.File("out/p.bmp")), converttest::DecodedBmp(converttest::SmallIndexedPict()));
}

// One line of 300 MB, then a picture's name: the line is refused with a message naming
// its length and its first bytes, the picture converted, exit 2; the run never holds
// the line.
TEST_F(FileListStream, AHugeLineIsRefusedWithoutBeingHeld) {
    const std::string picture = m_tmp.File("in/p.pct");
    WriteFileBytes(picture, converttest::SmallIndexedPict());
    constexpr size_t kLine = 300u << 20;
    int pipeFds[2];
    // Close-on-exec: neither the converter nor yes(1) may hold the list's other end.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(pipeFds[0]);
        const std::string chunk(1 << 20, 'a');
        bool ok = true;
        for (size_t sent = 0; ok && sent < kLine; sent += chunk.size()) {
            for (size_t at = 0; ok && at < chunk.size();) {
                const ssize_t n = ::write(pipeFds[1], chunk.data() + at, chunk.size() - at);
                ok = n > 0;
                at += n > 0 ? static_cast<size_t>(n) : 0;
            }
        }
        const std::string rest = "\n" + picture + "\n";
        ok = ok && ::write(pipeFds[1], rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
        ::_exit(ok ? 0 : 1);
    }
    const pid_t converter = SpawnConverter({"-d", m_tmp.File("out"), "--files-from", "-"}, Env(), pipeFds[0],
                                           m_tmp.File("out.txt"), m_tmp.File("err.txt"));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    const Ended ended = WaitMeasured(converter);
    EXPECT_EQ(clitest::WaitFor(writer), 0);

    EXPECT_EQ(ended.status, 2);
    EXPECT_LT(ended.maxRssKb, kSmallRunKb);
    std::printf("300 MB line: peak resident size %ld KB\n", ended.maxRssKb);
    EXPECT_EQ(Text(m_tmp.File("err.txt")),
              "--files-from -: name 1 of the list is 314572800 bytes long, more than a path may be (" +
                  std::to_string(PATH_MAX - 1) + "): passed over (it begins '" + std::string(64, 'a') + "')\n");
    EXPECT_EQ(clitest::WithoutSummary(Text(m_tmp.File("out.txt"))), "1 Files Input\n1 Files Output\nConversion End\n");
    EXPECT_EQ(ReadFileBytes(m_tmp.File("out/p.bmp")), converttest::DecodedBmp(converttest::SmallIndexedPict()));
}

// The longest name a path may hold is handed to the system (which refuses it: its
// parts are too long), one byte more is refused by the list; with -j 4 the messages
// come in the list's order as with -j 1, the refused names among the files.
TEST_F(FileListStream, TheLongestPathIsTakenAndOneByteMoreIsRefusedInItsPlace) {
    const std::string first = m_tmp.File("in/a.pct");
    const std::string last = m_tmp.File("in/b.pct");
    WriteFileBytes(first, converttest::SmallIndexedPict());
    WriteFileBytes(last, converttest::SmallIndexedPict());
    const std::string longest(PATH_MAX - 1, 'b');
    const std::string tooLong(PATH_MAX, 'c');
    const std::string list = m_tmp.File("list.txt");
    const std::string text = first + "\n" + longest + "\n" + tooLong + "\n" + first + "\n" + last;
    WriteFileBytes(list, std::vector<uint8_t>(text.begin(), text.end()));
    const std::string expected =
        longest + ": FileExeption = badPath: the path is not valid\n" + "--files-from " + list +
        ": name 3 of the list is 4096 bytes long, more than a path may be (4095): passed over (it begins '" +
        std::string(64, 'c') + "')\n" + first + ": output " + m_tmp.File("out") +
        "/a.bmp already written by an earlier file of this run\n";
    for (const char* jobs : {"1", "4"}) {
        const clitest::ProgramResult r =
            clitest::RunConverter({"-j", jobs, "-d", m_tmp.File("out"), "--files-from", list}, m_tmp.File("config"));
        EXPECT_EQ(r.status, 2) << jobs;
        EXPECT_EQ(r.err, expected) << jobs;
        EXPECT_EQ(r.out, "4 Files Input\n2 Files Output\nConversion End\n") << jobs;
    }
}

// More refused names in a row than files are prepared ahead (128), between pictures,
// with and without jobs: each is reported in its place and the pictures after them convert.
TEST_F(FileListStream, ALongRunOfRefusedNamesIsReportedInPlace) {
    std::string text;
    for (const char* name : {"a", "b", "c", "d"}) {
        WriteFileBytes(m_tmp.File(std::string("in/") + name + ".pct"), converttest::SmallIndexedPict());
    }
    text += m_tmp.File("in/a.pct") + "\n" + m_tmp.File("in/b.pct") + "\n";
    for (int i = 0; i < 200; ++i) text += std::string(PATH_MAX + i, 'x') + "\n";
    text += m_tmp.File("in/c.pct") + "\n" + m_tmp.File("in/d.pct") + "\n";
    const std::string list = m_tmp.File("list.txt");
    WriteFileBytes(list, std::vector<uint8_t>(text.begin(), text.end()));
    for (const char* jobs : {"1", "4", "16"}) {
        const std::string dest = m_tmp.File(std::string("out-") + jobs);
        const clitest::ProgramResult r = clitest::RunConverter({"-j", jobs, "-d", dest, "--files-from", list}, m_tmp.File("config"));
        EXPECT_EQ(r.status, 2) << jobs;
        EXPECT_EQ(r.out, "4 Files Input\n4 Files Output\nConversion End\n") << jobs;
        size_t lines = 0;
        for (size_t at = r.err.find('\n'); at != std::string::npos; at = r.err.find('\n', at + 1)) ++lines;
        EXPECT_EQ(lines, 200u) << jobs;
        EXPECT_NE(r.err.find("name 202 of the list is " + std::to_string(PATH_MAX + 199) + " bytes long"),
                  std::string::npos)
            << jobs;
        EXPECT_EQ(testsupport::ListFolder(dest), (std::set<std::string>{"a.bmp", "b.bmp", "c.bmp", "d.bmp"})) << jobs;
    }
}

}  // namespace
