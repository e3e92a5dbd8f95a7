// vexo-convert on the forms Mac files take off a Mac: containers built by our own
// writers (checked against unar and macutils in tests/mac) and a MacBinary file
// that hfsutils writes from an HFS volume. Each picture out of a container must be
// the very output the same picture gives converted on its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>

#include "tests/cli/cli_runner.h"
#include "tests/support/mac_writer.h"
#include "tests/support/test_paths.h"

namespace {

using clitest::ProgramResult;
using testsupport::Bytes;
using testsupport::CorpusFile;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::TestMacFile;
using testsupport::TestResource;
using testsupport::WriteFileBytes;

// The pictures of the test's Mac file: the data fork a picture with its 512-byte
// header; three PICT resources (headerless, as resources are), one with a name
// holding bytes no file name may, one a compressed picture of JPEG bands.
struct Sources {
    // Keeps its 512-byte header, unlike the entries in resources. The listing test expects it to
    // be 1362 bytes long.
    Bytes dataFork;
    std::map<std::string, Bytes> resources;  // output base name -> picture
    // The same pictures plus a TEXT resource, laid out as one resource fork. Tests put it in
    // containers or write it out bare as a .rsrc file.
    Bytes fork;
};

// The input must be at least 512 bytes long, since begin() + 512 may not pass end().
Bytes Headerless(const Bytes& withHeader) { return Bytes(withHeader.begin() + 512, withHeader.end()); }

// Builds the fork and, beside it, the table of outputs the fork must give. The two have to change
// together: a PICT added to the fork without an entry in resources makes the folder comparison in
// ExpectAllPictures fail.
Sources MakeSources() {
    Sources s;
    s.dataFork = ReadFileBytes(CorpusFile("tm_mire32.pict"));
    TestResource venus;
    venus.id = 128;
    venus.hasName = true;
    venus.name = "Venus";
    venus.data = Headerless(ReadFileBytes(CorpusFile("tm_VENUS.PCT")));
    // Left without a name, so its output suffix ends at the ID: _PICT129 with no underscore after
    // it.
    TestResource bands;
    bands.id = 129;
    bands.data = ReadFileBytes(CorpusFile("gp_GliderPRO.rsrc_PICT2001.pict"));
    TestResource jpeg;
    jpeg.id = -4000;
    jpeg.hasName = true;
    jpeg.name = "a/b:c\x8E";  // Mac Roman e acute
    jpeg.data = ReadFileBytes(CorpusFile("ms_iCONOKRAFT_PICT209.pict"));
    // Has no entry in resources, so a converter that wrote anything for it would fail the exact
    // folder listings and the file counts.
    TestResource text;
    text.type = "TEXT";
    text.id = 1;
    text.data = {'h', 'i'};
    // Written out of ID order: the outputs still come in ID order.
    s.fork = testsupport::WriteResourceFork({bands, text, venus, jpeg});
    // The key is what follows the container's base name: _PICT, the ID, then an underscore and the
    // name if there is one. Slash and colon become underscores, and the Mac Roman byte 8E becomes
    // the two UTF-8 bytes C3 A9. With base Pictures, the Venus entry gives
    // Pictures_PICT128_Venus.bmp.
    s.resources["_PICT-4000_a_b_c\xC3\xA9"] = jpeg.data;
    s.resources["_PICT128_Venus"] = venus.data;
    s.resources["_PICT129"] = bands.data;
    return s;
}

// GoogleTest builds a new fixture for each test, so the temporary folder and the sources are never
// shared between tests, and a test may change its copies freely.
class MacFiles : public testing::Test {
protected:
    // The skips come first because GTEST_SKIP returns from SetUp: MakeSources then never reads
    // corpus files that are not there, and the test body does not run.
    void SetUp() override {
        if (!testsupport::FileExists(clitest::ConverterPath())) GTEST_SKIP() << "vexo-convert is not built";
        if (CorpusFile("tm_VENUS.PCT").empty()) GTEST_SKIP() << "corpus not found";
        // Only these folders exist beforehand. Tests that convert into out0 or a folder of their
        // own rely on the converter to create it.
        for (const char* d : {"in", "out", "alone", "config"}) ::mkdir(m_tmp.File(d).c_str(), 0777);
        m_sources = MakeSources();
    }
    // Writes one input and returns its full path, which messages and reports are later matched
    // against. A second call with the same name in one test replaces the first file.
    std::string In(const std::string& name, const Bytes& bytes) {
        const std::string path = m_tmp.File("in/" + name);
        WriteFileBytes(path, bytes);
        return path;
    }
    ProgramResult Run(std::vector<std::string> args) { return clitest::RunConverter(args, m_tmp.File("config")); }

    // The output `bytes` give converted on their own as a plain file (BMP throughout).
    Bytes Alone(const Bytes& bytes) {
        // The same two file names serve every call, so each run has to replace the picture.bmp
        // left by the one before. The status check flags a run that failed and so may not have
        // done so.
        const std::string path = m_tmp.File("alone/picture.pct");
        WriteFileBytes(path, bytes);
        const ProgramResult r = Run({"--ext", "bmp", "-q", "-d", m_tmp.File("alone"), path});
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadFileBytes(m_tmp.File("alone/picture.bmp"));
    }

    // What the container's run must have written into `out` for base name `base`.
    void ExpectAllPictures(const std::string& out, const std::string& base, bool dataFork) {
        // Names are gathered while the contents are compared, so that the last check can hold the
        // folder to exactly this set.
        std::set<std::string> expected;
        if (dataFork) {
            expected.insert(base + ".bmp");
            EXPECT_EQ(ReadFileBytes(out + "/" + base + ".bmp"), Alone(m_sources.dataFork)) << base;
        }
        // Each expected picture is converted afresh through Alone, so the test compares two
        // outputs of the same converter and needs no stored reference images.
        for (const auto& [suffix, picture] : m_sources.resources) {
            expected.insert(base + suffix + ".bmp");
            EXPECT_EQ(ReadFileBytes(out + "/" + base + suffix + ".bmp"), Alone(picture)) << base << suffix;
        }
        // Equality of the sets catches both a missing output and an extra one, such as a file made
        // from the TEXT resource.
        EXPECT_EQ(ListFolder(out), expected);
    }

    TempDir m_tmp;
    Sources m_sources;
};

TEST_F(MacFiles, EveryContainerGivesItsPicturesAsTheyConvertAlone) {
    TestMacFile file;
    file.name = "Pictures";
    file.dataFork = m_sources.dataFork;
    file.resourceFork = m_sources.fork;
    const std::string hqx = testsupport::WriteBinHex(file);
    // dataFork tells whether the container carries a data fork picture: it adds Pictures.bmp to
    // the expected files and makes the output count 4 instead of 3.
    struct Case {
        const char* name;
        Bytes bytes;
        bool dataFork;
    };
    const Case cases[] = {
        {"Pictures.bin", testsupport::WriteMacBinary(file, 2), true},
        {"Pictures.macbin", testsupport::WriteMacBinary(file, 3), true},
        {"Pictures", testsupport::WriteMacBinary(file, 1), true},
        {"Pictures.hqx", Bytes(hqx.begin(), hqx.end()), true},
        {"Pictures.as", testsupport::WriteAppleSingle(file, false, 2), true},
        {"Pictures.rsrc", m_sources.fork, false},
        // An AppleDouble given on its own: its outputs are those of the file it describes.
        {"._Pictures", testsupport::WriteAppleSingle(file, true, 2), false},
    };
    // Numbers a separate output folder for each case. The cases write the same file names, so in a
    // shared folder one case's files could hide another's failure.
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = m_tmp.File("out" + std::to_string(n++));
        const ProgramResult r = Run({"--ext", "bmp", "-d", out, In(c.name, c.bytes)});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.out, std::string("1 Files Input\n") + (c.dataFork ? "4" : "3") + " Files Output\nConversion End\n")
            << c.name;
        ExpectAllPictures(out, "Pictures", c.dataFork);
    }
}

TEST_F(MacFiles, AppleDoubleBesideAFileGivesItsResourcesBoth_AndNetatalksToo) {
    // macOS keeps ._NAME beside NAME; netatalk keeps .AppleDouble/NAME.
    TestMacFile forks;
    // The data fork stays empty here, because the AppleDouble carries only what the plain file
    // beside it cannot hold.
    forks.resourceFork = m_sources.fork;
    const Bytes appleDouble = testsupport::WriteAppleSingle(forks, true, 2);
    // The layout is a prefix joined to the file name: it gives ._Pictures in the first round and
    // .AppleDouble/Pictures in the second.
    for (const std::string layout : {"._", ".AppleDouble/"}) {
        // A new folder for each round keeps the first layout's AppleDouble from supplying the
        // resources in the second.
        TempDir dir;
        ::mkdir(dir.File(".AppleDouble").c_str(), 0777);
        WriteFileBytes(dir.File("Pictures"), m_sources.dataFork);
        WriteFileBytes(dir.File(layout + "Pictures"), appleDouble);
        const std::string out = dir.File("out");
        // A folder operand: the file has no PICT name, its AppleDouble makes it one
        // to take, and the AppleDouble file is never an input of its own.
        const ProgramResult r = Run({"--ext", "bmp", "-d", out, dir.path()});
        EXPECT_EQ(r.status, 0) << layout << ": " << r.err;
        EXPECT_EQ(r.err, "") << layout;
        ExpectAllPictures(out, "Pictures", true);
    }
}

// Two of the files count as inputs: Pictures.bin gives four outputs and Typed gives one, which
// makes the five expected. The others must be passed over without a message and without changing
// the exit status.
TEST_F(MacFiles, AFolderWalkTakesMacFilesOfPicturesAndNothingElse) {
    TestMacFile file;
    file.dataFork = m_sources.dataFork;
    file.resourceFork = m_sources.fork;
    TestMacFile textFile;
    textFile.type = "TEXT";
    textFile.dataFork = {'h', 'e', 'l', 'l', 'o'};
    TestMacFile typedPicture;  // a Finder type PICT, no resources
    typedPicture.dataFork = m_sources.dataFork;
    TempDir dir;
    WriteFileBytes(dir.File("Pictures.bin"), testsupport::WriteMacBinary(file, 2));
    WriteFileBytes(dir.File("Typed"), testsupport::WriteMacBinary(typedPicture, 2));
    WriteFileBytes(dir.File("Letter.bin"), testsupport::WriteMacBinary(textFile, 2));
    WriteFileBytes(dir.File("notes.txt"), {'n', 'o', 't', 'e', 's'});
    // An ordinary file with an intact AppleDouble of type TEXT and no PICT resources: having an
    // AppleDouble is not enough for the walk to take a file.
    WriteFileBytes(dir.File("Letter"), {'l', 'e', 't', 't', 'e', 'r'});
    TestMacFile letterForks;
    letterForks.type = "TEXT";
    WriteFileBytes(dir.File("._Letter"), testsupport::WriteAppleSingle(letterForks, true, 2));
    // An AppleDouble without its file, and one damaged: neither is reported.
    WriteFileBytes(dir.File("._Gone"), testsupport::WriteAppleSingle(file, true, 2));
    Bytes damaged = testsupport::WriteAppleSingle(file, true, 2);
    // Sixty bytes keep the start of the header, but cannot hold the resource fork, which alone is
    // over 127000 bytes.
    damaged.resize(60);
    WriteFileBytes(dir.File("._notes.txt"), damaged);
    // The output folder lies inside the folder being walked. The count of 2 inputs also shows that
    // the outputs are not taken as inputs.
    const std::string out = dir.File("out");
    const ProgramResult r = Run({"--ext", "bmp", "-d", out, dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "2 Files Input\n5 Files Output\nConversion End\n");
    std::set<std::string> names = ListFolder(out);
    EXPECT_EQ(names.count("Typed.bmp"), 1u);
    EXPECT_EQ(names.count("Pictures.bmp"), 1u);
    EXPECT_EQ(names.size(), 5u);
}

// One report line is expected per output: the data fork first, then the resources in ID order,
// -4000, 128 and 129.
TEST_F(MacFiles, TheReportNamesTheContainerAndTheResource) {
    TestMacFile file;
    file.dataFork = m_sources.dataFork;
    file.resourceFork = m_sources.fork;
    const std::string in = In("Pictures.bin", testsupport::WriteMacBinary(file, 2));
    const std::string report = m_tmp.File("report.jsonl");
    const ProgramResult r = Run({"--ext", "bmp", "--report", report, "-d", m_tmp.File("out"), in});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = clitest::ReportLines(report);
    // ASSERT stops the test here, because the checks below index up to lines[3].
    ASSERT_EQ(lines.size(), 4u);
    const std::string out = m_tmp.File("out");
    EXPECT_NE(lines[0].find("\"output\":\"" + out + "/Pictures.bmp\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"container\":\"macbinary\",\"fork\":\"data\",\"resource\":null"), std::string::npos)
        << lines[0];
    // The report keeps the resource's own name, slash and colon included, converted to UTF-8. Only
    // the file name has them replaced.
    EXPECT_NE(lines[1].find("\"container\":\"macbinary\",\"fork\":\"resource\",\"resource\":{\"type\":\"PICT\","
                            "\"id\":-4000,\"name\":\"a/b:c\xC3\xA9\"}"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("\"resource\":{\"type\":\"PICT\",\"id\":128,\"name\":\"Venus\"}"), std::string::npos)
        << lines[2];
    // A resource without a name is reported as null, not as an empty string.
    EXPECT_NE(lines[3].find("\"resource\":{\"type\":\"PICT\",\"id\":129,\"name\":null}"), std::string::npos)
        << lines[3];
    EXPECT_NE(lines[3].find("\"width\":512,\"height\":322,\"bits\":8"), std::string::npos) << lines[3];
}

// The mend: a PICT file copied off an HFS volume as MacBinary (hcopy -m) keeps the
// 512-byte header in its data fork, and opens; the data fork's output is named
// after the file without ".bin".
TEST_F(MacFiles, AMacBinaryFromAnHfsVolumeOpens) {
    if (!testsupport::HaveProgram("hformat") || !testsupport::HaveProgram("hcopy"))
        GTEST_SKIP() << "hfsutils not installed";
    const std::string home = m_tmp.File("config");  // hfsutils keep their state in $HOME
    const std::string image = m_tmp.File("volume.hfs");
    const std::string bin = m_tmp.File("in/Venus picture.bin");
    const std::string venus = CorpusFile("tm_VENUS.PCT");
    // The steps are joined with &&, so the first one to fail gives the whole script a nonzero
    // status. Paths stand in single quotes because some names hold spaces.
    const std::string script = "export HOME='" + home + "' && dd if=/dev/zero of='" + image +
                               "' bs=1k count=1600 2>/dev/null && hformat -l Test '" + image +
                               "' >/dev/null && hcopy -r '" + venus + "' ':Venus picture' && hattrib -t PICT -c ttxt "
                               "':Venus picture' && hcopy -m ':Venus picture' '" + bin + "' && humount >/dev/null";
    ASSERT_EQ(testsupport::RunCommand(script), 0);
    const Bytes macBinary = ReadFileBytes(bin);
    ASSERT_GT(macBinary.size(), 128u + 512u);
    // MacBinary puts the data fork right after its 128-byte header, so bytes 128 up to 35216 must
    // equal the corpus file, its 512-byte header included. This checks what hcopy wrote before the
    // converter is judged on it.
    ASSERT_EQ(Bytes(macBinary.begin() + 128, macBinary.begin() + 128 + 35088), ReadFileBytes(venus));
    // No --ext is given, so this also relies on BMP being the default output format.
    const ProgramResult r = Run({"-d", m_tmp.File("out"), bin});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListFolder(m_tmp.File("out")), std::set<std::string>{"Venus picture.bmp"});
    EXPECT_EQ(ReadFileBytes(m_tmp.File("out/Venus picture.bmp")), Alone(ReadFileBytes(venus)));
}

// Each case breaks a different layer: the resource map, the container's length and a checksum. All
// must end with status 1, even where a picture could still be written.
TEST_F(MacFiles, DamagedContainersSayWhatCouldNotBeReadAndWriteOnlyWhatCould) {
    TestMacFile file;
    file.dataFork = m_sources.dataFork;
    file.resourceFork = m_sources.fork;
    Bytes damagedMap = m_sources.fork;
    // Bytes 4 to 7 hold the map's offset, high byte first. It was 127328 (hex 0001F160), and with
    // 7F on top it becomes 2130833760, the number in the expected message. The true offset plus
    // the map's 107 bytes gives the fork's 127435.
    damagedMap[4] = 0x7F;  // the map's offset far past the end
    Bytes longFork = testsupport::WriteMacBinary(file, 2);
    // Leaves 1000 bytes after the header, fewer than the data fork's 1362, so not even the first
    // fork is whole and nothing may be written.
    longFork.resize(128 + 1000);  // both forks longer than the file
    std::string hqx = testsupport::WriteBinHex(file);
    const size_t late = hqx.size() - 30;
    // Swaps in a different letter of the BinHex alphabet, so the text still decodes and only the
    // checksum shows the damage. BinHex stores the data fork before the resource fork, so the data
    // fork's picture is intact and Late.bmp is still written.
    hqx[late] = hqx[late] == 'A' ? 'B' : 'A';  // inside the resource fork
    struct Case {
        const char* name;
        Bytes bytes;
        std::string says;
        std::set<std::string> written;
    };
    const Case cases[] = {
        {"Damaged.rsrc", damagedMap, "the resource map is damaged: the map (at 2130833760, 107 bytes) lies outside the fork of 127435 bytes", {}},
        {"Long.bin", longFork, "the MacBinary header gives the data fork 1362 bytes, but only 1000 follow", {}},
        {"Late.hqx", Bytes(hqx.begin(), hqx.end()), "the BinHex resource fork's CRC does not match", {"Late.bmp"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string in = In(c.name, c.bytes);
        const std::string out = m_tmp.File("damaged" + std::to_string(n++));
        const ProgramResult r = Run({"--ext", "bmp", "-d", out, in});
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(in + ": " + c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(ListFolder(out), c.written) << c.name;
    }
}

// Damage to one resource costs only that resource: the run still ends with status 0 and the other
// two pictures are written, unlike a damaged map, which loses them all.
TEST_F(MacFiles, AResourceOutsideTheForkIsSkippedWithAWarning) {
    Bytes fork = m_sources.fork;
    const testsupport::ResourceForkLayout l = testsupport::LayoutOf(fork);
    // The PICT reference list was written in the order 129, 128, -4000: 129's data
    // offset (at +5 of its entry) far past the end.
    fork[l.firstRefList + 5] = 0xFF;
    // The offset is three bytes long, high byte first, at +5 to +7. With the first two set to FF
    // it is at least 16776960, whatever the third holds, while the fork has only 127435 bytes.
    fork[l.firstRefList + 6] = 0xFF;
    const std::string in = In("Pictures.rsrc", fork);
    const std::string out = m_tmp.File("out");
    const ProgramResult r = Run({"--ext", "bmp", "-d", out, in});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, in + ": PICT 129: its data lies outside the fork, skipped\n");
    EXPECT_EQ(ListFolder(out), (std::set<std::string>{"Pictures_PICT-4000_a_b_c\xC3\xA9.bmp", "Pictures_PICT128_Venus.bmp"}));
}

// Both containers map to the same four output names. The one given first wins; the second is
// refused picture by picture, with a message naming the fork or resource, and the run ends with
// status 1.
TEST_F(MacFiles, TwoContainersOfOneNameNeverShareAnOutput) {
    TestMacFile file;
    file.dataFork = m_sources.dataFork;
    file.resourceFork = m_sources.fork;
    const std::string hqx = testsupport::WriteBinHex(file);
    const std::string a = In("Pictures.bin", testsupport::WriteMacBinary(file, 2));
    const std::string b = In("Pictures.hqx", Bytes(hqx.begin(), hqx.end()));
    const std::string out = m_tmp.File("out");
    const ProgramResult r = Run({"--ext", "bmp", "-d", out, a, b});
    EXPECT_EQ(r.status, 1);
    // Both files count as inputs, but only the four outputs of the first are counted as written.
    EXPECT_EQ(r.out, "2 Files Input\n4 Files Output\nConversion End\n");
    EXPECT_NE(r.err.find(b + ": data fork: output " + out + "/Pictures.bmp already written by an earlier file of this run"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(b + ": PICT 129: output " + out + "/Pictures_PICT129.bmp already written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ListFolder(out).size(), 4u);
}

TEST_F(MacFiles, ListingNamesEveryPictureAndConvertsNothing) {
    TestMacFile file;
    file.name = "Pictures";
    file.dataFork = m_sources.dataFork;
    file.resourceFork = m_sources.fork;
    const std::string bin = In("Pictures.bin", testsupport::WriteMacBinary(file, 3));
    const std::string rsrc = In("Pictures.rsrc", m_sources.fork);
    const std::string plain = In("plain.pct", ReadFileBytes(CorpusFile("tm_qt_jpeg.pict")));
    const std::string text = In("notes.txt", {'n', 'o'});
    const std::string report = m_tmp.File("list.jsonl");
    const ProgramResult r = Run({"--list", "--report", report, bin, rsrc, plain, text});
    EXPECT_EQ(r.status, 1);
    // The text file is the only error and the reason for status 1. The listing of the other three
    // inputs must still be complete.
    EXPECT_EQ(r.err, text + ": File Invalid 11: a text file\n");
    // Sizes come from the stored pictures, so they are those of the resource data without any
    // 512-byte header.
    const std::string venus = std::to_string(m_sources.resources["_PICT128_Venus"].size());
    const std::string bands = std::to_string(m_sources.resources["_PICT129"].size());
    const std::string jpeg = std::to_string(m_sources.resources["_PICT-4000_a_b_c\xC3\xA9"].size());
    // The whole of standard output is compared, so the closing lines with the file counts may not
    // appear in a listing.
    EXPECT_EQ(r.out,
              bin + ": MacBinary III, data fork, 1362 bytes, 64 x 64, 32-bit bitmap\n" +
              bin + ": MacBinary III, resource fork, PICT -4000 \"a/b:c\xC3\xA9\", " + jpeg + " bytes, 164 x 79, JPEG, 1 band\n" +
              bin + ": MacBinary III, resource fork, PICT 128 \"Venus\", " + venus + " bytes, 300 x 150, 8-bit bitmap\n" +
              bin + ": MacBinary III, resource fork, PICT 129, " + bands + " bytes, 512 x 322, 8-bit bitmap, 4 images\n" +
              rsrc + ": resource file, resource fork, PICT -4000 \"a/b:c\xC3\xA9\", " + jpeg + " bytes, 164 x 79, JPEG, 1 band\n" +
              rsrc + ": resource file, resource fork, PICT 128 \"Venus\", " + venus + " bytes, 300 x 150, 8-bit bitmap\n" +
              rsrc + ": resource file, resource fork, PICT 129, " + bands + " bytes, 512 x 322, 8-bit bitmap, 4 images\n" +
              plain + ": plain file, data fork, 38072 bytes, 500 x 662, JPEG, 1 band\n");
    const std::vector<std::string> lines = clitest::ReportLines(report);
    // Four pictures in the MacBinary, three in the resource file and one plain file. The text file
    // adds no line.
    ASSERT_EQ(lines.size(), 8u);
    // The third line is PICT 128, after the data fork and PICT -4000. Here the container is given
    // as MacBinary III, where a conversion report says macbinary.
    EXPECT_EQ(lines[2], "{\"input\":\"" + bin + "\",\"container\":\"MacBinary III\",\"fork\":\"resource\",\"type\":\"PICT\","
                        "\"id\":128,\"name\":\"Venus\",\"bytes\":" + venus +
                        ",\"width\":300,\"height\":150,\"bits\":8,\"bands\":0,\"holds\":\"8-bit bitmap\"}");
    EXPECT_EQ(ListFolder(m_tmp.File("out")), std::set<std::string>{});
}

}  // namespace
