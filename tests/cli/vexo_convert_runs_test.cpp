// vexo-convert runs as archivists and scripts make them, end to end on real
// temporary folders: inputs whose outputs would share a name, recursive folders,
// file lists with awkward names, the JSON report read back by Qt's own parser and
// matched to the files on disk, --no-clobber, and PNG outputs decoded by netpbm to
// the pixels of the BMP they stand for.
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/convert/convert_test_util.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/rpza_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using clitest::ProgramResult;
using converttest::Rgb8;
using testsupport::FileExists;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// An 8-bit picture told apart from others of its size by `seed`.
std::vector<uint8_t> IndexedPicture(int seed, int width = 5, int height = 3) {
    return converttest::MakeIndexedPict(
        width, height, [seed](int x, int y) { return static_cast<uint8_t>(seed * 31 + 7 * x + 3 * y); },
        [](int i) { return Rgb8{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 5)}; });
}

std::vector<uint8_t> DirectPicture(int width, int height) {
    return converttest::MakeDirectPict(width, height, [](int x, int y) {
        return Rgb8{static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 13), static_cast<uint8_t>((x ^ y) * 7)};
    });
}

std::vector<uint8_t> CompressedPicture() { return clitest::PhotoBandsPicture(5); }

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string Quote(const std::string& path) { return "'" + path + "'"; }

// The picture in `path` as netpbm reads it, always as a PPM; empty when it cannot.
std::vector<uint8_t> NetpbmPixels(const std::string& tool, const std::string& path, const std::string& scratch) {
    const std::string ppm = scratch + ".ppm";
    if (testsupport::RunCommand(tool + " " + Quote(path) + " 2>/dev/null | ppmtoppm > " + Quote(ppm)) != 0) return {};
    std::vector<uint8_t> bytes = ReadFileBytes(ppm);
    ::unlink(ppm.c_str());
    return bytes;
}

bool HaveNetpbm() {
    return testsupport::HaveProgram("pngtopnm") && testsupport::HaveProgram("bmptopnm") &&
           testsupport::HaveProgram("ppmtoppm");
}

// A PNG's colour type (3: palette), from its IHDR chunk; -1 when it has none.
int PngColourType(const std::vector<uint8_t>& png) {
    if (png.size() < 26 || Text(std::vector<uint8_t>(png.begin() + 12, png.begin() + 16)) != "IHDR") return -1;
    return png[25];
}

// A report string back to the bytes it names: the report writes a byte that is not
// UTF-8 as the lone surrogate U+DC00 + byte, as Python's surrogateescape does.
std::string ReportBytes(const QString& text) {
    std::string out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0xDC80 && unit <= 0xDCFF && !(i > 0 && text[i - 1].isHighSurrogate())) {
            out += static_cast<char>(unit - 0xDC00);
        } else if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            out += QString(text.mid(i, 2)).toStdString();
            ++i;
        } else {
            out += QString(text[i]).toStdString();
        }
    }
    return out;
}

// The report's lines, each parsed as one JSON object; a line that is not one fails
// the test.
std::vector<QJsonObject> ReportObjects(const std::string& path) {
    std::vector<QJsonObject> objects;
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    EXPECT_TRUE(bytes.empty() || bytes.back() == '\n') << "every line ends";
    for (const std::string& line : clitest::ReportLines(path)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line << ": " << error.errorString().toStdString();
        EXPECT_TRUE(document.isObject()) << line;
        objects.push_back(document.object());
    }
    return objects;
}

class VexoConvertRuns : public clitest::ConverterFolderTest {
protected:
    // Writes `bytes` to in/NAME, making the folders of NAME.
    std::string In(const std::string& name, const std::vector<uint8_t>& bytes) {
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            ::mkdir(m_tmp.File("in/" + name.substr(0, slash)).c_str(), 0777);
        return ConverterFolderTest::In(name, bytes);
    }
};

// Outputs that would share a name: the first input wins, every later one is
// reported, not written, and counted against the run.
TEST_F(VexoConvertRuns, ALaterInputNeverOverwritesAnOutputOfTheSameRun) {
    const std::string first = In("a/x.pct", IndexedPicture(1));
    const std::string otherFolder = In("b/x.pct", IndexedPicture(2));
    const std::string otherCase = In("a/x.PIC", IndexedPicture(3));
    const ProgramResult r = Run({"-d", Out(), first, otherFolder, otherCase});
    EXPECT_EQ(r.status, 1);
    const std::string taken = ": output " + Out("x.bmp") + " already written by an earlier file of this run\n";
    // Only where the whole names differ would --keep-extension have kept both.
    const std::string takenByOtherName = ": output " + Out("x.bmp") +
                                         " already written by an earlier file of this run; --keep-extension names "
                                         "each output after its whole input name and keeps both\n";
    EXPECT_EQ(r.err, otherFolder + taken + otherCase + takenByOtherName);
    EXPECT_EQ(r.out, "3 Files Input\n1 Files Output\nConversion End\n");
    EXPECT_EQ(ListFolder(Out()), std::set<std::string>{"x.bmp"});
    EXPECT_EQ(ReadFileBytes(Out("x.bmp")), converttest::DecodedBmp(IndexedPicture(1)));

    // The same input named twice is the same case.
    const ProgramResult twice = Run({"-q", "-d", Out(), otherFolder, otherFolder});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err, otherFolder + taken);
    // An output of an earlier run is replaced: this run has not written it yet.
    EXPECT_EQ(ReadFileBytes(Out("x.bmp")), converttest::DecodedBmp(IndexedPicture(2)));

    // Names that differ in letter case are different outputs on this file system.
    const std::string upper = In("c/X.PCT", IndexedPicture(4));
    const ProgramResult cased = Run({"-d", Out(), first, upper});
    EXPECT_EQ(cased.status, 0) << cased.err;
    EXPECT_EQ(ListFolder(Out()), (std::set<std::string>{"X.bmp", "x.bmp"}));
    EXPECT_EQ(ReadFileBytes(Out("X.bmp")), converttest::DecodedBmp(IndexedPicture(4)));

    // A link in an output's place is replaced by the output, never written through:
    // the file it points to, written earlier in the run, stays.
    ASSERT_EQ(::symlink(Out("x.bmp").c_str(), Out("y.bmp").c_str()), 0);
    const std::string y = In("a/y.pct", IndexedPicture(5));
    const ProgramResult linked = Run({"-q", "-d", Out(), first, y});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(ReadFileBytes(Out("x.bmp")), converttest::DecodedBmp(IndexedPicture(1)));
    struct stat st{};
    ASSERT_EQ(::lstat(Out("y.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFileBytes(Out("y.bmp")), converttest::DecodedBmp(IndexedPicture(5)));
}

TEST_F(VexoConvertRuns, RecursiveFoldersGoIntoTheSameSubFolders) {
    In("top.pct", IndexedPicture(1));
    In("sub/top.pct", IndexedPicture(2));
    In("sub/deeper/Last.PIC", IndexedPicture(3));
    In("sub/deeper/notes.txt", Bytes("not a picture"));
    In("other/empty/readme", Bytes("nothing here"));

    const ProgramResult flat = Run({"-q", "-d", Out(), m_tmp.File("in")});
    EXPECT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(ListFolder(Out()), std::set<std::string>{"top.bmp"}) << "sub-folders only with -r";
    ::unlink(Out("top.bmp").c_str());

    const ProgramResult r = Run({"-r", "-d", Out(), m_tmp.File("in")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 Files Input\n3 Files Output\nConversion End\n");
    EXPECT_EQ(ListFolder(Out()), (std::set<std::string>{"sub", "top.bmp"})) << "no folder without outputs";
    EXPECT_EQ(ListFolder(Out("sub")), (std::set<std::string>{"deeper", "top.bmp"}));
    EXPECT_EQ(ListFolder(Out("sub/deeper")), std::set<std::string>{"Last.bmp"});
    EXPECT_EQ(ReadFileBytes(Out("top.bmp")), converttest::DecodedBmp(IndexedPicture(1)));
    EXPECT_EQ(ReadFileBytes(Out("sub/top.bmp")), converttest::DecodedBmp(IndexedPicture(2)));
    EXPECT_EQ(ReadFileBytes(Out("sub/deeper/Last.bmp")), converttest::DecodedBmp(IndexedPicture(3)));

    // The sub-folders are relative to each folder operand: a folder named inside
    // the tree starts again at DEST's top.
    const std::string nested = m_tmp.File("nested-out");
    const ProgramResult inner = Run({"-q", "-r", "-d", nested, m_tmp.File("in/sub")});
    EXPECT_EQ(inner.status, 0) << inner.err;
    EXPECT_EQ(ListFolder(nested), (std::set<std::string>{"deeper", "top.bmp"}));
}

TEST_F(VexoConvertRuns, FileListsTakeNamesWithSpacesNewlinesAndBytesThatAreNotUtf8) {
    const std::string spaced = In(" two  spaces .pct", IndexedPicture(1));
    const std::string latin1 = In("caf\xE9 cr\xE8me.pct", IndexedPicture(2));
    const std::string broken = In("line\nbreak.pct", IndexedPicture(3));
    const std::string operand = In("operand.pct", IndexedPicture(4));

    // Lines: every name but the one holding a line break; operands come first.
    const std::string lines = m_tmp.File("list.txt");
    WriteFileBytes(lines, Bytes(spaced + "\n\n" + latin1 + "\n"));
    ProgramResult r = Run({"-d", Out(), "--files-from", lines, operand});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 Files Input\n3 Files Output\nConversion End\n");
    EXPECT_EQ(ListFolder(Out()), (std::set<std::string>{" two  spaces .bmp", "caf\xE9 cr\xE8me.bmp", "operand.bmp"}));
    EXPECT_EQ(ReadFileBytes(Out("caf\xE9 cr\xE8me.bmp")), converttest::DecodedBmp(IndexedPicture(2)));

    // NUL-separated on standard input, as find -print0 writes them.
    const std::string nulOut = m_tmp.File("nul-out");
    ASSERT_EQ(testsupport::RunCommand("cd " + Quote(m_tmp.File("in")) + " && find \"$PWD\" -name '*.pct' -print0 | " +
                                      "XDG_CONFIG_HOME=" + Quote(m_tmp.File("config")) + " " +
                                      Quote(clitest::ConverterPath()) + " -q --files-from - -0 -d " + Quote(nulOut)),
              0);
    EXPECT_EQ(ListFolder(nulOut), (std::set<std::string>{" two  spaces .bmp", "caf\xE9 cr\xE8me.bmp", "line\nbreak.bmp",
                                                          "operand.bmp"}));
    EXPECT_EQ(ReadFileBytes(nulOut + "/line\nbreak.bmp"), converttest::DecodedBmp(IndexedPicture(3)));

    // A name that is not there is reported as it is, bytes shown escaped, and the
    // list goes on.
    const std::string list0 = m_tmp.File("list0");
    const std::string missing = m_tmp.File("in/gone\xFF.pct");
    WriteFileBytes(list0, Bytes(missing + std::string(1, '\0') + broken + std::string(1, '\0')));
    const std::string third = m_tmp.File("third-out");
    r = Run({"-d", third, "--null", "--files-from", list0});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, m_tmp.File("in/gone\\xff.pct") + ": FileExeption = fileNotFound: the file or folder does not exist\n");
    EXPECT_EQ(ListFolder(third), std::set<std::string>{"line\nbreak.bmp"});
}

// One JSON object a line, one line an input in order; the outputs and sizes it names
// are those on disk.
TEST_F(VexoConvertRuns, TheReportHasOneJsonLinePerInputMatchingTheOutputs) {
    const std::string good = In("good.pct", IndexedPicture(1, 7, 4));
    const std::string direct = In("caf\xE9.pct", DirectPicture(6, 5));
    const std::string compressed = In("photo.pct", CompressedPicture());
    const std::string invalid = In("bad.pct", std::vector<uint8_t>(600, 0x20));
    const std::string missing = m_tmp.File("in/missing.pct");
    const std::string duplicate = In("again/good.pct", IndexedPicture(2));
    const std::string report = m_tmp.File("report.jsonl");
    const ProgramResult r = Run({"-q", "-d", Out(), "--report", report, "--jpeg", "multi", good, direct, compressed,
                                 invalid, missing, duplicate});
    EXPECT_EQ(r.status, 2);
    const std::vector<QJsonObject> lines = ReportObjects(report);
    ASSERT_EQ(lines.size(), 6u) << Text(ReadFileBytes(report));

    struct Expected {
        std::string input, output, result;
        int width, height, bits, bands;
        std::string message;  // empty: null
    } const expected[] = {
        {good, Out("good.bmp"), "converted", 7, 4, 8, 0, ""},  // bands: JPEG bands only
        {direct, Out("caf\xE9.bmp"), "converted", 6, 5, 32, 0, ""},
        {compressed, Out("photo.jpg"), "converted", 32, 24, 24, 2, ""},
        {invalid, "", "invalid", 0, 0, 0, 0, "File Invalid 12: a text file"},
        {missing, "", "unreadable", 0, 0, 0, 0, "FileExeption = fileNotFound: the file or folder does not exist"},
        {duplicate, "", "duplicate", 5, 3, 8, 0,
         "output " + Out("good.bmp") + " already written by an earlier file of this run"},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const QJsonObject& line = lines[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.input);
        for (const char* key : {"input", "output", "result", "message", "width", "height", "bits", "bands",
                                "bytes_written", "milliseconds"})
            EXPECT_TRUE(line.contains(QLatin1String(key))) << key;
        EXPECT_EQ(ReportBytes(line["input"].toString()), e.input);
        EXPECT_EQ(line["result"].toString().toStdString(), e.result);
        if (e.message.empty()) {
            EXPECT_TRUE(line["message"].isNull());
        } else {
            EXPECT_EQ(ReportBytes(line["message"].toString()), e.message);
        }
        if (e.output.empty()) {
            EXPECT_TRUE(line["output"].isNull());
            EXPECT_EQ(line["bytes_written"].toInteger(), 0);
        } else {
            EXPECT_EQ(ReportBytes(line["output"].toString()), e.output);
            EXPECT_EQ(line["bytes_written"].toInteger(), static_cast<qint64>(ReadFileBytes(e.output).size()));
        }
        EXPECT_EQ(line["width"].toInt(), e.width);
        EXPECT_EQ(line["height"].toInt(), e.height);
        EXPECT_EQ(line["bits"].toInt(), e.bits);
        EXPECT_EQ(line["bands"].toInt(), e.bands);
        EXPECT_GE(line["milliseconds"].toInteger(), 0);
    }
    EXPECT_EQ(ReadFileBytes(Out("good.bmp")), converttest::DecodedBmp(IndexedPicture(1, 7, 4)));
    EXPECT_EQ(ListFolder(Out()), (std::set<std::string>{"caf\xE9.bmp", "good.bmp", "photo.jpg"}));
}

// --no-clobber keeps what an earlier run wrote and reports its inputs as skipped, so
// that a stopped run can be resumed.
TEST_F(VexoConvertRuns, NoClobberKeepsEarlierOutputsAndResumesARun) {
    const std::string a = In("a.pct", IndexedPicture(1));
    const std::string b = In("b.pct", IndexedPicture(2));
    const std::string c = In("c.pct", IndexedPicture(3));
    WriteFileBytes(Out("a.bmp"), Bytes("kept as it was"));
    WriteFileBytes(Out("c.bmp"), Bytes("also kept"));
    const std::string report = m_tmp.File("report.jsonl");
    ProgramResult r = Run({"-n", "-d", Out(), "--report", report, a, b, c});
    EXPECT_EQ(r.status, 0) << r.err;
    // Kept outputs are what -n asks for: nothing is said of them, except with -v.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.summary.find("3 pictures: 1 converted, 0 converted with warnings, 2 kept, "), 0u) << r.summary;
    EXPECT_EQ(r.out, "3 Files Input\n1 Files Output\nConversion End\n");
    EXPECT_EQ(Text(ReadFileBytes(Out("a.bmp"))), "kept as it was");
    EXPECT_EQ(Text(ReadFileBytes(Out("c.bmp"))), "also kept");
    EXPECT_EQ(ReadFileBytes(Out("b.bmp")), converttest::DecodedBmp(IndexedPicture(2)));
    const std::vector<QJsonObject> lines = ReportObjects(report);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["result"].toString(), QStringLiteral("skipped"));
    EXPECT_EQ(lines[1]["result"].toString(), QStringLiteral("converted"));
    EXPECT_EQ(lines[2]["result"].toString(), QStringLiteral("skipped"));
    // With -v each kept output is named.
    const ProgramResult verbose = Run({"-n", "-v", "-d", Out(), a});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.err, a + ": output " + Out("a.bmp") + " exists, skipped\n");

    // Without it the same run replaces both.
    r = Run({"-q", "--no-clobber", "-d", Out(), a, b, c});
    EXPECT_EQ(r.status, 0);
    r = Run({"-q", "-d", Out(), a, b, c});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(Out("a.bmp")), converttest::DecodedBmp(IndexedPicture(1)));
    EXPECT_EQ(ReadFileBytes(Out("c.bmp")), converttest::DecodedBmp(IndexedPicture(3)));
}

// -v: one line per file written, on standard output before the counts.
TEST_F(VexoConvertRuns, VerboseNamesEveryFileWrittenWithItsSizeAndTime) {
    const std::string a = In("a.pct", IndexedPicture(1, 9, 4));
    const std::string bad = In("bad.pct", std::vector<uint8_t>(600, 0x20));
    const std::string b = In("b.pct", DirectPicture(3, 2));
    const ProgramResult r = Run({"-v", "--format", "png", "-d", Out(), a, bad, b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, bad + ": File Invalid 12: a text file\n");
    const std::regex line("(.*) -> (.*) \\((\\d+) x (\\d+), (\\d+) bytes, (\\d+) ms\\)");
    std::string rest = r.out;
    std::vector<std::string> texts;
    for (size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1)) texts.push_back(rest.substr(0, end));
    ASSERT_EQ(texts.size(), 5u) << r.out;
    EXPECT_EQ(texts[2], "3 Files Input");
    EXPECT_EQ(texts[3], "2 Files Output");
    const struct {
        std::string input, output, size;
    } expected[] = {{a, Out("a.png"), "9 x 4"}, {b, Out("b.png"), "3 x 2"}};
    for (int i = 0; i < 2; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(texts[i], m, line)) << texts[i];
        EXPECT_EQ(m[1].str(), expected[i].input);
        EXPECT_EQ(m[2].str(), expected[i].output);
        EXPECT_EQ(m[3].str() + " x " + m[4].str(), expected[i].size);
        EXPECT_EQ(std::stoull(m[5].str()), ReadFileBytes(expected[i].output).size());
    }
    EXPECT_EQ(Run({"-v", "-q", "-d", Out(), a}).out, "") << "quiet wins";
}

// The profile is looked at for every file but read only when it has changed: over a
// run of several files an unchanged profile is opened once. strace counts the opens.
TEST_F(VexoConvertRuns, AnUnchangedProfileIsReadOncePerRun) {
    if (!testsupport::HaveProgram("strace")) GTEST_SKIP() << "strace is not installed: profile reads not counted";
    const std::string profile = m_tmp.File("counted.ini");
    WriteFileBytes(profile, Bytes("[Option]\nformat=png\n"));
    std::string files;
    for (int i = 0; i < 5; ++i) files += " " + Quote(In("p" + std::to_string(i) + ".pct", IndexedPicture(i)));
    const std::string trace = m_tmp.File("trace.txt");
    // The leak checker of a sanitizer build stops a traced program; the trace is
    // about opens, not leaks.
    const int status = testsupport::RunCommand("ASAN_OPTIONS=detect_leaks=0 XDG_CONFIG_HOME=" +
                                               Quote(m_tmp.File("config")) + " strace -f -e trace=open,openat -o " + Quote(trace) + " " +
                                               Quote(clitest::ConverterPath()) + " -q --profile " + Quote(profile) +
                                               " -d " + Quote(Out()) + files + " 2>/dev/null");
    const std::string text = Text(ReadFileBytes(trace));
    if (status != 0 && text.empty()) GTEST_SKIP() << "strace cannot trace here (status " << status << ")";
    ASSERT_EQ(status, 0) << text;
    EXPECT_EQ(ListFolder(Out()).size(), 5u);
    EXPECT_EQ(ListFolder(Out()).count("p4.png"), 1u) << "the profile was read";
    size_t opens = 0;
    for (size_t at = text.find("counted.ini\""); at != std::string::npos; at = text.find("counted.ini\"", at + 1)) ++opens;
    EXPECT_EQ(opens, 1u) << text;
}

// Every output is put on the disk before its rename, once, and the destination folder
// after the run's last rename: one file after another, thirteen fsyncs for twelve
// files, not twenty-four. On several threads the outputs are synced in groups on
// threads of their own while later files are converted, and the folder also while
// the run goes on, one sync after another, never once for every output (twelve files
// are more than are prepared ahead at once). strace counts them; every fsync is held
// back a moment, so that a rename that does not wait for its output's fsync is seen to.
TEST_F(VexoConvertRuns, EachOutputIsSyncedBeforeItsRenameAndTheFolderAfterTheLast) {
    if (!testsupport::HaveProgram("strace")) GTEST_SKIP() << "strace is not installed: syncs not counted";
    constexpr size_t kFiles = 12;
    std::string files;
    for (size_t i = 0; i < kFiles; ++i) {
        files += " " + Quote(In("s" + std::to_string(i) + ".pct", IndexedPicture(static_cast<int>(i))));
    }
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const std::string out = m_tmp.File(std::string("out") + jobs);
        const std::string trace = m_tmp.File(std::string("syncs") + jobs + ".txt");
        const int status = testsupport::RunCommand(
            "ASAN_OPTIONS=detect_leaks=0 XDG_CONFIG_HOME=" + Quote(m_tmp.File("config")) +
            " strace -f -y -E LD_PRELOAD=" + Quote(VEXO_SLOW_FSYNC_LIBRARY) +
            " -e trace=fsync,rename,renameat,renameat2 -o " + Quote(trace) + " " +
            Quote(clitest::ConverterPath()) + " -q -j " + jobs + " -d " + Quote(out) + files + " 2>/dev/null");
        const std::string text = Text(ReadFileBytes(trace));
        if (status != 0 && text.empty()) GTEST_SKIP() << "strace cannot trace here (status " << status << ")";
        ASSERT_EQ(status, 0) << text;
        EXPECT_EQ(ListFolder(out).size(), kFiles);
        // strace -y names each descriptor's file: fsync(4</path>). A call the trace
        // splits ("<unfinished ...>", then "<... fsync resumed>") counts when it returns;
        // a rename is judged by the syncs that returned before it began.
        static const std::regex syncCall(R"(^(\d+) +fsync\(\d+<([^>]*)>\)? *(<unfinished|= 0))");
        static const std::regex syncResumed(R"(^(\d+) +<\.\.\. fsync resumed>.*= 0)");
        static const std::regex renameCall(R"re(^(\d+) +rename[a-z0-9]*\(.*"([^"]*\.tmp)", .*(<unfinished|= 0))re");
        static const std::regex renameResumed(R"(^(\d+) +<\.\.\. rename[a-z0-9]* resumed>.*= 0)");
        std::map<std::string, std::string> pending;  // pid -> file of its unfinished fsync
        // pid -> whether the temporary of its unfinished rename was synced when the rename began
        std::map<std::string, bool> pendingRenames;
        std::set<std::string> synced;
        std::vector<std::string> syncsAfterLastRename;
        size_t syncs = 0, renames = 0, folderSyncs = 0;
        bool everyRenameAfterItsSync = true;
        for (const std::string& line : testsupport::ReadFileLines(trace)) {
            std::smatch m;
            std::string done;
            bool renamed = false, renamedAfterSync = false;
            if (std::regex_search(line, m, syncCall)) {
                if (m[3].str() == "= 0") {
                    done = m[2].str();
                } else {
                    pending[m[1].str()] = m[2].str();
                }
            } else if (std::regex_search(line, m, syncResumed)) {
                done = pending[m[1].str()];
            } else if (std::regex_search(line, m, renameCall)) {
                const bool afterSync = synced.count(m[2].str()) == 1;
                if (m[3].str() == "= 0") {
                    renamed = true;
                    renamedAfterSync = afterSync;
                } else {
                    pendingRenames[m[1].str()] = afterSync;
                }
            } else if (std::regex_search(line, m, renameResumed)) {
                renamed = true;
                renamedAfterSync = pendingRenames[m[1].str()];
            }
            if (renamed) {
                ++renames;
                everyRenameAfterItsSync = everyRenameAfterItsSync && renamedAfterSync;
                syncsAfterLastRename.clear();
            }
            if (!done.empty()) {
                ++syncs;
                synced.insert(done);
                syncsAfterLastRename.push_back(done);
                if (done == out) ++folderSyncs;
            }
        }
        EXPECT_EQ(renames, kFiles) << text;
        EXPECT_TRUE(everyRenameAfterItsSync) << text;
        // The folder after the last rename; on several threads a sync of it begun before
        // that rename may return after it.
        ASSERT_FALSE(syncsAfterLastRename.empty()) << text;
        EXPECT_EQ(syncsAfterLastRename.back(), out) << "the folder after the last rename\n" << text;
        if (std::string(jobs) == "1") {
            EXPECT_EQ(syncsAfterLastRename, std::vector<std::string>{out}) << "the folder, once, after the last rename\n"
                                                                            << text;
        } else {
            EXPECT_LE(syncsAfterLastRename.size(), 2u) << text;
        }
        // The outputs once each (on a sync thread or at their turn) and the folder: once
        // one file after another, at most once a group (of at least one file) otherwise.
        EXPECT_EQ(syncs - folderSyncs, kFiles) << text;
        if (std::string(jobs) == "1") {
            EXPECT_EQ(folderSyncs, 1u) << text;
        } else {
            EXPECT_GE(folderSyncs, 1u) << text;
            EXPECT_LT(folderSyncs, kFiles) << "the folder synced now and then, not after every output\n" << text;
        }
    }
}

// With one job the files go strictly one after another: no input is opened before the
// output of the one before it is in place. strace shows the order of the opens and
// renames across all threads.
TEST_F(VexoConvertRuns, OneJobFinishesEachFileBeforeOpeningTheNext) {
    if (!testsupport::HaveProgram("strace")) GTEST_SKIP() << "strace is not installed: the order is not seen";
    constexpr int kFiles = 6;
    std::string files;
    for (int i = 0; i < kFiles; ++i) {
        files += " " + Quote(In("q" + std::to_string(i) + ".pct", IndexedPicture(i)));
    }
    const std::string out = m_tmp.File("out");
    const std::string trace = m_tmp.File("order.txt");
    const int status = testsupport::RunCommand(
        "ASAN_OPTIONS=detect_leaks=0 XDG_CONFIG_HOME=" + Quote(m_tmp.File("config")) +
        " strace -f -e trace=openat,rename,renameat,renameat2 -o " + Quote(trace) + " " +
        Quote(clitest::ConverterPath()) + " -q -j 1 -d " + Quote(out) + files + " 2>/dev/null");
    const std::string text = Text(ReadFileBytes(trace));
    if (status != 0 && text.empty()) GTEST_SKIP() << "strace cannot trace here (status " << status << ")";
    ASSERT_EQ(status, 0) << text;
    // The events in trace order: "open k" for input qk.pct, "rename k" for output qk.
    static const std::regex inputOpen(R"re(openat\(.*/q(\d+)\.pct")re");
    static const std::regex outputRename(R"re(rename[a-z0-9]*\(.*/q(\d+)\.bmp")re");
    std::vector<std::string> events;
    for (const std::string& line : testsupport::ReadFileLines(trace)) {
        std::smatch m;
        if (std::regex_search(line, m, inputOpen)) events.push_back("open " + m[1].str());
        if (std::regex_search(line, m, outputRename)) events.push_back("rename " + m[1].str());
    }
    std::vector<std::string> expected;
    for (int i = 0; i < kFiles; ++i) {
        expected.push_back("open " + std::to_string(i));
        expected.push_back("rename " + std::to_string(i));
    }
    EXPECT_EQ(events, expected) << text;
}

// Each picture once as BMP and once as PNG: netpbm reads both to the same pixels.
TEST_F(VexoConvertRuns, PngOutputsHoldThePixelsOfTheBmpOutputs) {
    if (!HaveNetpbm()) GTEST_SKIP() << "netpbm (pngtopnm, bmptopnm, ppmtoppm) is not installed";
    struct Case {
        const char* name;
        std::vector<uint8_t> pict;
        std::vector<std::string> options;
        int colourType;  // 3 palette, 2 RGB
    } const cases[] = {
        {"indexed.pct", IndexedPicture(1, 33, 17), {}, 3},
        {"direct.pct", DirectPicture(19, 11), {}, 2},
        {"photo.pct", CompressedPicture(), {"--ext", "bmp"}, 2},
        {"framed.pct",
         converttest::MakeIndexedPict(
             12, 9, [](int x, int y) { return static_cast<uint8_t>(x > 2 && x < 9 && y > 1 && y < 7 ? 40 + x : 255); },
             [](int i) { return i == 255 ? Rgb8{255, 255, 255} : Rgb8{static_cast<uint8_t>(i), 10, 200}; }),
         {"--auto-trim"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = In(c.name, c.pict);
        const std::string base = std::string(c.name).substr(0, std::string(c.name).size() - 4);
        for (const char* format : {"bmp", "png"}) {
            std::vector<std::string> args = {"-q", "--format", format, "-d", Out()};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(input);
            const ProgramResult r = Run(args);
            EXPECT_EQ(r.status, 0) << r.err;
        }
        const std::vector<uint8_t> png = ReadFileBytes(Out(base + ".png"));
        EXPECT_EQ(PngColourType(png), c.colourType);
        const std::vector<uint8_t> fromBmp = NetpbmPixels("bmptopnm", Out(base + ".bmp"), m_tmp.File("bmp"));
        const std::vector<uint8_t> fromPng = NetpbmPixels("pngtopnm", Out(base + ".png"), m_tmp.File("png"));
        ASSERT_FALSE(fromBmp.empty());
        EXPECT_EQ(fromPng, fromBmp);
    }
    // The profile key chooses PNG when no option does.
    WriteFileBytes(m_tmp.File("p.ini"), Bytes("[Option]\nformat=PNG\n"));
    const std::string viaProfile = m_tmp.File("via-profile");
    const ProgramResult r = Run({"-q", "--profile", m_tmp.File("p.ini"), "-d", viaProfile, m_tmp.File("in/direct.pct")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListFolder(viaProfile), std::set<std::string>{"direct.png"});
}

// Every picture of the corpus that converts, both ways.
TEST_F(VexoConvertRuns, CorpusPngOutputsHoldThePixelsOfTheBmpOutputs) {
    const std::string corpus = testsupport::CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "THE CORPUS IS NOT HERE (set VEXO_CORPUS): corpus PNG outputs not compared";
    if (!HaveNetpbm()) GTEST_SKIP() << "netpbm (pngtopnm, bmptopnm, ppmtoppm) is not installed";
    std::vector<std::string> files;
    for (const std::string& name : ListFolder(corpus))
        if (name.size() > 5 && name.substr(name.size() - 5) == ".pict") files.push_back(corpus + "/" + name);
    ASSERT_FALSE(files.empty());
    std::map<std::string, std::string> outputs[2];
    const char* const formats[] = {"bmp", "png"};
    for (int f = 0; f < 2; ++f) {
        const std::string dest = m_tmp.File(formats[f]);
        std::vector<std::string> args = {"-q", "--error-skip", "--ext", "bmp", "--format", formats[f], "-d", dest};
        args.insert(args.end(), files.begin(), files.end());
        const ProgramResult r = Run(args);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
        for (const std::string& name : ListFolder(dest)) outputs[f][name.substr(0, name.size() - 4)] = dest + "/" + name;
    }
    ASSERT_FALSE(outputs[0].empty());
    std::set<std::string> bmpNames, pngNames;
    for (const auto& [name, path] : outputs[0]) bmpNames.insert(name);
    for (const auto& [name, path] : outputs[1]) pngNames.insert(name);
    EXPECT_EQ(pngNames, bmpNames) << "the same pictures convert";
    for (const auto& [name, bmpPath] : outputs[0]) {
        if (outputs[1].count(name) == 0) continue;
        const std::vector<uint8_t> fromBmp = NetpbmPixels("bmptopnm", bmpPath, m_tmp.File("bmp-pixels"));
        ASSERT_FALSE(fromBmp.empty()) << name;
        EXPECT_EQ(NetpbmPixels("pngtopnm", outputs[1][name], m_tmp.File("png-pixels")), fromBmp) << name;
    }
}

// The Apple Video picture of the corpus through the program: a 76 x 76 BMP holding
// ffmpeg's decode of the record's stream.
TEST_F(VexoConvertRuns, AppleVideoPictureConvertsToItsImage) {
    const std::string path = testsupport::CorpusFile("ms_art_icon2_PICT27684.pict");
    if (path.empty()) GTEST_SKIP() << "THE CORPUS IS NOT HERE (set VEXO_CORPUS): Apple Video picture not converted";
    if (!HaveNetpbm()) GTEST_SKIP() << "netpbm (bmptopnm, ppmtoppm) is not installed";
    if (!testsupport::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: Apple Video picture unchecked";
    picttest::QuickTimeRecord record;
    ASSERT_TRUE(picttest::FindQuickTimeRecord(ReadFileBytes(path), record));
    std::vector<uint8_t> reference;
    ASSERT_TRUE(testsupport::ReferenceRpzaDecode(m_tmp.path(), record.data, 76, 76, reference));

    const ProgramResult r = Run({"-q", "--ext", "bmp", "-d", Out(), path});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bmp = Out("ms_art_icon2_PICT27684.bmp");
    ASSERT_TRUE(FileExists(bmp));
    const std::vector<uint8_t> ppm = NetpbmPixels("bmptopnm", bmp, m_tmp.File("pixels"));
    const std::string header = "P6\n76 76\n255\n";
    ASSERT_GT(ppm.size(), header.size());
    EXPECT_EQ(Text(std::vector<uint8_t>(ppm.begin(), ppm.begin() + static_cast<long>(header.size()))), header);
    EXPECT_TRUE(std::vector<uint8_t>(ppm.begin() + static_cast<long>(header.size()), ppm.end()) == reference)
        << "pixels differ from ffmpeg's decode of the record";
}

}  // namespace
