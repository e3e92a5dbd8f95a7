// vexo-convert end to end on real temporary folders: exit statuses, the texts on
// standard error and output, folder operands, profile and overrides, and the
// progress line only on a terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "tests/cli/cli_runner.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using clitest::ProgramResult;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::vector<uint8_t> Picture() { return converttest::SmallIndexedPict(); }

std::vector<uint8_t> CompressedPicture() { return clitest::PhotoBandsPicture(3); }

class VexoConvert : public clitest::ConverterFolderTest {
protected:
    std::string Config() const { return m_tmp.File("config"); }
};

TEST_F(VexoConvert, ConvertsEveryFileAndReportsTheCounts) {
    const std::string a = In("a.pct", Picture());
    const std::string b = In("B.PIC", Picture());
    const ProgramResult r = Run({"-d", Out(), a, b});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "2 Files Input\n2 Files Output\nConversion End\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ListFolder(Out()), (std::set<std::string>{"a.bmp", "B.bmp"}));
    EXPECT_EQ(ReadFileBytes(Out() + "/a.bmp"), converttest::DecodedBmp(Picture()));
}

TEST_F(VexoConvert, AFolderStandsForItsPictFilesInNameOrder) {
    // Not valid pictures, so that each is named on standard error in walk order.
    for (const char* name : {"b.pct", "A.PIC", "c.Pct", "a.pic", "notes.txt", "x.pict", ".hidden.pct"})
        In(name, std::vector<uint8_t>(30, 0));
    ::mkdir(m_tmp.File("in/sub.pct").c_str(), 0777);
    WriteFileBytes(m_tmp.File("in/sub.pct/deep.pct"), Picture());
    const std::string folder = m_tmp.File("in");
    const ProgramResult r = Run({"--dest", Out(), folder});
    EXPECT_EQ(r.status, 1);
    const std::string tooShort = ": File Invalid 11: too short to be a PICT picture (no picture header, and under 552 bytes)\n";
    EXPECT_EQ(r.err, folder + "/A.PIC" + tooShort + folder + "/a.pic" + tooShort + folder + "/b.pct" + tooShort +
                         folder + "/c.Pct" + tooShort + folder + "/x.pict" + tooShort);
    EXPECT_EQ(r.out, "5 Files Input\n0 Files Output\nConversion End\n");
    EXPECT_TRUE(ListFolder(Out()).empty()) << "folders are not searched recursively";
    // A trailing '/' on the folder gives the same paths without a doubled slash.
    const ProgramResult again = Run({"--dest", Out(), folder + "/"});
    EXPECT_EQ(again.err, r.err);
}

TEST_F(VexoConvert, InvalidPicturesGiveStatusOneAndErrorSkipSilencesThem) {
    const std::string bad = In("bad.pct", std::vector<uint8_t>(600, 0x20));
    const std::string good = In("good.pct", Picture());
    const ProgramResult r = Run({"-d", Out(), bad, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, bad + ": File Invalid 12: a text file\n");
    EXPECT_EQ(r.out, "2 Files Input\n1 Files Output\nConversion End\n");

    const ProgramResult skipped = Run({"-d", Out(), "--error-skip", bad, good});
    EXPECT_EQ(skipped.status, 1) << "Error Skip hides the message, not the outcome";
    EXPECT_EQ(skipped.err, "");
}

TEST_F(VexoConvert, AMissingInputIsReportedAndTheRunGoesOnWithStatusTwo) {
    const std::string before = In("before.pct", Picture());
    const std::string missing = m_tmp.File("in/missing.pct");
    const std::string after = In("after.pct", Picture());
    const ProgramResult r = Run({"-d", Out(), before, missing, after});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, missing + ": FileExeption = fileNotFound: the file or folder does not exist\n");
    EXPECT_EQ(r.out, "3 Files Input\n2 Files Output\nConversion End\n");
    EXPECT_EQ(ListFolder(Out()), (std::set<std::string>{"before.bmp", "after.bmp"}));

    // A destination that does not exist is made, parents and all.
    const std::string nested = m_tmp.File("new/deeper/out");
    const ProgramResult made = Run({"-d", nested, after});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "1 Files Input\n1 Files Output\nConversion End\n");
    EXPECT_EQ(ListFolder(nested), std::set<std::string>{"after.bmp"});

    // One that cannot be made (a file stands in the way) is bad usage: nothing is tried.
    WriteFileBytes(m_tmp.File("plain"), {1, 2, 3});
    const ProgramResult blocked = Run({"-d", m_tmp.File("plain/out"), after});
    EXPECT_EQ(blocked.status, 64);
    EXPECT_NE(blocked.err.find("destination"), std::string::npos) << blocked.err;
    EXPECT_NE(blocked.err.find(m_tmp.File("plain")), std::string::npos) << blocked.err;
    EXPECT_EQ(blocked.out, "");
}

TEST_F(VexoConvert, BadUsageNamesTheProblemAndConvertsNothing) {
    const std::string good = In("good.pct", Picture());
    WriteFileBytes(Config() + "/other.ini", {});
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    } const cases[] = {
        {{good}, "--dest"},
        {{"-d", "", good}, "--dest"},
        {{"-d", Out()}, "FILE"},
        {{"-d", Out(), "--trim-level", "33", good}, "--trim-level"},
        {{"-d", Out(), "--trim-level", "-1", good}, "--trim-level"},
        {{"-d", Out(), "--trim-level", "eight", good}, "--trim-level"},
        {{"-d", Out(), "--trim-level", "8.5", good}, "--trim-level"},
        {{"-d", Out(), "--ext", "png", good}, "--ext"},
        {{"-d", Out(), "--format", "gif", good}, "--format"},
        {{"-d", Out(), "--format"}, "format"},
        {{"-d", Out(), "-0", good}, "--files-from"},
        {{"-d", Out(), "--files-from", m_tmp.File("no-list")}, "--files-from"},
        {{"-d", Out(), "--report", m_tmp.File("no/such/folder/r.json"), good}, "--report"},
        {{"-d", Out(), "-x", good}, "-x"},
        {{"-d", Out(), "--jpeg", "double", good}, "--jpeg"},
        {{"-d", Out(), "--profile", m_tmp.File("config/none.ini"), good}, "--profile"},
        {{"-d", Out(), "--colour", good}, "colour"},
        {{"-d", Out(), "--ext"}, "ext"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.args);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, 64) << joined;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << joined << "\n" << r.err;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_TRUE(ListFolder(Out()).empty()) << joined;
    }
    // Edge values that are fine.
    for (const char* level : {"0", "32"}) {
        EXPECT_EQ(Run({"-d", Out(), "-q", "--auto-trim", "--trim-level", level, good}).status, 0) << level;
    }
}

TEST_F(VexoConvert, QuietPrintsOnlyErrors) {
    const std::string bad = In("bad.pct", std::vector<uint8_t>(10, 0));
    const std::string good = In("good.pct", Picture());
    ProgramResult r = Run({"-q", "-d", Out(), good});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    r = Run({"--quiet", "-d", Out(), bad, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, bad + ": File Invalid 11: too short to be a PICT picture (no picture header, and under 552 bytes)\n");
}

TEST_F(VexoConvert, AutoTrimOfAnAllWhitePictureCountsAsConverted) {
    const std::string white = In("white.pct", converttest::MakeIndexedPict(
                                                  6, 4, [](int, int) { return uint8_t{0}; },
                                                  [](int) { return converttest::Rgb8{255, 255, 255}; }));
    const ProgramResult r = Run({"--auto-trim", "-d", Out(), white});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 Files Input\n0 Files Output\nConversion End\n");
    EXPECT_TRUE(ListFolder(Out()).empty());
}

TEST_F(VexoConvert, ProfileValuesAndTheirOverrides) {
    const std::string compressed = In("photo.pct", CompressedPicture());
    // No profile at all: compressed pictures become JPEG files.
    ProgramResult r = Run({"-q", "-d", Out(), "--jpeg", "multi", compressed});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListFolder(Out()), std::set<std::string>{"photo.jpg"});
    ::unlink((Out() + "/photo.jpg").c_str());

    // The default profile, section and key in another letter case.
    ::mkdir((Config() + "/vexo").c_str(), 0777);
    const std::string ini = Config() + "/vexo/vexo.ini";
    const std::string text = "[option]\nEXT=Bmp\n";
    WriteFileBytes(ini, std::vector<uint8_t>(text.begin(), text.end()));
    r = Run({"-q", "-d", Out(), compressed});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListFolder(Out()), std::set<std::string>{"photo.bmp"});
    ::unlink((Out() + "/photo.bmp").c_str());

    // --ext beats the profile.
    r = Run({"-q", "-d", Out(), "--ext", "jpg", "--jpeg", "MULTI", compressed});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListFolder(Out()), std::set<std::string>{"photo.jpg"});
    ::unlink((Out() + "/photo.jpg").c_str());

    // --profile reads another file instead of the default one.
    const std::string other = Config() + "/other.ini";
    const std::string otherText = "[Option]\next=jpg\njpeg=multi\n";
    WriteFileBytes(other, std::vector<uint8_t>(otherText.begin(), otherText.end()));
    r = Run({"-q", "-d", Out(), "--profile", other, compressed});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListFolder(Out()), std::set<std::string>{"photo.jpg"});

    // The program never writes the profile.
    EXPECT_EQ(ReadFileBytes(ini), std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(ReadFileBytes(other), std::vector<uint8_t>(otherText.begin(), otherText.end()));
}

TEST_F(VexoConvert, NoProfileIsCreated) {
    const ProgramResult r = Run({"-q", "-d", Out(), In("a.pct", Picture())});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ListFolder(Config()).empty());
}

TEST_F(VexoConvert, ProgressLineOnlyOnATerminalAndForMoreThanAFewFiles) {
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) files.push_back(In("p" + std::to_string(i) + ".pct", Picture()));
    std::vector<std::string> args = {"-d", Out()};
    args.insert(args.end(), files.begin(), files.end());

    const ProgramResult terminal = clitest::RunConverterOnTerminal(args, Config());
    EXPECT_EQ(terminal.status, 0);
    EXPECT_NE(terminal.err.find("converting 1 of 6: " + files[0]), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find("converting 6 of 6: " + files[5]), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find('\r'), std::string::npos);
    // The line is cleared before the counts are printed.
    EXPECT_NE(terminal.err.find("\r\033[K6 Files Input"), std::string::npos) << terminal.err;

    const ProgramResult piped = Run(args);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "") << "no progress line when standard error is not a terminal";

    const ProgramResult quiet = clitest::RunConverterOnTerminal({"-q", "-d", Out(), files[0], files[1], files[2],
                                                                 files[3], files[4]},
                                                                Config());
    EXPECT_EQ(quiet.err, "");

    const ProgramResult few = clitest::RunConverterOnTerminal({"-d", Out(), files[0], files[1]}, Config());
    EXPECT_EQ(few.err.find("converting"), std::string::npos) << few.err;

    // A list is read as the run goes on: the file under way is numbered without a
    // total, which is known only at the list's end.
    std::string list;
    for (const std::string& file : files) list += file + "\n";
    WriteFileBytes(m_tmp.File("list.txt"), std::vector<uint8_t>(list.begin(), list.end()));
    const ProgramResult listed =
        clitest::RunConverterOnTerminal({"-d", Out(), "--files-from", m_tmp.File("list.txt")}, Config());
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.err.find("\r\033[Kconverting 1: " + files[0]), std::string::npos) << listed.err;
    EXPECT_NE(listed.err.find("\r\033[Kconverting 6: " + files[5]), std::string::npos) << listed.err;
    EXPECT_EQ(listed.err.find(" of 6"), std::string::npos) << listed.err;
}

TEST_F(VexoConvert, MessagesOnATerminalStartOnALineOfTheirOwn) {
    std::vector<std::string> args = {"-d", Out()};
    for (int i = 0; i < 5; ++i) args.push_back(In("p" + std::to_string(i) + ".pct", Picture()));
    const std::string bad = In("bad.pct", std::vector<uint8_t>(10, 0));
    args.insert(args.begin() + 4, bad);
    const ProgramResult r = clitest::RunConverterOnTerminal(args, Config());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\r\033[K" + bad + ": File Invalid 11: too short to be a PICT picture (no picture header, and under 552 bytes)\r\n"), std::string::npos) << r.err;
}

TEST_F(VexoConvert, HelpAndVersion) {
    ProgramResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--dest", "--ext", "--jpeg", "--format", "--auto-trim", "--trim-level", "--error-skip",
                               "--profile", "--recursive", "--no-clobber", "--files-from", "--null", "--report",
                               "--quiet", "--verbose", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_EQ(r.out.find("--help-all"), std::string::npos) << "only options that work are listed";
    EXPECT_EQ(Run({"--help-all"}).status, 64);
    for (const char* asked : {"--version", "-V"}) {
        r = Run({asked});
        EXPECT_EQ(r.status, 0) << asked;
        EXPECT_EQ(r.out, "vexo-convert 1.0.0\n") << asked;
    }
}

}  // namespace
