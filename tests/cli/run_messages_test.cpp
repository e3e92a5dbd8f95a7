// What vexo-convert says of a run: refusals with their reasons, notices that are not
// errors, a summary that adds up (on standard output and as the report's last
// line), the exit status, and the hint for a folder whose pictures are all below
// it. Real processes on real files; the expected texts are the ones users are told.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <set>

#include "tests/cli/cli_runner.h"
#include "tests/support/mac_writer.h"
#include "tests/support/test_paths.h"

namespace {

using clitest::ProgramResult;
using testsupport::Bytes;
using testsupport::CorpusFile;
using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The summary line with its time matched as any tenths of a second.
void ExpectSummary(const std::string& summary, const std::string& counts) {
    const std::regex pattern(counts + "; [0-9]+\\.[0-9] s");
    EXPECT_TRUE(std::regex_match(summary, pattern)) << summary << "\nnot: " << counts;
}

class RunMessages : public clitest::ConverterFolderTest {
protected:
    RunMessages() : ConverterFolderTest("tm_TRU256.PCT") {}
};

TEST_F(RunMessages, RefusalsSayWhatTheFileIs) {
    const std::string readme = "These pictures came off the studio's Quadra.\n";
    const std::string text = In("readme.pct", Bytes(readme.begin(), readme.end()));
    const std::string zeros = In("zeros.pct", Bytes(700, 0));
    const std::string jpeg = In("photo.pict", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
    // A MacBinary II file of a text document: no picture in its data fork, no
    // resource fork at all.
    testsupport::TestMacFile document;
    document.name = "Notes";
    document.type = "TEXT";
    document.creator = "ttxt";
    document.dataFork = Bytes(readme.begin(), readme.end());
    const std::string bin = In("Notes.bin", testsupport::WriteMacBinary(document, 2));
    const std::string missing = m_tmp.File("in/missing.pct");

    const ProgramResult r = Run({"-d", m_tmp.File("out"), text, zeros, jpeg, bin, missing});
    EXPECT_EQ(r.status, 2) << "an input that cannot be read";
    EXPECT_EQ(r.err, text + ": File Invalid 11: a text file\n" + zeros +
                         ": File Invalid 12: not a PICT picture (no picture header at byte 10 or 522)\n" + jpeg +
                         ": File Invalid 11: a JPEG file\n" + bin +
                         ": File Invalid 12: no picture in its data fork and no PICT resource (MacBinary, type "
                         "'TEXT', creator 'ttxt')\n" +
                         missing + ": FileExeption = fileNotFound: the file or folder does not exist\n");
    ExpectSummary(r.summary,
                  "5 pictures: 0 converted, 0 converted with warnings, 0 kept, 4 not pictures, 0 damaged, 1 unreadable");
    // Without the unreadable input the status is that of pictures not converted.
    EXPECT_EQ(Run({"-q", "-d", m_tmp.File("out"), text, zeros}).status, 1);

    // Over the pixel limit: said so, not called invalid, and not silenced by --error-skip.
    const std::string picture = Copy("tm_TRU256.PCT", "big.pct");
    const ProgramResult large = Run({"--error-skip", "--max-pixels", "1000", "-d", m_tmp.File("out"), picture, text});
    EXPECT_EQ(large.status, 1);
    EXPECT_EQ(large.err, picture + ": larger than --max-pixels (256 \xC3\x97 64 pixels)\n");
    ExpectSummary(large.summary, "2 pictures: 0 converted, 0 converted with warnings, 0 kept, 1 not a picture, 0 "
                                 "damaged, 0 unreadable, 1 too large");
}

TEST_F(RunMessages, NoticesAreNotErrors) {
    // ms_art_icon2: a QuickTime picture of the 'rpza' codec, no JPEG data: asked for
    // as JPEG it becomes a bitmap, with a notice; not asked, nothing is said.
    const std::string rpza = CorpusFile("ms_art_icon2_PICT27684.pict");
    if (rpza.empty()) GTEST_SKIP() << "corpus file ms_art_icon2_PICT27684.pict not found";
    const ProgramResult unasked = Run({"--format", "png", "-d", m_tmp.File("a"), rpza});
    EXPECT_EQ(unasked.status, 0);
    EXPECT_EQ(unasked.err, "");
    EXPECT_TRUE(FileExists(m_tmp.File("a/ms_art_icon2_PICT27684.png")));

    const ProgramResult asked = Run({"--ext", "jpg", "--format", "png", "-d", m_tmp.File("b"), rpza});
    EXPECT_EQ(asked.status, 0) << "a notice never changes the exit status";
    EXPECT_EQ(asked.err, rpza + ": the picture holds no JPEG data: written as PNG\n");
    ExpectSummary(asked.summary,
                  "1 picture: 0 converted, 1 converted with warnings, 0 kept, 0 not pictures, 0 damaged, 0 unreadable");

    const ProgramResult quiet = Run({"-q", "--ext", "jpg", "-d", m_tmp.File("c"), rpza});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");

    // A picture whose data ends early is written with a warning, still exit 0.
    Bytes cut = ReadFileBytes(CorpusFile("tm_TRU256.PCT"));
    cut.resize(cut.size() / 2);
    const std::string shortened = In("cut.pct", cut);
    const ProgramResult warned = Run({"-d", m_tmp.File("d"), shortened});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err.rfind(shortened + ": picture data ends early: ", 0), 0u) << warned.err;
    EXPECT_EQ(Run({"-q", "-d", m_tmp.File("e"), shortened}).err, "");
}

TEST_F(RunMessages, TheSummaryAddsUpOnTheTerminalAndInTheReport) {
    const std::string good = Copy("tm_TRU256.PCT", "good.pct");
    const std::string kept = Copy("tm_TRU256.PCT", "kept.pct");
    Bytes cut = ReadFileBytes(CorpusFile("tm_TRU256.PCT"));
    cut.resize(cut.size() / 2);
    const std::string warned = In("warned.pct", cut);
    const std::string text = In("text.pct", Bytes(600, 'x'));
    const Bytes whole = ReadFileBytes(good);
    const std::string damaged = In("damaged.pct", Bytes(whole.begin(), whole.begin() + 600));
    const std::string out = m_tmp.File("out");
    ::mkdir(out.c_str(), 0777);
    WriteFileBytes(out + "/kept.bmp", Bytes{'o', 'l', 'd'});
    const std::string report = m_tmp.File("report.jsonl");

    const ProgramResult r =
        Run({"-n", "--report", report, "-d", out, good, kept, warned, text, damaged, m_tmp.File("in/gone.pct")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "6 Files Input\n2 Files Output\nConversion End\n");
    const std::string counts =
        "6 pictures: 1 converted, 1 converted with warnings, 1 kept, 1 not a picture, 1 damaged, 1 unreadable";
    ExpectSummary(r.summary, counts);

    // The report's last line has the same counts, and there is one line per input before it.
    const std::vector<std::string> lines = testsupport::ReadFileLines(report);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(std::regex_match(lines.back(),
                                 std::regex("\\{\"summary\":\\{\"pictures\":6,\"converted\":1,\"converted_with_"
                                            "warnings\":1,\"kept\":1,\"not_pictures\":1,\"damaged\":1,\"unreadable\":"
                                            "1,\"too_large\":0,\"not_decoded\":0,\"names_taken\":0,\"not_written\":0,\"milliseconds\":"
                                            "[0-9]+\\}\\}")))
        << lines.back();

    // --summary: the summary in place of the counts.
    const ProgramResult brief = Run({"-n", "--summary", "-d", out, good, kept});
    EXPECT_EQ(brief.status, 0);
    EXPECT_EQ(brief.out, "Conversion End\n");
    ExpectSummary(brief.summary,
                  "2 pictures: 0 converted, 0 converted with warnings, 2 kept, 0 not pictures, 0 damaged, 0 unreadable");
}

TEST_F(RunMessages, AFolderWhosePicturesAreAllBelowSuggestsRecursion) {
    for (const char* d : {"in/archive", "in/archive/1996", "in/archive/1997"}) ::mkdir(m_tmp.File(d).c_str(), 0777);
    Copy("tm_TRU256.PCT", "archive/1996/a.pct");
    Copy("tm_TRU256.PCT", "archive/1996/b.pict");
    Copy("tm_TRU256.PCT", "archive/1997/c.pic");
    In("archive/index.txt", Bytes{'x'});
    const std::string folder = m_tmp.File("in/archive");
    const ProgramResult flat = Run({"-d", m_tmp.File("out"), folder});
    EXPECT_EQ(flat.status, 1);
    EXPECT_EQ(flat.err, folder + ": no pictures here; 3 in subfolders: use -r\n");
    EXPECT_EQ(flat.out, "0 Files Input\n0 Files Output\nConversion End\n");

    const ProgramResult deep = Run({"-q", "-r", "-d", m_tmp.File("out"), folder});
    EXPECT_EQ(deep.status, 0) << deep.err;
    EXPECT_EQ(deep.err, "");
    EXPECT_TRUE(FileExists(m_tmp.File("out/1997/c.bmp")));
}

}  // namespace
