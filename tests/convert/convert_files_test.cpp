// The walk and the per-file conversion on real files in temporary folders: output
// names, the destination prefix, the profile values, the stop rule, Error Skip, the
// status fields and auto trim.
#include "convert/convert_files.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <set>

#include "convert/convert_file.h"
#include "base/bmp_image.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using converttest::RecordingHost;
using testsupport::FileExists;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

struct Fixture {
    TempDir tmp;
    std::string in = tmp.File("in");
    std::string out = tmp.File("out");
    RecordingHost host;
    Fixture() {
        testsupport::RunCommand("mkdir -p '" + in + "' '" + out + "'");
        host.options.dest = out;
    }
    std::string Input(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = in + "/" + name;
        WriteFileBytes(path, bytes);
        return path;
    }
};

TEST(ConvertFiles, NamesOutputsAfterTheirInputs) {
    struct Case {
        const char* input;
        const char* output;
    } const cases[] = {
        {"photo.pct", "photo.bmp"}, {"PHOTO.PIC", "PHOTO.bmp"},        {"photo", "photo.bmp"},
        {"photo.", "photo.bmp"},    {"photo.dat", "photo.dat.bmp"},    {"scan.old.pic", "scan.old.bmp"},
    };
    const std::vector<uint8_t> picture = converttest::SmallIndexedPict();
    const std::vector<uint8_t> decoded = converttest::DecodedBmp(picture);
    ASSERT_FALSE(decoded.empty());
    for (const Case& c : cases) {
        Fixture f;
        const ConversionSummary summary = ConvertFiles(f.host, {f.Input(c.input, picture)});
        EXPECT_EQ(summary.filesOutput, 1) << c.input;
        EXPECT_EQ(ListFolder(f.out), std::set<std::string>{c.output}) << c.input;
        // The bitmap is the decoded image buffer byte for byte.
        EXPECT_EQ(ReadFileBytes(f.out + "/" + c.output), decoded) << c.input;
        EXPECT_TRUE(f.host.messages.empty()) << c.input;
    }
}

TEST(ConvertFiles, DestinationWithOrWithoutSlashOrWithADot) {
    const std::vector<uint8_t> picture = converttest::SmallIndexedPict();
    for (const char* destName : {"out", "out/", "my.pics", "my.pics/"}) {
        Fixture f;
        const std::string folder = f.tmp.File(std::string(destName).substr(0, std::string(destName).find('/')));
        testsupport::RunCommand("mkdir -p '" + folder + "'");
        f.host.options.dest = f.tmp.File(destName);
        ConvertFiles(f.host, {f.Input("photo.pct", picture)});
        EXPECT_TRUE(FileExists(folder + "/photo.bmp")) << destName;
        EXPECT_EQ(ListFolder(folder), std::set<std::string>{"photo.bmp"}) << destName;
        ASSERT_FALSE(f.host.updates.empty());
        const auto begun = std::find_if(f.host.updates.begin(), f.host.updates.end(),
                                        [](const ConversionStatus& s) { return !s.output.empty(); });
        ASSERT_NE(begun, f.host.updates.end());
        EXPECT_EQ(begun->output, folder + "/photo.bmp") << "exactly one '/' between folder and name";
    }
}

TEST(ConvertFiles, StatusFieldsFollowTheRun) {
    Fixture f;
    const std::vector<uint8_t> picture = converttest::SmallIndexedPict();
    const std::string a = f.Input("a.pct", picture);
    const std::string bad = f.Input("bad.pct", std::vector<uint8_t>(100, 0));
    ConvertFiles(f.host, {a, bad});
    const std::vector<ConversionStatus> want = {
        {"", "", "", ""},
        {a, "", "1 Files Input", ""},
        {a, f.out + "/a.bmp", "1 Files Input", ""},
        // Counted once it is written.
        {a, f.out + "/a.bmp", "1 Files Input", "1 Files Output"},
        {bad, "", "2 Files Input", "1 Files Output"},
        {"", "", "2 Files Input", "1 Files Output"},
    };
    ASSERT_EQ(f.host.updates.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(f.host.updates[i].input, want[i].input) << i;
        EXPECT_EQ(f.host.updates[i].output, want[i].output) << i;
        EXPECT_EQ(f.host.updates[i].inputCount, want[i].inputCount) << i;
        EXPECT_EQ(f.host.updates[i].outputCount, want[i].outputCount) << i;
    }
    EXPECT_EQ(f.host.waitCursor, (std::vector<int>{1, -1}));
    EXPECT_EQ(f.host.messages, std::vector<std::string>{"File Invalid 11: too short to be a PICT picture (no picture header, and under 552 bytes)"});
}

// A scanner code lets the walk go on; a file error stops it after that file.
TEST(ConvertFiles, ScannerCodesGoOnAndFileErrorsStop) {
    for (bool errorSkip : {false, true}) {
        Fixture f;
        f.host.options.errorSkip = errorSkip;
        const std::vector<uint8_t> picture = converttest::SmallIndexedPict();
        std::vector<uint8_t> notPict(600, 0x41);  // long enough, but no version-2 header
        const std::vector<std::string> paths = {
            f.Input("short.pct", std::vector<uint8_t>(10, 0)),
            f.Input("text.pct", notPict),
            f.Input("one.pct", picture),
            f.in + "/missing.pct",
            f.Input("two.pct", picture),
        };
        const ConversionSummary summary = ConvertFiles(f.host, paths);
        EXPECT_EQ(summary.filesInput, 4);
        EXPECT_EQ(summary.filesOutput, 1);
        EXPECT_EQ(summary.filesInvalid, 2);
        EXPECT_EQ(summary.stopResult, kConvertFileNotFound);
        EXPECT_EQ(ListFolder(f.out), std::set<std::string>{"one.bmp"}) << "two.pct comes after the stop";
        // Error Skip hides only the scanner's messages; the file error is always shown.
        const std::vector<std::string> shown =
            errorSkip ? std::vector<std::string>{"FileExeption = fileNotFound"}
                      : std::vector<std::string>{"File Invalid 11: too short to be a PICT picture (no picture header, and under 552 bytes)",
                                                 "File Invalid 12: a text file", "FileExeption = fileNotFound"};
        EXPECT_EQ(f.host.messages, shown) << "errorSkip " << errorSkip;
        EXPECT_EQ(f.host.updates.back().inputCount, "4 Files Input");
        EXPECT_EQ(f.host.updates.back().outputCount, "1 Files Output");
    }
}

TEST(ConvertFiles, SlotsWithoutAPathAreSkipped) {
    Fixture f;
    const std::string a = f.Input("a.pct", converttest::SmallIndexedPict());
    const ConversionSummary summary = ConvertFiles(f.host, {"", a, ""});
    EXPECT_EQ(summary.filesInput, 1);
    EXPECT_EQ(summary.filesOutput, 1);
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.host.lookups.size(), 4u) << "ConvertFile ran once";
}

TEST(ConvertFiles, NoDestinationMeansNoRun) {
    Fixture f;
    f.host.options.dest.clear();
    const ConversionSummary summary = ConvertFiles(f.host, {f.Input("a.pct", converttest::SmallIndexedPict())});
    EXPECT_EQ(summary.filesInput, 0);
    EXPECT_TRUE(f.host.updates.empty());
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(ConvertFiles, ReadsTheProfileForEveryFile) {
    Fixture f;
    const std::string a = f.Input("a.pct", std::vector<uint8_t>(10, 0));
    const std::string b = f.Input("b.pct", converttest::SmallIndexedPict());
    ConvertFiles(f.host, {a, b});
    // Read before the scan, so an invalid file reads them too.
    EXPECT_EQ(f.host.lookups, (std::vector<std::string>{"Option/ext", "Option/jpeg", "Option/format",
                                                        "Option/maxpixels", "Option/ext", "Option/jpeg",
                                                        "Option/format", "Option/maxpixels"}));
}

TEST(ConvertFiles, ReplacesAnExistingOutputWithoutAsking) {
    Fixture f;
    WriteFileBytes(f.out + "/a.bmp", std::vector<uint8_t>(5000, 0x77));
    const std::vector<uint8_t> picture = converttest::SmallIndexedPict();
    ConvertFiles(f.host, {f.Input("a.pct", picture)});
    EXPECT_EQ(ReadFileBytes(f.out + "/a.bmp"), converttest::DecodedBmp(picture));
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(ListFolder(f.out), std::set<std::string>{"a.bmp"}) << "no temporary file left behind";
}

TEST(ConvertFiles, AnOutputNameTheSystemRefusesIsAFileError) {
    Fixture f;
    // 254 characters is a valid input name; with ".bmp" behind it the output name is
    // longer than a name may be. The name is not cut: the system's refusal is reported.
    const std::string name = std::string(250, 'n') + ".dat";
    const std::string input = f.Input(name, converttest::SmallIndexedPict());
    const ConversionSummary summary = ConvertFiles(f.host, {input, f.Input("b.pct", converttest::SmallIndexedPict())});
    EXPECT_EQ(summary.stopResult, kConvertBadPath);
    EXPECT_EQ(f.host.messages, std::vector<std::string>{"FileExeption = badPath"});
    EXPECT_EQ(summary.filesOutput, 0) << "an output is counted only once written";
    EXPECT_TRUE(ListFolder(f.out).empty()) << "neither the output nor its temporary file is left";
}

TEST(ConvertFiles, PixelMapsBecomeBitmapsWhateverTheProfileSays) {
    const std::vector<uint8_t> direct =
        converttest::MakeDirectPict(4, 2, [](int x, int y) { return converttest::Rgb8{uint8_t(60 * x), uint8_t(90 * y), 33}; });
    for (const char* ext : {"jpg", "bmp", "anything"}) {
        Fixture f;
        f.host.profile["Option/ext"] = ext;
        f.host.profile["Option/jpeg"] = "multi";
        ConvertFiles(f.host, {f.Input("d.pct", direct)});
        ASSERT_EQ(ListFolder(f.out), std::set<std::string>{"d.bmp"}) << ext;
        const std::vector<uint8_t> bmp = ReadFileBytes(f.out + "/d.bmp");
        ASSERT_EQ(bmp.size(), 54u + 12 * 2);
        EXPECT_EQ(LoadLE16(bmp.data() + 28), 24);
        // Bottom-up: the first stored row is picture row 1. Pixel (3, 1): B 33, G 90, R 180.
        EXPECT_EQ(bmp[54 + 9], 33);
        EXPECT_EQ(bmp[54 + 10], 90);
        EXPECT_EQ(bmp[54 + 11], 180);
    }
}

TEST(ConvertFiles, AutoTrimCropsOrDropsBitmapOutputs) {
    // An 8-bit picture: white border, content in a 2x2 block at (2,1).
    const auto pixel = [](int x, int y) { return static_cast<uint8_t>((x >= 2 && x < 4 && y >= 1 && y < 3) ? 77 : 0); };
    const auto palette = [](int i) {
        return i == 0 ? converttest::Rgb8{255, 255, 255} : converttest::Rgb8{uint8_t(i), 10, 20};
    };
    const std::vector<uint8_t> framed = converttest::MakeIndexedPict(7, 5, pixel, palette);
    const std::vector<uint8_t> white = converttest::MakeIndexedPict(7, 5, [](int, int) { return uint8_t{0}; }, palette);
    const std::vector<uint8_t> black = converttest::MakeDirectPict(6, 3, [](int, int) { return converttest::Rgb8{0, 0, 0}; });

    Fixture f;
    f.host.options.autoTrim = true;
    f.host.options.trimLevel = 8;
    const ConversionSummary summary =
        ConvertFiles(f.host, {f.Input("white.pct", white), f.Input("framed.pct", framed), f.Input("black.pct", black)});
    EXPECT_EQ(summary.filesInput, 3);
    EXPECT_EQ(summary.filesOutput, 1) << "trimmed-away pictures are not counted";
    EXPECT_EQ(UserNumber(summary.stopResult), 0);
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(ListFolder(f.out), std::set<std::string>{"framed.bmp"});
    const std::vector<uint8_t> bmp = ReadFileBytes(f.out + "/framed.bmp");
    ASSERT_EQ(bmp.size(), static_cast<size_t>(kBmpHeaderSize8 + 4 * 2));
    EXPECT_EQ(LoadLE32(bmp.data() + 18), 2u);
    EXPECT_EQ(LoadLE32(bmp.data() + 22), 2u);
    EXPECT_EQ(LoadLE32(bmp.data() + 2), bmp.size());
    EXPECT_EQ(bmp[kBmpHeaderSize8], 77);
    EXPECT_EQ(bmp[kBmpHeaderSize8 + 2], 0) << "padding";

    // Without Auto Trim the same pictures are written whole.
    Fixture g;
    ConvertFiles(g.host, {g.Input("white.pct", white), g.Input("framed.pct", framed)});
    EXPECT_EQ(ListFolder(g.out), (std::set<std::string>{"white.bmp", "framed.bmp"}));
}

}  // namespace
