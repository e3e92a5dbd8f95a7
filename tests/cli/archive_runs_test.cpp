// vexo-convert as an archive's tool: outputs keep their source's date and the
// resolution the picture records, the report says what each picture is, outputs of
// clashing names can all be kept, and one picture goes to a named file or to
// standard output. Real processes on real files; dates are checked with stat, the
// resolution with ImageMagick's identify and by the bytes of the BMP header.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>

#include <fstream>
#include <set>

#include "tests/cli/cli_runner.h"
#include "tests/support/mac_writer.h"
#include "tests/support/test_paths.h"

namespace {

using clitest::ProgramResult;
using testsupport::Bytes;
using testsupport::CorpusFile;
using testsupport::FileExists;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;

// 1996-03-04 05:06:07 UTC, worked out by hand: 9559 days from 1970 to 1996-03-04
// (26 years with 6 leap days, then 31 + 29 + 3 days) times 86400, plus 18367 s.
constexpr int64_t kOldDate = 825915967;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int64_t ModifiedSeconds(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec);
}

void SetModified(const std::string& path, int64_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

void StoreBE32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t LoadLE32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

class ArchiveRuns : public clitest::ConverterFolderTest {
protected:
    ArchiveRuns() : ConverterFolderTest("tm_MARBLES.PCT") {}
    // What a shell command prints, its standard error dropped.
    std::string Output(const std::string& command) {
        const std::string file = m_tmp.File("command.txt");
        if (testsupport::RunCommand(command + " > " + Quote(file) + " 2>/dev/null") != 0) return "(failed)";
        const Bytes b = ReadFileBytes(file);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(ArchiveRuns, OutputsKeepTheSourcesDateUnlessToldNot) {
    const std::string picture = Copy("tm_TRU256.PCT", "old.pct");
    SetModified(picture, kOldDate);
    const std::string out = m_tmp.File("out");
    for (const char* format : {"bmp", "png"}) {
        const ProgramResult r = Run({"-q", "--format", format, "-d", out, picture});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ModifiedSeconds(out + "/old." + format), kOldDate) << format;
    }
    // A JPEG output of JPEG bands too.
    const std::string bands = Copy("tm_qt_jpeg.pict", "bands.pict");
    SetModified(bands, kOldDate + 60);
    ASSERT_EQ(Run({"-q", "-d", out, bands}).status, 0);
    EXPECT_EQ(ModifiedSeconds(out + "/bands.jpg"), kOldDate + 60);

    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const ProgramResult r = Run({"-q", "--no-preserve", "-d", m_tmp.File("now"), picture});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(ModifiedSeconds(m_tmp.File("now/old.bmp")), before - 1);
}

TEST_F(ArchiveRuns, PicturesOfMacFilesTakeTheContainersDate) {
    const Bytes venus = ReadFileBytes(CorpusFile("tm_VENUS.PCT"));
    testsupport::TestMacFile file;
    file.name = "Venus";
    file.dataFork = venus;
    // MacBinary II: the modification date is the big-endian count of seconds since
    // 1904-01-01 at byte 95 (2082844800 s before 1970), under the header's CRC.
    Bytes macBinary = testsupport::WriteMacBinary(file, 2);
    StoreBE32(macBinary, 95, static_cast<uint32_t>(kOldDate + 2082844800));
    const uint16_t crc = testsupport::Crc16Xmodem(macBinary.data(), 124);
    macBinary[124] = static_cast<uint8_t>(crc >> 8);
    macBinary[125] = static_cast<uint8_t>(crc);
    const std::string bin = In("Venus.bin", macBinary);

    // A plain picture with an AppleDouble beside it, laid out by hand: a File Dates
    // entry (creation, modification, backup, access: seconds since 2000-01-01 UTC,
    // 946684800 s after 1970) and a resource fork with one PICT resource.
    testsupport::TestResource resource;
    resource.id = 128;
    resource.data = Bytes(venus.begin() + 512, venus.end());
    const Bytes fork = testsupport::WriteResourceFork({resource});
    const uint32_t datesAt = 26 + 2 * 12;
    const uint32_t forkAt = datesAt + 16;
    Bytes appleDouble(forkAt + fork.size(), 0);
    StoreBE32(appleDouble, 0, 0x00051607);
    StoreBE32(appleDouble, 4, 0x00020000);
    appleDouble[24] = 0;
    appleDouble[25] = 2;
    StoreBE32(appleDouble, 26, 8);
    StoreBE32(appleDouble, 30, datesAt);
    StoreBE32(appleDouble, 34, 16);
    StoreBE32(appleDouble, 38, 2);
    StoreBE32(appleDouble, 42, forkAt);
    StoreBE32(appleDouble, 46, static_cast<uint32_t>(fork.size()));
    const uint32_t modified = static_cast<uint32_t>(kOldDate + 3600 - 946684800);
    StoreBE32(appleDouble, datesAt, modified - 100);
    StoreBE32(appleDouble, datesAt + 4, modified);
    for (size_t i = 0; i < fork.size(); ++i) appleDouble[forkAt + i] = fork[i];
    const std::string plain = In("Beside.pct", venus);
    In("._Beside.pct", appleDouble);
    SetModified(bin, kOldDate + 7777);  // the files' own dates are not the ones kept
    SetModified(plain, kOldDate + 7777);

    const std::string out = m_tmp.File("out");
    const ProgramResult r = Run({"-q", "--ext", "bmp", "-d", out, bin, plain});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListFolder(out), (std::set<std::string>{"Venus.bmp", "Beside.bmp", "Beside_PICT128.bmp"}));
    EXPECT_EQ(ModifiedSeconds(out + "/Venus.bmp"), kOldDate);
    EXPECT_EQ(ModifiedSeconds(out + "/Beside.bmp"), kOldDate + 3600);
    EXPECT_EQ(ModifiedSeconds(out + "/Beside_PICT128.bmp"), kOldDate + 3600);
}

TEST_F(ArchiveRuns, TheRecordedResolutionGoesIntoPngAndBmp) {
    if (!testsupport::HaveProgram("identify")) GTEST_SKIP() << "ImageMagick's identify is not installed";
    // tm_MARBLES.PCT: an extended header of 300 dpi over a 1419 x 1001 pixel map.
    const std::string marbles = CorpusFile("tm_MARBLES.PCT");
    const std::string out = m_tmp.File("out");
    ASSERT_EQ(Run({"-q", "--format", "png", "-d", out, marbles}).status, 0);
    ASSERT_EQ(Run({"-q", "-d", out, marbles}).status, 0);
    // 300 dpi is 11811.02 pixels per metre, stored as 11811 in both files; PNG keeps
    // metres, which identify shows per centimetre, and in inches is 300 to 4 places.
    const std::string inches =
        Output("identify -units PixelsPerInch -format '%[fx:round(resolution.x)] %[fx:round(resolution.y)]' " +
               Quote(out + "/tm_MARBLES.png"));
    EXPECT_EQ(inches, "300 300");
    const std::string centimetres = Output("identify -format '%x' " + Quote(out + "/tm_MARBLES.png"));
    EXPECT_NEAR(std::stod(centimetres), 118.11, 1e-6);
    const Bytes bmp = ReadFileBytes(out + "/tm_MARBLES.bmp");
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(LoadLE32(bmp, 38), 11811u);
    EXPECT_EQ(LoadLE32(bmp, 42), 11811u);
    EXPECT_EQ(Output("identify -units PixelsPerInch -format '%[fx:round(resolution.x)]' " +
                     Quote(out + "/tm_MARBLES.bmp")),
              "300");

    // A BMP of JPEG bands, written as they decode: the same fields.
    const std::string bands = CorpusFile("tm_qt_jpeg.pict");
    ASSERT_EQ(Run({"-q", "--ext", "bmp", "-d", out, bands}).status, 0);
    const Bytes bandsBmp = ReadFileBytes(out + "/tm_qt_jpeg.bmp");
    ASSERT_GT(bandsBmp.size(), 54u);
    // Its image description says 72 dpi: 2834.6 pixels per metre.
    EXPECT_EQ(LoadLE32(bandsBmp, 38), 2835u);
    EXPECT_EQ(LoadLE32(bandsBmp, 42), 2835u);
}

TEST_F(ArchiveRuns, TheReportSaysWhatEachPictureIs) {
    const std::string report = m_tmp.File("report.jsonl");
    // A copy cut short: the picture converts with what it holds, and says so.
    Bytes cut = ReadFileBytes(CorpusFile("tm_TRU256.PCT"));
    cut.resize(cut.size() * 2 / 3);
    const std::string shortened = In("cut.pct", cut);
    const ProgramResult r = Run({"-q", "--report", report, "-d", m_tmp.File("out"), CorpusFile("tm_MARBLES.PCT"),
                                 CorpusFile("tm_J19.pict"), shortened});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = clitest::ReportLines(report);
    ASSERT_EQ(lines.size(), 3u);
    // Facts of the corpus's own description: MARBLES a version-2 picture with a frame
    // of 341 x 240 and one 32-bit pixel map at 300 dpi; J19 a frame of 640 x 480 with
    // three JPEG bands and three placeholder bitmaps.
    EXPECT_NE(lines[0].find("\"version\":2,\"dpi\":{\"x\":300,\"y\":300},"
                            "\"frame\":{\"left\":0,\"top\":0,\"right\":341,\"bottom\":240},"
                            "\"images\":1,\"codec\":null,\"warnings\":[]"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("\"frame\":{\"left\":0,\"top\":0,\"right\":640,\"bottom\":480},\"images\":6,"
                            "\"codec\":\"jpeg\""),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("\"warnings\":[\"picture data ends early: "), std::string::npos) << lines[2];
}

TEST_F(ArchiveRuns, KeepExtensionKeepsEveryOutputOfClashingNames) {
    for (const char* name : {"photo.pct", "photo.PICT", "photo.pic"}) Copy("tm_TRU256.PCT", name);
    const std::string in = m_tmp.File("in");
    const ProgramResult clash = Run({"-d", m_tmp.File("one"), in});
    EXPECT_EQ(clash.status, 1);
    EXPECT_EQ(ListFolder(m_tmp.File("one")), (std::set<std::string>{"photo.bmp"}));
    // Folders are taken in byte order: photo.PICT first, then photo.pct and photo.pic.
    const std::string hint =
        " already written by an earlier file of this run; --keep-extension names each output after its whole input "
        "name and keeps both\n";
    EXPECT_EQ(clash.err, in + "/photo.pct: output " + m_tmp.File("one") + "/photo.bmp" + hint + in +
                             "/photo.pic: output " + m_tmp.File("one") + "/photo.bmp" + hint);

    const ProgramResult kept = Run({"-q", "--keep-extension", "--format", "png", "-d", m_tmp.File("all"), in});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(ListFolder(m_tmp.File("all")),
              (std::set<std::string>{"photo.pct.png", "photo.PICT.png", "photo.pic.png"}));
}

TEST_F(ArchiveRuns, OnePictureToANamedFileOrToStandardOutput) {
    const bool identify = testsupport::HaveProgram("identify");
    const std::string marbles = CorpusFile("tm_MARBLES.PCT");
    const std::string bands = CorpusFile("tm_qt_jpeg.pict");
    struct Case {
        std::string input;
        std::string output;
        const char* format;  // as identify names it
    };
    const Case cases[] = {
        {marbles, m_tmp.File("a.png"), "PNG 1419 1001"},
        {marbles, m_tmp.File("b.BMP"), "BMP3 1419 1001"},
        {bands, m_tmp.File("c.jpg"), "JPEG 500 662"},
        {bands, m_tmp.File("d.png"), "PNG 500 662"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run({c.input, c.output});
        EXPECT_EQ(r.status, 0) << c.output << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.output;
        EXPECT_EQ(r.err, "") << c.output;
        if (identify) {
            EXPECT_EQ(Output("identify -format '%m %w %h' " + Quote(c.output)), c.format) << c.output;
        } else {
            EXPECT_TRUE(FileExists(c.output)) << c.output;
        }
    }
    // -o does the same; a picture without JPEG bands is not written as a .jpg.
    EXPECT_EQ(Run({"-o", m_tmp.File("e.bmp"), marbles}).status, 0);
    const ProgramResult notJpeg = Run({marbles, m_tmp.File("f.jpg")});
    EXPECT_EQ(notJpeg.status, 1);
    EXPECT_EQ(notJpeg.err, marbles + ": a picture without JPEG bands cannot be written as JPEG: name the output "
                                     ".png or .bmp\n");
    EXPECT_FALSE(FileExists(m_tmp.File("f.jpg")));
    // Standard output carries the picture and nothing else, byte for byte the file.
    const ProgramResult piped = Run({"-o", "-", "--format", "png", marbles});
    EXPECT_EQ(piped.status, 0) << piped.err;
    const Bytes named = ReadFileBytes(m_tmp.File("a.png"));
    EXPECT_EQ(piped.out, std::string(named.begin(), named.end()));
    // Usage: two FILEs with -o, -o with --dest, an output name of no image type.
    EXPECT_EQ(Run({"-o", m_tmp.File("g.png"), marbles, bands}).status, 64);
    EXPECT_EQ(Run({"-o", m_tmp.File("g.png"), "-d", m_tmp.File("x"), marbles}).status, 64);
    EXPECT_EQ(Run({"-o", m_tmp.File("g.tif"), marbles}).status, 64);
    EXPECT_FALSE(FileExists(m_tmp.File("g.png")));
}

TEST_F(ArchiveRuns, NoProfileTakesTheDefaultsAndDashHIsHelp) {
    ::mkdir(m_tmp.File("config/vexo").c_str(), 0777);
    std::ofstream(m_tmp.File("config/vexo/vexo.ini")) << "[Option]\nformat=png\next=bmp\n";
    const std::string marbles = CorpusFile("tm_MARBLES.PCT");
    const std::string bands = CorpusFile("tm_qt_jpeg.pict");
    ASSERT_EQ(Run({"-q", "-d", m_tmp.File("profile"), marbles, bands}).status, 0);
    EXPECT_EQ(ListFolder(m_tmp.File("profile")), (std::set<std::string>{"tm_MARBLES.png", "tm_qt_jpeg.png"}));
    ASSERT_EQ(Run({"-q", "--no-profile", "-d", m_tmp.File("defaults"), marbles, bands}).status, 0);
    EXPECT_EQ(ListFolder(m_tmp.File("defaults")), (std::set<std::string>{"tm_MARBLES.bmp", "tm_qt_jpeg.jpg"}));
    EXPECT_EQ(Run({"--no-profile", "--profile", m_tmp.File("config/vexo/vexo.ini"), "-d", m_tmp.File("x"), marbles})
                  .status,
              64);

    const ProgramResult shortHelp = Run({"-h"});
    const ProgramResult longHelp = Run({"--help"});
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, longHelp.out);
    EXPECT_NE(shortHelp.out.find("--keep-extension"), std::string::npos);
}

}  // namespace
