// vexo-convert against what an unlucky user or a hostile folder gives it: FIFOs as
// input and as profile (the test's own alarm is its time limit, so a blocking
// program fails the test instead of hanging it), a run killed while it writes a
// large picture, names that are not UTF-8, a replaced output's mode and the counts
// of a run that fills its destination.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "tests/cli/cli_runner.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using clitest::ProgramResult;
using testsupport::FileExists;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

bool IsTemporaryName(const std::string& name) {
    return name.rfind(".vexo.", 0) == 0 && name.size() > 10 && name.substr(name.size() - 4) == ".tmp";
}

// The converter on its own, its output and errors to /dev/null, with `caught` (a
// signal the test runner may ignore, as nohup does, and the program then keeps
// ignoring) back at its default.
pid_t SpawnQuietConverter(const std::vector<std::string>& args, const std::vector<std::string>& env, int caught = 0) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        if (caught != 0) ::signal(caught, SIG_DFL);
        clitest::ExecConverter(args, env);
    }
    return pid;
}

class ConverterRun : public testing::Test {
protected:
    void SetUp() override {
        if (!FileExists(clitest::ConverterPath())) GTEST_SKIP() << "vexo-convert is not built";
        for (const char* d : {"in", "out", "config"}) ::mkdir(m_tmp.File(d).c_str(), 0777);
        ::alarm(60);  // the whole test's limit: nothing here may wait for ever
    }
    void TearDown() override { ::alarm(0); }
    std::string In(const std::string& name) const { return m_tmp.File("in/" + name); }
    std::string Out() const { return m_tmp.File("out"); }
    ProgramResult Run(const std::vector<std::string>& args) { return clitest::RunConverter(args, m_tmp.File("config")); }
    std::vector<std::string> Environment() const { return clitest::ChildEnvironment(m_tmp.File("config")); }

    // Runs the converter on `args` and sends `signalNumber` as soon as one of its
    // temporaries shows in the destination; then checks that the program left by
    // that signal's way out, removing the temporary. False if the run ended before a
    // temporary was seen.
    bool SignalWhileATemporaryExists(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                     int signalNumber) {
        const pid_t pid = SpawnQuietConverter(args, env, signalNumber);
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return false;
        }
        bool sent = false;
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (!sent) {
                for (const std::string& name : ListFolder(Out())) {
                    if (!IsTemporaryName(name)) continue;
                    ::kill(pid, signalNumber);
                    sent = true;
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const std::set<std::string> left = ListFolder(Out());
        // Emptied for the next run, whose signal would otherwise go at a leftover.
        for (const std::string& name : left) ::unlink((Out() + "/" + name).c_str());
        if (!sent) return false;
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << signalNumber << " was not caught";
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
        }
        for (const std::string& name : left) EXPECT_FALSE(IsTemporaryName(name)) << name << " left behind";
        EXPECT_EQ(left.count("large.bmp"), 0u);
        return true;
    }

    TempDir m_tmp;
};

TEST_F(ConverterRun, AFifoAsInputIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(In("x.pct").c_str(), 0666), 0);
    const ProgramResult r = Run({"-d", Out(), In("x.pct")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(In("x.pct") + ": FileExeption = accessDenied: permission denied (not a regular file: a FIFO)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(ListFolder(Out()).empty());
}

TEST_F(ConverterRun, AFifoAsProfileIsNamedForWhatItIs) {
    WriteFileBytes(In("a.pct"), converttest::SmallIndexedPict());
    const std::string fifo = m_tmp.File("vexo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const ProgramResult named = Run({"-d", Out(), "--profile", fifo, In("a.pct")});
    EXPECT_EQ(named.status, 64);
    EXPECT_NE(named.err.find("'" + fifo + "' is not a regular file: a FIFO"), std::string::npos) << named.err;
    EXPECT_EQ(named.err.find("no such file"), std::string::npos) << named.err;

    // The default profile a FIFO: not read, so the defaults hold and the run ends.
    ::mkdir(m_tmp.File("config/vexo").c_str(), 0777);
    ASSERT_EQ(::mkfifo(m_tmp.File("config/vexo/vexo.ini").c_str(), 0666), 0);
    const ProgramResult defaulted = Run({"-d", Out(), In("a.pct")});
    EXPECT_EQ(defaulted.status, 0) << defaulted.err;
    EXPECT_EQ(ListFolder(Out()), std::set<std::string>{"a.bmp"});
}

// Polls the destination for our temporary and sends the signal while it is there;
// the write of a 100 MB bitmap and its flush to the disk leave ample time.
TEST_F(ConverterRun, ASignalDuringALargeWriteLeavesNoTemporary) {
    const int side = 10000;
    WriteFileBytes(In("large.pct"),
                   converttest::MakeIndexedPict(side, side, [](int x, int) { return static_cast<uint8_t>(x >> 6); },
                                                [](int i) { return converttest::GreyRamp(i); }));
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            caught = SignalWhileATemporaryExists({"-d", Out(), In("large.pct")},
                                                 Environment(), signalNumber);
        }
        EXPECT_TRUE(caught) << "the temporary was never seen while the program ran";
    }
}

// The signal comes the moment the temporary exists, before the program has noted it
// (a preloaded library holds the creation back), and is taken by one of the
// program's other threads: the temporary still goes.
TEST_F(ConverterRun, ASignalAsATemporaryIsCreatedLeavesNoTemporary) {
    WriteFileBytes(In("large.pct"), converttest::SmallIndexedPict());
    std::vector<std::string> env = Environment();
    clitest::SetVariable(env, "LD_PRELOAD", VEXO_SLOW_CREATE_LIBRARY);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            caught = SignalWhileATemporaryExists({"-j", "4", "-d", Out(), In("large.pct")}, env, signalNumber);
        }
        EXPECT_TRUE(caught) << "the temporary was never seen while the program ran";
    }
}

// A signal in the middle of a run of many jobs, at several moments: whatever each
// thread was doing (creating, writing, renaming, removing a temporary), none is left.
TEST_F(ConverterRun, ASignalDuringARunOfManyJobsLeavesNoTemporary) {
    WriteFileBytes(In("a.pct"), converttest::MakeDirectPict(300, 200, [](int x, int y) {
                       return converttest::Rgb8{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9};
                   }));
    WriteFileBytes(In("b.pct"), converttest::SmallIndexedPict());
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(::link(In(i % 2 == 0 ? "a.pct" : "b.pct").c_str(), In("c" + std::to_string(i) + ".pct").c_str()), 0);
    }
    const std::vector<std::string> env = Environment();
    for (int delayMs = 4; delayMs <= 80; delayMs += 4) {
        const pid_t pid = SpawnQuietConverter({"-j", "8", "--ext", "bmp", "-d", Out(), m_tmp.File("in")}, env, SIGTERM);
        ASSERT_GE(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGTERM);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Ended by the signal's way out, done before it came, or, started slowly (a
        // sanitizer build), stopped by it before there was anything to clean up.
        const bool handled = WIFEXITED(status) && (WEXITSTATUS(status) == 128 + SIGTERM || WEXITSTATUS(status) == 0);
        const bool beforeHandler = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
        EXPECT_TRUE(handled || beforeHandler) << delayMs << " ms: status " << status;
        for (const std::string& name : ListFolder(Out())) {
            EXPECT_FALSE(IsTemporaryName(name)) << name << " left by a signal after " << delayMs << " ms";
            ::unlink((Out() + "/" + name).c_str());
        }
    }
}

// Names are bytes: an operand and a destination holding 0xE9 (Latin-1 e-acute, not
// UTF-8) are opened as given, and messages show the byte escaped.
TEST_F(ConverterRun, NamesThatAreNotUtf8AreOpenedAsGiven) {
    const std::vector<uint8_t> picture = converttest::SmallIndexedPict();
    WriteFileBytes(In("plain.pct"), picture);
    WriteFileBytes(In("lat\xe9.pct"), picture);
    const ProgramResult plain = Run({"-d", Out(), In("plain.pct")});
    ASSERT_EQ(plain.status, 0) << plain.err;

    const std::string dest = m_tmp.File("out\xe9");
    const ProgramResult r = Run({"-d", dest, In("lat\xe9.pct")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 Files Input\n1 Files Output\nConversion End\n");
    EXPECT_EQ(ListFolder(dest), std::set<std::string>{"lat\xe9.bmp"});
    EXPECT_EQ(ReadFileBytes(dest + "/lat\xe9.bmp"), ReadFileBytes(Out() + "/plain.bmp"));

    // Not a picture: the message names the file with its byte escaped.
    WriteFileBytes(In("bad\xe9.pct"), std::vector<uint8_t>(600, 0));
    const ProgramResult bad = Run({"-d", dest, In("bad\xe9.pct")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("bad\\xe9.pct: File Invalid 12"), std::string::npos) << bad.err;
}

// A replaced output keeps the mode it had; a new one gets the umask's.
TEST_F(ConverterRun, AReplacedOutputKeepsItsModeANewOneFollowsTheUmask) {
    WriteFileBytes(In("a.pct"), converttest::SmallIndexedPict());
    const mode_t oldMask = ::umask(022);
    const ProgramResult first = Run({"-d", Out(), In("a.pct")});
    ASSERT_EQ(first.status, 0) << first.err;
    struct stat st {};
    ASSERT_EQ(::stat((Out() + "/a.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    ASSERT_EQ(::chmod((Out() + "/a.bmp").c_str(), 0600), 0);
    const ProgramResult again = Run({"-d", Out(), In("a.pct")});
    ::umask(oldMask);
    ASSERT_EQ(again.status, 0) << again.err;
    ASSERT_EQ(::stat((Out() + "/a.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ListFolder(Out()), std::set<std::string>{"a.bmp"});
}

// A destination on a 64 KB tmpfs: the small picture fits, the large one does not.
// "Files Output" counts the one written, the error names the output, nothing
// partial or temporary is left.
TEST_F(ConverterRun, AFullDestinationCountsOnlyTheFilesWritten) {
    if (::mount("tmpfs", Out().c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs at " << Out() << ": " << std::strerror(errno);
    }
    WriteFileBytes(In("small.pct"), converttest::SmallIndexedPict());
    WriteFileBytes(In("large.pct"), converttest::MakeDirectPict(200, 200, [](int x, int y) {
                       return converttest::Rgb8{uint8_t(x), uint8_t(y), uint8_t(x ^ y)};
                   }));
    WriteFileBytes(In("after.pct"), converttest::SmallIndexedPict());
    const ProgramResult r = Run({"-d", Out(), In("small.pct"), In("large.pct"), In("after.pct")});
    const std::set<std::string> left = ListFolder(Out());
    ::umount2(Out().c_str(), MNT_DETACH);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "2 Files Input\n1 Files Output\nConversion End\n");
    EXPECT_NE(r.err.find(Out() + "/large.bmp: FileExeption = diskFull"), std::string::npos) << r.err;
    EXPECT_EQ(left, std::set<std::string>{"small.bmp"});
}

// A real compressed picture cut short, converted over a good earlier output: cut
// inside its first band's headers, nothing is written and the earlier file stays
// (status 1, a message of its own); cut inside the first band's data or after it, the
// output is written with a warning naming the rows reached, and libjpeg-turbo opens
// it (a stream written as stored that the cut leaves short, with a warning).
TEST_F(ConverterRun, ACutCompressedPictureNeverReplacesAGoodOutputWithNothing) {
    const std::string source = testsupport::CorpusFile("tm_J19.pict");
    if (source.empty()) GTEST_SKIP() << "corpus file tm_J19.pict not found (set VEXO_CORPUS)";
    if (!testsupport::HaveProgram("djpeg")) GTEST_SKIP() << "djpeg (libjpeg-turbo) is not installed";
    const std::vector<uint8_t> whole = ReadFileBytes(source);
    ASSERT_GT(whole.size(), 40000u);
    WriteFileBytes(In("p.pct"), whole);
    ASSERT_EQ(Run({"-d", Out(), In("p.pct")}).status, 0);
    const std::vector<uint8_t> earlier = ReadFileBytes(Out() + "/p.jpg");
    ASSERT_FALSE(earlier.empty());

    for (const char* mode : {"single", "multi"}) {
        WriteFileBytes(In("p.pct"), std::vector<uint8_t>(whole.begin(), whole.begin() + 1000));
        const std::string report = m_tmp.File(std::string("report-") + mode + ".jsonl");
        const ProgramResult cut = Run({"-d", Out(), "--jpeg", mode, "--report", report, In("p.pct")});
        const std::vector<uint8_t> line = ReadFileBytes(report);
        EXPECT_NE(std::string(line.begin(), line.end()).find("\"output\":null,\"result\":\"no_picture_data\""),
                  std::string::npos)
            << std::string(line.begin(), line.end());
        EXPECT_EQ(cut.status, 1) << mode;
        EXPECT_EQ(cut.err, In("p.pct") + ": no picture data: none of its bands can be decoded\n") << mode;
        EXPECT_EQ(cut.out, "1 Files Input\n0 Files Output\nConversion End\n") << mode;
        EXPECT_EQ(ReadFileBytes(Out() + "/p.jpg"), earlier) << mode;
        EXPECT_EQ(ListFolder(Out()), std::set<std::string>{"p.jpg"}) << mode;
    }

    // 20000 bytes end inside the first band (192 rows, 4:2:0): the rows its data holds
    // are whole MCU rows of 16, fewer than the band's.
    for (const char* mode : {"single", "multi"}) {
        WriteFileBytes(In("p.pct"), std::vector<uint8_t>(whole.begin(), whole.begin() + 20000));
        const ProgramResult cut = Run({"-d", Out(), "--jpeg", mode, In("p.pct")});
        EXPECT_EQ(cut.status, 0) << mode << ": " << cut.err;
        const std::string prefix = In("p.pct") + ": picture data ends early: ";
        ASSERT_EQ(cut.err.compare(0, prefix.size(), prefix), 0) << cut.err;
        const int rows = std::atoi(cut.err.c_str() + prefix.size());
        EXPECT_GT(rows, 0) << cut.err;
        EXPECT_LT(rows, 192) << cut.err;
        EXPECT_EQ(rows % 16, 0) << cut.err;
        EXPECT_EQ(cut.err.substr(prefix.size()), std::to_string(rows) + " of 480 rows\n");
        const int djpeg =
            testsupport::RunCommand("djpeg '" + Out() + "/p.jpg' > /dev/null 2> '" + m_tmp.File("djpeg.txt") + "'");
        EXPECT_TRUE(djpeg == 0 || djpeg == 2) << mode << ": djpeg status " << djpeg << " (1 is an error)";
    }

    // 26900 bytes end inside the second record's fixed fields, after the first band.
    WriteFileBytes(In("p.pct"), std::vector<uint8_t>(whole.begin(), whole.begin() + 26900));
    const ProgramResult part = Run({"-d", Out(), In("p.pct")});
    EXPECT_EQ(part.status, 0) << part.err;
    EXPECT_EQ(part.err, In("p.pct") + ": picture data ends early: 192 of 480 rows\n");
    EXPECT_EQ(part.out, "1 Files Input\n1 Files Output\nConversion End\n");
    EXPECT_EQ(testsupport::RunCommand("djpeg '" + Out() + "/p.jpg' > /dev/null 2> '" + m_tmp.File("djpeg.txt") + "'"), 0);
    EXPECT_EQ(ReadFileBytes(m_tmp.File("djpeg.txt")).size(), 0u) << "djpeg warned";
}

// tm_FLAG_B24.PCT is a 124 x 124 direct pixel map of 4 KB. Its rectangle fields
// big-endian at an offset of the file.
std::vector<uint8_t> PatchedRect(std::vector<uint8_t> bytes, size_t at, int16_t top, int16_t left, int16_t bottom,
                                 int16_t right) {
    const int16_t values[] = {top, left, bottom, right};
    for (int i = 0; i < 4; ++i) {
        bytes[at + 2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(values[i]) >> 8);
        bytes[at + 2 * i + 1] = static_cast<uint8_t>(values[i]);
    }
    return bytes;
}

// The converter run as a child of its own, with the peak resident size the kernel
// kept for that child alone.
struct MeasuredRun {
    int status = -1;
    long maxRssKb = 0;
};

MeasuredRun RunMeasured(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    MeasuredRun result;
    const pid_t pid = SpawnQuietConverter(args, env);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxRssKb = usage.ru_maxrss;
    return result;
}

constexpr size_t kFlagFrame = 514;           // the picture frame, after the size word
constexpr size_t kFlagPixelBounds = 564 + 8;  // the DirectBitsRect's bounds

// A 4 KB file that claims a huge picture makes nothing large: bounds of 26750 x
// 26750 (and of 18000 x 18000, a bitmap under 2 GB that only the pixel limit
// refuses) are refused as larger than the limit; a frame that size changes nothing the pixels say.
// The child's own peak resident size stays that of a small picture.
TEST_F(ConverterRun, AHugeSizeInATinyFileIsRefusedBeforeAnythingLargeIsMade) {
    const std::string source = testsupport::CorpusFile("tm_FLAG_B24.PCT");
    if (source.empty()) GTEST_SKIP() << "corpus file tm_FLAG_B24.PCT not found (set VEXO_CORPUS)";
    const std::vector<uint8_t> flag = ReadFileBytes(source);
    ASSERT_EQ(flag.size(), 4130u);
    ASSERT_EQ(flag[564], 0x00);
    ASSERT_EQ(flag[565], 0x9A);
    constexpr long kSmallKb = 256 * 1024;  // the faults made 1 to 2 GB; a sanitizer build stays far below

    for (const int16_t side : {int16_t{13375}, int16_t{9000}}) {
        WriteFileBytes(In("bounds.pct"), PatchedRect(flag, kFlagPixelBounds, -side, -side, side, side));
        const MeasuredRun bounds = RunMeasured({"-q", "-d", Out(), In("bounds.pct")}, Environment());
        EXPECT_EQ(bounds.status, 1) << side;
        EXPECT_LT(bounds.maxRssKb, kSmallKb) << side;
        EXPECT_TRUE(ListFolder(Out()).empty()) << side;
    }
    const ProgramResult shown = Run({"-d", Out(), In("bounds.pct")});
    // Over the pixel limit (26750 x 26750 at the first side): no invalid file, and said so.
    EXPECT_EQ(shown.err, In("bounds.pct") + ": larger than --max-pixels (18000 \xC3\x97 18000 pixels)\n");

    WriteFileBytes(In("frame.pct"), PatchedRect(flag, kFlagFrame, -13375, -13375, 13375, 13375));
    const MeasuredRun frame = RunMeasured({"-q", "-d", Out(), In("frame.pct")}, Environment());
    EXPECT_LT(frame.maxRssKb, kSmallKb);
    for (const std::string& name : ListFolder(Out())) {
        EXPECT_LT(ReadFileBytes(Out() + "/" + name).size(), 1000000u) << name;
    }
}

// A small picture at the start of a file of 1 GB (a disk image, junk after the end of
// the picture) is read only as far as the picture goes: the converter's peak resident
// size stays far below the file's, and the picture is the one the short file gives.
TEST_F(ConverterRun, ASmallPictureInAHugeFileIsReadOnlyAsFarAsThePictureGoes) {
    const std::string source = testsupport::CorpusFile("tm_FLAG_B24.PCT");
    if (source.empty()) GTEST_SKIP() << "corpus file tm_FLAG_B24.PCT not found (set VEXO_CORPUS)";
    WriteFileBytes(In("flag.pct"), ReadFileBytes(source));
    WriteFileBytes(In("long.pct"), ReadFileBytes(source));
    constexpr off_t kFileBytes = off_t{1} << 30;  // sparse: no disk space is taken
    ASSERT_EQ(::truncate(In("long.pct").c_str(), kFileBytes), 0);
    constexpr long kSmallKb = 256 * 1024;

    const MeasuredRun run = RunMeasured({"-q", "-d", Out(), In("long.pct")}, Environment());
    EXPECT_EQ(run.status, 0);
    EXPECT_LT(run.maxRssKb, kSmallKb);
    ASSERT_EQ(Run({"-q", "-d", Out(), In("flag.pct")}).status, 0);
    const std::vector<uint8_t> fromShort = ReadFileBytes(Out() + "/flag.bmp");
    ASSERT_FALSE(fromShort.empty());
    EXPECT_EQ(ReadFileBytes(Out() + "/long.bmp"), fromShort);
}

// The limit is the user's: --max-pixels and the profile's Option/maxpixels move it
// (the command line first), a value that is not a number of pixels is a usage error
// on the command line and the default in the profile.
TEST_F(ConverterRun, ThePixelLimitFollowsTheCommandLineAndTheProfile) {
    // 124 x 124 = 15376 pixels.
    const std::string source = testsupport::CorpusFile("tm_FLAG_B24.PCT");
    if (source.empty()) GTEST_SKIP() << "corpus file tm_FLAG_B24.PCT not found (set VEXO_CORPUS)";
    WriteFileBytes(In("flag.pct"), ReadFileBytes(source));
    const std::string profile = m_tmp.File("vexo.ini");
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* profileLimit;  // nullptr: no profile
        int status;
    } const cases[] = {
        {"default", {}, nullptr, 0},
        {"option just below", {"--max-pixels", "15375"}, nullptr, 1},
        {"option exactly", {"--max-pixels", "15376"}, nullptr, 0},
        {"profile just below", {}, "15375", 1},
        {"profile exactly", {}, " 15376 ", 0},
        {"profile not a number", {}, "lots", 0},
        {"option over profile", {"--max-pixels", "20000"}, "100", 0},
        {"option below profile", {"--max-pixels", "100"}, "20000", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-q", "-d", Out()};
        if (c.profileLimit != nullptr) {
            const std::string text = std::string("[Option]\nmaxpixels=") + c.profileLimit + "\n";
            WriteFileBytes(profile, std::vector<uint8_t>(text.begin(), text.end()));
            args.push_back("--profile");
            args.push_back(profile);
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(In("flag.pct"));
        const ProgramResult r = Run(args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_EQ(ListFolder(Out()).size(), c.status == 0 ? 1u : 0u) << c.what;
        if (c.status == 1) {
            EXPECT_EQ(r.err, In("flag.pct") + ": larger than --max-pixels (124 \xC3\x97 124 pixels)\n") << c.what;
        }
        ::unlink((Out() + "/flag.bmp").c_str());
    }
    for (const char* bad : {"0", "-5", "1e6", "many", "", "1000000000001"}) {
        const ProgramResult r = Run({"-d", Out(), "--max-pixels", bad, In("flag.pct")});
        EXPECT_EQ(r.status, 64) << bad;
        EXPECT_NE(r.err.find("--max-pixels must be a whole number of pixels"), std::string::npos) << r.err;
    }
}

}  // namespace

namespace {

// Outputs that exist and are kept (-n), in a run of many jobs: the files looked at
// ahead of their turn do not each hold their data until then (100 names of one 12 MB
// picture).
TEST_F(ConverterRun, KeptOutputsDoNotHoldTheirPicturesInMemory) {
    WriteFileBytes(In("p0.pct"), converttest::MakeDirectPict(2000, 2000, [](int x, int y) {
                       return converttest::Rgb8{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 13 + x),
                                                static_cast<uint8_t>((x * y) >> 3)};
                   }));
    struct stat st {};
    ASSERT_EQ(::stat(In("p0.pct").c_str(), &st), 0);
    ASSERT_GT(st.st_size, 10 << 20);
    const std::vector<uint8_t> kept = {'o', 'l', 'd'};
    for (int i = 0; i < 100; ++i) {
        const std::string name = "p" + std::to_string(i);
        if (i > 0) {
            ASSERT_EQ(::link(In("p0.pct").c_str(), In(name + ".pct").c_str()), 0);
        }
        WriteFileBytes(Out() + "/" + name + ".bmp", kept);
    }
    // A sanitizer build holds freed memory back for a while; that is not the program's.
    std::vector<std::string> env = Environment();
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = asan != nullptr ? std::string(asan) + ":" : std::string();
    clitest::SetVariable(env, "ASAN_OPTIONS", asanOptions + "quarantine_size_mb=0");
    const MeasuredRun run =
        RunMeasured({"-q", "-n", "-j", "8", "--ext", "bmp", "-d", Out(), m_tmp.File("in")}, env);
    EXPECT_EQ(run.status, 0);
    // A file being read on each of the 8 threads, and the 96 MB of buffers a run of
    // several jobs keeps for reuse, come to about 200 MB; the fault held 700 MB.
    constexpr long kBoundKb = 400 * 1024;
    EXPECT_LT(run.maxRssKb, kBoundKb);
    EXPECT_EQ(ListFolder(Out()).size(), 100u);
    EXPECT_EQ(ReadFileBytes(Out() + "/p37.bmp"), kept);
}

}  // namespace
