// The BMP output of a picture of JPEG bands goes to its file band by band while the
// picture decodes, from the threads that decode it, with the rest written at the end.
// Real vexo-convert processes, one thread and several: the file that lands under its
// final name is whole and holds every byte of the image decoded in memory one band
// after another, and where the bands are whole, libjpeg-turbo's decode of each band
// (within the accurate IDCT's 2 levels) with the rows no band covers black; a
// picture sent back to the one-band-after-another decode is written whole as well.
// A destination too small for the output fails as a full disk, with nothing left.
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp/bmp_file.h"
#include "base/thread_pool.h"
#include "pict/decode_pict.h"
#include "pict/pict_scanner.h"
#include "platform/file.h"
#include "tests/cli/cli_runner.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

constexpr int kWidth = 203;  // rows padded to 612 bytes, not a whole number of MCUs
constexpr int kHeight = 160;

struct Band {
    int top;
    int rows;
    oracle::Sampling sampling = oracle::Sampling::k420;
    bool cutInFirstMcu = false;  // two bytes of scan data: the rest of the MCU is the band before's
};

struct Case {
    const char* name;
    std::vector<Band> bands;
    bool whole;  // every band undamaged: each checked against libjpeg-turbo
};

const Case kCases[] = {
    {"side by side", {{0, 40}, {40, 40}, {80, 40}, {120, 40}}, true},
    {"overlapping, the bottom rows covered by none", {{0, 48}, {40, 48, oracle::Sampling::k444}, {80, 40}}, true},
    {"a later band hiding part of an earlier one", {{0, 96}, {24, 32, oracle::Sampling::kGray}, {96, 64}}, true},
    {"a band reading blocks the band before left",
     {{0, 48, oracle::Sampling::kGray}, {32, 32, oracle::Sampling::k420, true}, {64, 96}},
     false},
};

size_t ScanDataStart(const std::vector<uint8_t>& jpeg) {
    for (size_t i = 2; i + 4 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]);
    }
    return 0;
}

testsupport::CompressedPictSpec BuildSpec(const Case& c, uint32_t seed) {
    const oracle::RgbImage image = oracle::MakeImage(kWidth, kHeight, oracle::Pattern::kPhoto, seed);
    testsupport::CompressedPictSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    for (const Band& b : c.bands) {
        oracle::EncodeOptions options;
        options.sampling = b.sampling;
        testsupport::CompressedBand band =
            testsupport::EncodeBands(testsupport::CropRows(image, b.top, b.rows), {b.rows}, options)[0];
        band.top = static_cast<int16_t>(b.top);
        if (b.cutInFirstMcu) band.jpeg.resize(ScanDataStart(band.jpeg) + 2);
        spec.bands.push_back(std::move(band));
    }
    return spec;
}

// The picture decoded in this process, one band after another (a decode given no
// threads), into memory.
std::vector<uint8_t> DecodedInMemory(const std::string& path) { return converttest::DecodedBmpOfFile(path); }

class StreamedBmpRuns : public testing::Test {
protected:
    void SetUp() override {
        ::mkdir(m_dir.File("config").c_str(), 0777);
        ::mkdir(m_dir.File("in").c_str(), 0777);
    }
    std::string In(const std::string& name) const { return m_dir.File("in") + "/" + name; }
    clitest::ProgramResult Run(const std::vector<std::string>& args) {
        return clitest::RunConverter(args, m_dir.File("config"));
    }
    testsupport::TempDir m_dir;
};

TEST_F(StreamedBmpRuns, TheOutputHoldsTheWholeImageOnOneThreadAndSeveral) {
    uint32_t seed = 3;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const testsupport::CompressedPictSpec spec = BuildSpec(c, seed++);
        const std::string input = In("photo.pct");
        WriteFileBytes(input, testsupport::BuildCompressedPict(spec).bytes);
        const std::vector<uint8_t> expected = DecodedInMemory(input);
        BmpLayout layout;
        ASSERT_TRUE(BmpImageLayout(24, kWidth, kHeight, layout));
        ASSERT_EQ(expected.size(), static_cast<size_t>(layout.length));

        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            const std::string out = m_dir.File(std::string("out") + jobs + "-" + std::to_string(seed));
            ::mkdir(out.c_str(), 0777);
            // An earlier, longer file of the name is replaced whole, not written over.
            WriteFileBytes(out + "/photo.bmp", std::vector<uint8_t>(expected.size() + 4096, 0xA5));
            const clitest::ProgramResult r = Run({"-q", "-j", jobs, "--ext", "bmp", "-d", out, input});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(ListFolder(out), std::set<std::string>{"photo.bmp"}) << "no temporary left";
            const std::vector<uint8_t> bmp = ReadFileBytes(out + "/photo.bmp");
            ASSERT_EQ(bmp.size(), expected.size());
            size_t differing = 0, first = 0;
            for (size_t i = bmp.size(); i-- > 0;) {
                if (bmp[i] != expected[i]) ++differing, first = i;
            }
            EXPECT_EQ(differing, 0u) << "first differing byte " << first;

            if (!c.whole) continue;
            // Each band's visible rows (those no later band covers) against libjpeg-turbo.
            std::vector<int> owner(kHeight, -1);
            for (size_t b = 0; b < c.bands.size(); ++b) {
                for (int y = c.bands[b].top; y < c.bands[b].top + c.bands[b].rows; ++y) owner[y] = static_cast<int>(b);
            }
            for (size_t b = 0; b < c.bands.size(); ++b) {
                const oracle::DecodeResult ref = oracle::DecodeJpeg(spec.bands[b].jpeg);
                ASSERT_TRUE(ref.ok) << ref.message;
                for (int y = c.bands[b].top; y < c.bands[b].top + c.bands[b].rows; ++y) {
                    if (owner[y] != static_cast<int>(b)) continue;
                    const oracle::Difference d = oracle::CompareBmp24(
                        bmp.data(), kWidth, kHeight, testsupport::CropRows(ref.image, y - c.bands[b].top, 1), y);
                    ASSERT_EQ(d.pixelsCompared, kWidth);
                    EXPECT_LE(d.maxAbs, 2) << "band " << b << ", row " << y;
                }
            }
            for (int y = 0; y < kHeight; ++y) {
                if (owner[y] >= 0) continue;
                const uint8_t* row = bmp.data() + layout.headerSize + int64_t{layout.stride} * (kHeight - 1 - y);
                EXPECT_EQ(std::count(row, row + layout.stride, uint8_t{0}), layout.stride) << "row " << y << " black";
            }
        }
    }
}

// strace -f -y follows the output's temporary: every byte of the BMP reaches it in
// writes that have all returned before its fsync begins, and that fsync has returned
// before the rename that puts it in place begins; one thread and several alike.
TEST_F(StreamedBmpRuns, TheBandsAreWrittenThenSyncedThenRenamed) {
    if (!testsupport::HaveProgram("strace")) GTEST_SKIP() << "strace is not installed: writes and syncs not followed";
    const std::string input = In("photo.pct");
    WriteFileBytes(input, testsupport::BuildCompressedPict(BuildSpec(kCases[0], 21)).bytes);
    BmpLayout layout;
    ASSERT_TRUE(BmpImageLayout(24, kWidth, kHeight, layout));
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const std::string out = m_dir.File(std::string("traced") + jobs);
        const std::string trace = m_dir.File(std::string("trace") + jobs + ".txt");
        const int status = testsupport::RunCommand(
            "ASAN_OPTIONS=detect_leaks=0 XDG_CONFIG_HOME='" + m_dir.File("config") +
            "' strace -f -y -e trace=write,pwrite64,fsync,rename,renameat,renameat2 -o '" + trace + "' '" +
            clitest::ConverterPath() + "' -q -j " + jobs + " --ext bmp -d '" + out + "' '" + input + "' 2>/dev/null");
        const std::vector<uint8_t> bytes = ReadFileBytes(trace);
        const std::string text(bytes.begin(), bytes.end());
        if (status != 0 && text.empty()) GTEST_SKIP() << "strace cannot trace here (status " << status << ")";
        ASSERT_EQ(status, 0) << text;
        ASSERT_EQ(ReadFileBytes(out + "/photo.bmp").size(), static_cast<size_t>(layout.length));

        // Calls on the temporary, by line: a call strace splits ("<unfinished ...>",
        // then "<... NAME resumed>") begins on its first line and returns on its second.
        static const std::regex call(R"re(^(\d+) +(p?write(?:64)?|fsync|rename[a-z0-9]*)\((?:\d+<[^>]*\.tmp>|.*"[^"]*\.tmp", )(.*))re");
        static const std::regex resumed(R"(^(\d+) +<\.\.\. (p?write(?:64)?|fsync|rename[a-z0-9]*) resumed>.*= (-?\d+))");
        static const std::regex result(R"(= (-?\d+)(?: [A-Z]+.*)?$)");
        std::map<std::string, std::string> pending;  // pid -> call on the temporary under way
        int64_t written = 0;
        int line = 0, lastWriteReturned = -1, syncBegan = -1, syncReturned = -1, renameBegan = -1;
        const std::vector<std::string> lines = testsupport::ReadFileLines(trace);
        for (; line < static_cast<int>(lines.size()); ++line) {
            const std::string& l = lines[static_cast<size_t>(line)];
            std::smatch m;
            std::string name;
            int64_t value = 0;
            bool returned = false;
            if (std::regex_search(l, m, call)) {
                name = m[2].str();
                if (name == "fsync" && syncBegan < 0) syncBegan = line;
                if (name.rfind("rename", 0) == 0 && renameBegan < 0) renameBegan = line;
                std::smatch r;
                const std::string rest = m[3].str();
                if (rest.find("<unfinished") != std::string::npos) {
                    pending[m[1].str()] = name;
                } else if (std::regex_search(rest, r, result)) {
                    returned = true;
                    value = std::stoll(r[1].str());
                }
            } else if (std::regex_search(l, m, resumed) && pending.count(m[1].str()) != 0) {
                name = pending[m[1].str()];
                pending.erase(m[1].str());
                returned = true;
                value = std::stoll(m[3].str());
            }
            if (!returned) continue;
            if (name.find("write") != std::string::npos) {
                ASSERT_GE(value, 0) << l;
                written += value;
                lastWriteReturned = line;
            } else if (name == "fsync" && value == 0 && syncReturned < 0) {
                syncReturned = line;
            }
        }
        EXPECT_EQ(written, layout.length) << text;
        EXPECT_GE(syncBegan, 0) << text;
        EXPECT_LT(lastWriteReturned, syncBegan) << "every write returned before the fsync began\n" << text;
        EXPECT_GE(syncReturned, 0) << text;
        EXPECT_GE(renameBegan, 0) << text;
        EXPECT_LT(syncReturned, renameBegan) << "the fsync returned before the rename began\n" << text;
    }
}

// A 64 KB destination for a 98 KB output: the bands that fail to reach the file are
// reported as the full disk they met, naming the output, from whichever thread met
// it; nothing partial or temporary stays.
TEST_F(StreamedBmpRuns, AFullDestinationFailsTheOutputAndLeavesNothing) {
    const std::string out = m_dir.File("small");
    ::mkdir(out.c_str(), 0777);
    if (::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs at " << out << ": " << std::strerror(errno);
    }
    WriteFileBytes(In("photo.pct"), testsupport::BuildCompressedPict(BuildSpec(kCases[0], 9)).bytes);
    std::vector<clitest::ProgramResult> runs;
    std::vector<std::set<std::string>> left;
    for (const char* jobs : {"1", "4"}) {
        runs.push_back(Run({"-j", jobs, "--ext", "bmp", "-d", out, In("photo.pct")}));
        left.push_back(ListFolder(out));
    }
    ::umount2(out.c_str(), MNT_DETACH);
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(k == 0 ? "-j 1" : "-j 4");
        EXPECT_EQ(runs[k].status, 2) << runs[k].err;
        EXPECT_EQ(runs[k].out, "1 Files Input\n0 Files Output\nConversion End\n");
        EXPECT_NE(runs[k].err.find(out + "/photo.bmp: FileExeption = diskFull"), std::string::npos) << runs[k].err;
        EXPECT_TRUE(left[k].empty()) << *left[k].begin();
    }
}

}  // namespace
