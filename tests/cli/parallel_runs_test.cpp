// vexo-convert -j N against -j 1 as real processes over the same folder of good and
// bad files: standard output, standard error, exit status and every output byte the
// same, including a run that stops at a file error in the middle (the files after it
// leave nothing behind, not even a temporary).
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::vector<uint8_t> Indexed(int i) {
    return converttest::MakeIndexedPict(
        24 + i % 7, 16 + i % 5, [i](int x, int y) { return static_cast<uint8_t>(x * 7 + y * 3 + i); },
        converttest::GreyRamp);
}

std::vector<uint8_t> Direct(int i) {
    return converttest::MakeDirectPict(20 + i % 9, 12 + i % 4, [i](int x, int y) {
        return converttest::Rgb8{static_cast<uint8_t>(x * 9 + i), static_cast<uint8_t>(y * 11), static_cast<uint8_t>(x ^ y)};
    });
}

// A compressed picture of several bands, so that its bands go to threads as well.
std::vector<uint8_t> Compressed(int i) {
    testsupport::CompressedPictSpec spec;
    spec.width = 64;
    spec.height = 80;
    spec.bands = testsupport::EncodeBands(
        oracle::MakeImage(64, 80, oracle::Pattern::kPhoto, static_cast<uint32_t>(i)), {16, 16, 16, 16, 16},
        oracle::EncodeOptions{});
    return testsupport::BuildCompressedPict(spec).bytes;
}

// Every file of a folder below `root`, by path relative to it, with its bytes ("/" at
// the end for a folder).
void Collect(const std::string& root, const std::string& below, std::map<std::string, std::vector<uint8_t>>& into) {
    for (const std::string& name : ListFolder(root + below)) {
        const std::string relative = below + "/" + name;
        struct stat st;
        if (::lstat((root + relative).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            into[relative + "/"] = {};
            Collect(root, relative, into);
        } else {
            into[relative] = ReadFileBytes(root + relative);
        }
    }
}

std::map<std::string, std::vector<uint8_t>> Tree(const std::string& root) {
    std::map<std::string, std::vector<uint8_t>> tree;
    Collect(root, "", tree);
    return tree;
}

class ParallelRuns : public testing::Test {
protected:
    void SetUp() override {
        ::mkdir(m_dir.File("config").c_str(), 0777);
        ::mkdir(In().c_str(), 0777);
        ::mkdir(In("sub").c_str(), 0777);
    }

    std::string In(const std::string& name = "") const { return m_dir.File("in") + (name.empty() ? "" : "/" + name); }
    std::string Dest() const { return m_dir.File("dest"); }

    // A folder of 60 inputs: pixel maps, compressed pictures, files that are not
    // pictures (random bytes, too short), a FIFO and a dangling link (unreadable, the
    // run goes on), and a name that a sub-folder's file takes again (-r).
    void MakeMixedFolder() {
        std::mt19937 random(7);
        for (int i = 0; i < 60; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%02d.pct", i);
            std::vector<uint8_t> bytes;
            switch (i % 6) {
            case 0: bytes = Indexed(i); break;
            case 1: bytes = Direct(i); break;
            case 2: bytes = Compressed(i); break;
            case 3:
                bytes.resize(700 + random() % 900);
                for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
                break;
            case 4: bytes = {1, 2, 3}; break;
            default: bytes = Compressed(i + 100); break;
            }
            WriteFileBytes(In(name), bytes);
        }
        ASSERT_EQ(::mkfifo(In("p61.pct").c_str(), 0666), 0);
        ASSERT_EQ(::symlink(In("gone.pct").c_str(), In("p62.pct").c_str()), 0);
        WriteFileBytes(In("sub/p00.pct"), Direct(5));
        WriteFileBytes(In("sub/p07.pct"), Compressed(3));
    }

    struct Run {
        clitest::ProgramResult result;
        std::map<std::string, std::vector<uint8_t>> outputs;
    };

    // One run into DEST, which then moves aside so that the next run sees the same
    // paths (messages name them) and the same starting state.
    Run RunInto(std::vector<std::string> args, const std::string& keepAs, const std::function<void()>& prepareDest) {
        ::mkdir(Dest().c_str(), 0777);
        if (prepareDest) prepareDest();
        args.insert(args.begin(), {"-d", Dest()});
        Run run;
        run.result = clitest::RunConverter(args, m_dir.File("config"));
        run.outputs = Tree(Dest());
        EXPECT_EQ(::rename(Dest().c_str(), m_dir.File(keepAs).c_str()), 0);
        return run;
    }

    void ExpectSameRuns(const std::vector<std::string>& args, const std::function<void()>& prepareDest = nullptr,
                        int expectedStatus = -1) {
        std::vector<std::string> one = args, many = args;
        one.insert(one.begin(), {"-j", "1"});
        many.insert(many.begin(), {"-j", "8"});
        const Run first = RunInto(one, "dest-j1-" + std::to_string(m_runs), prepareDest);
        const Run second = RunInto(many, "dest-j8-" + std::to_string(m_runs), prepareDest);
        ++m_runs;
        if (expectedStatus >= 0) {
            EXPECT_EQ(first.result.status, expectedStatus);
        }
        EXPECT_EQ(second.result.status, first.result.status);
        // A verbose line ends with the file's time, the one thing no two runs share.
        const std::regex time(", [0-9]+ ms\\)");
        EXPECT_EQ(std::regex_replace(second.result.out, time, ")"), std::regex_replace(first.result.out, time, ")"));
        EXPECT_EQ(second.result.err, first.result.err);
        EXPECT_EQ(second.outputs.size(), first.outputs.size());
        for (const auto& [path, bytes] : first.outputs) {
            auto it = second.outputs.find(path);
            ASSERT_NE(it, second.outputs.end()) << path << " missing with -j 8";
            EXPECT_TRUE(it->second == bytes) << path << " differs with -j 8";
        }
        for (const auto& entry : second.outputs) {
            EXPECT_EQ(entry.first.find(".vexo."), std::string::npos) << "temporary left behind: " << entry.first;
            EXPECT_EQ(first.outputs.count(entry.first), 1u) << entry.first << " only with -j 8";
        }
        m_last = first;
    }

    testsupport::TempDir m_dir;
    int m_runs = 0;
    Run m_last;
};

TEST_F(ParallelRuns, MixedFolderGivesTheSameRunAsOneFileAfterAnother) {
    MakeMixedFolder();
    ExpectSameRuns({"-v", "--ext", "bmp", In(), In("p61.pct"), In("p62.pct")}, nullptr, 2);
    // The run did what it says: good files converted, the others reported.
    EXPECT_NE(m_last.result.out.find("Conversion End"), std::string::npos);
    EXPECT_NE(m_last.result.err.find("File Invalid"), std::string::npos);
    EXPECT_NE(m_last.result.err.find("FileExeption = fileNotFound"), std::string::npos);
    EXPECT_NE(m_last.result.err.find("a FIFO"), std::string::npos);
    EXPECT_GE(m_last.outputs.size(), 30u);

    // The folder's FIFO and dangling link are reported as the same names given by themselves.
    ExpectSameRuns({"-v", In()}, nullptr, 2);                                  // JPEG outputs, joined
    ExpectSameRuns({"--jpeg", "multi", "--format", "png", In()}, nullptr, 2);  // bands back to back, PNG
    ExpectSameRuns({"-r", "--ext", "bmp", "--error-skip", In()}, nullptr, 2);  // sub-folder outputs
    // Two inputs of one name into one folder: the second is reported, not written.
    ExpectSameRuns({"--ext", "bmp", In("p00.pct"), In("sub/p00.pct"), In("p07.pct"), In("sub/p07.pct")}, nullptr, 1);
    EXPECT_NE(m_last.result.err.find("already written by an earlier file of this run"), std::string::npos);
    // Outputs that exist are kept with -n, whatever the threads prepared for them.
    ExpectSameRuns({"-n", "--ext", "bmp", In()}, [&] {
        WriteFileBytes(Dest() + "/p00.bmp", {'o', 'l', 'd'});
        WriteFileBytes(Dest() + "/p02.bmp", {'o', 'l', 'd'});
    });
    EXPECT_EQ(m_last.outputs["/p02.bmp"], (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(ParallelRuns, AFileErrorMidRunStopsBothAtTheSameFile) {
    MakeMixedFolder();
    // The output of p20 cannot be put in place: a folder holds its name. The run stops
    // there; files after it were already being prepared with -j 8 and leave nothing.
    for (const char* blocked : {"p20.bmp", "p00.bmp", "p59.bmp"}) {
        ExpectSameRuns({"--ext", "bmp", In()}, [&] { ::mkdir((Dest() + "/" + blocked).c_str(), 0777); }, 2);
        const std::string stem = std::string(blocked).substr(0, 3);
        EXPECT_NE(m_last.result.err.find("FileExeption"), std::string::npos) << blocked;
        for (const auto& entry : m_last.outputs) {
            if (entry.first.size() == 8 && entry.first.compare(1, 1, "p") == 0 && entry.first.find(".bmp") == 4) {
                EXPECT_LT(entry.first.substr(1, 3), stem) << entry.first << " written after the stop at " << blocked;
            }
        }
    }
}

// Few descriptors to be had: the files prepared ahead must not take them from the
// file whose turn it is.
TEST_F(ParallelRuns, ALowDescriptorLimitGivesTheSameRun) {
    MakeMixedFolder();
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const rlim_t descriptors : {rlim_t{24}, rlim_t{100}, rlim_t{300}}) {
        struct rlimit low = saved;
        low.rlim_cur = std::min(descriptors, saved.rlim_max);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        ExpectSameRuns({"--ext", "bmp", "--error-skip", In()}, nullptr, 2);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_EQ(m_last.result.err.find("otherFileError"), std::string::npos) << descriptors << ": " << m_last.result.err;
        EXPECT_GE(m_last.outputs.size(), 30u) << descriptors;
    }
}

// A file system that finds the disk full only as an output is synced, and only
// while the program writes other outputs beside it: the run still names (here: meets
// no) full disk as one file after another does.
TEST_F(ParallelRuns, AFullDiskSeenOnlyBySyncingGivesTheSameRun) {
    MakeMixedFolder();
    ASSERT_EQ(::setenv("LD_PRELOAD", VEXO_CROWDED_FSYNC_LIBRARY, 1), 0);
    ExpectSameRuns({"--ext", "bmp", "--error-skip", In()}, nullptr, 2);
    ::unsetenv("LD_PRELOAD");
    EXPECT_EQ(m_last.result.err.find("diskFull"), std::string::npos) << m_last.result.err;
    EXPECT_GE(m_last.outputs.size(), 30u);
}

// A destination with room for the first, slow picture but not for the quick one after
// it as well: one file after another, the second finds the disk full. With several
// jobs the second is written first, and the first's write is what fails; the run
// still names the second, as one file after another does, and keeps the first.
TEST_F(ParallelRuns, AFullDiskStopsAtTheFileThatOneAfterAnotherFindsIt) {
    const auto gradient = [](int x, int y) {
        return converttest::Rgb8{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y)};
    };
    WriteFileBytes(In("a.pct"), converttest::MakeDirectPict(1200, 1000, gradient));
    WriteFileBytes(In("b.pct"), converttest::MakeDirectPict(200, 200, gradient));
    WriteFileBytes(In("c.pct"), Indexed(1));
    // BMP sizes: 54 + 1000 rows of 3600 bytes (879 pages), 54 + 200 rows of 600 (30
    // pages); the disk holds the first and half the second.
    const long page = ::sysconf(_SC_PAGESIZE);
    const long pagesOfA = (54 + 3600L * 1000 + page - 1) / page;
    const long pagesOfB = (54 + 600L * 200 + page - 1) / page;
    const std::string size = "size=" + std::to_string((pagesOfA + pagesOfB / 2) * page) + ",mode=0777";
    ::mkdir(Dest().c_str(), 0777);
    for (const char* jobs : {"1", "8", "8", "8"}) {
        if (::mount("tmpfs", Dest().c_str(), "tmpfs", 0, size.c_str()) != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs at " << Dest() << ": " << std::strerror(errno);
        }
        const clitest::ProgramResult r = clitest::RunConverter(
            {"-j", jobs, "-d", Dest(), In("a.pct"), In("b.pct"), In("c.pct")}, m_dir.File("config"));
        const std::set<std::string> left = ListFolder(Dest());
        const std::vector<uint8_t> first =
            left.count("a.bmp") != 0 ? ReadFileBytes(Dest() + "/a.bmp") : std::vector<uint8_t>();
        ::umount2(Dest().c_str(), MNT_DETACH);
        EXPECT_EQ(r.status, 2) << jobs << ": " << r.err;
        EXPECT_EQ(r.out, "2 Files Input\n1 Files Output\nConversion End\n") << jobs;
        EXPECT_NE(r.err.find(Dest() + "/b.bmp: FileExeption = diskFull"), std::string::npos) << jobs << ": " << r.err;
        EXPECT_EQ(r.err.find("a.bmp"), std::string::npos) << jobs << ": " << r.err;
        EXPECT_EQ(left, std::set<std::string>{"a.bmp"}) << jobs;
        EXPECT_TRUE(first == converttest::DecodedBmp(converttest::MakeDirectPict(1200, 1000, gradient))) << jobs;
    }
}

TEST_F(ParallelRuns, JobsMustBeAWholeNumberInRange) {
    WriteFileBytes(In("a.pct"), Indexed(1));
    for (const char* bad : {"0", "-2", "x", "257", "1.5", ""}) {
        const clitest::ProgramResult r = clitest::RunConverter({"-j", bad, "-d", Dest(), In("a.pct")}, m_dir.File("config"));
        EXPECT_EQ(r.status, 64) << bad;
        EXPECT_NE(r.err.find("-j/--jobs must be a whole number from 1 to 256"), std::string::npos) << r.err;
    }
    for (const char* good : {"1", "3", "256", " 2 "}) {
        const clitest::ProgramResult r = clitest::RunConverter({"--jobs", good, "-d", Dest(), In("a.pct")}, m_dir.File("config"));
        EXPECT_EQ(r.status, 0) << good << ": " << r.err;
        EXPECT_EQ(ReadFileBytes(Dest() + "/a.bmp"), converttest::DecodedBmp(Indexed(1))) << good;
    }
    const clitest::ProgramResult help = clitest::RunConverter({"--help"}, m_dir.File("config"));
    EXPECT_NE(help.out.find("-j, --jobs N"), std::string::npos);
}

}  // namespace
