// What `cmake --install` puts in a prefix, used through the hosts that use it on a
// desktop: the thumbnailer entry's Exec line run as a file manager runs it, a Qt
// program reading through QImageReader with QT_PLUGIN_PATH at the prefix, gdk-pixbuf's
// thumbnailer with a loaders cache that gdk-pixbuf-query-loaders built for the
// prefix, and a C program built against `pkg-config vexo`. Each picture is compared
// with vexo-convert's BMP of it: exactly at full size, against its area-weighted mean
// when reduced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/jpeg_oracle.h"
#include "tests/support/mac_writer.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::RunCommand;
using testsupport::TempDir;

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DesktopInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_prefix = std::make_unique<TempDir>();
        s_work = std::make_unique<TempDir>();
        s_installed = RunCommand(Quoted(VEXO_CMAKE) + " --install " + Quoted(VEXO_BUILD_DIR) + " --prefix " +
                                 Quoted(s_prefix->path()) + " > " + Quoted(s_work->File("install.log")) + " 2>&1") == 0;
    }
    static void TearDownTestSuite() {
        s_prefix.reset();
        s_work.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(s_installed) << ReadText(s_work->File("install.log"));
        if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "corpus not found (set VEXO_CORPUS)";
    }

    static std::string Prefix(const std::string& relative) { return s_prefix->path() + "/" + relative; }
    static std::string Work(const std::string& name) { return s_work->File(name); }

    // vexo-convert's picture of a corpus file, the yardstick.
    static oracle::RgbImage Converted(const std::string& name) {
        TempDir out;
        oracle::RgbImage image;
        EXPECT_TRUE(testsupport::ReadBmpFile(testsupport::ConvertToBmp(testsupport::CorpusFile(name), out.path()), image))
            << name;
        return image;
    }

    static std::unique_ptr<TempDir> s_prefix;
    static std::unique_ptr<TempDir> s_work;
    static bool s_installed;
};
std::unique_ptr<TempDir> DesktopInstall::s_prefix;
std::unique_ptr<TempDir> DesktopInstall::s_work;
bool DesktopInstall::s_installed = false;

// The Exec line of a thumbnailer entry with %s, %i and %o replaced as a file manager
// does it (one argument each), split into arguments at blanks; the key's value.
std::string EntryValue(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    return std::string();
}
std::string ExecCommand(const std::string& exec, const std::string& size, const std::string& input,
                        const std::string& output) {
    std::istringstream words(exec);
    std::string word, command;
    while (words >> word) {
        if (word == "%s") word = size;
        else if (word == "%i" || word == "%u") word = input;
        else if (word == "%o") word = output;
        command += (command.empty() ? "" : " ") + Quoted(word);
    }
    return command;
}

TEST_F(DesktopInstall, InstallsEveryPartIntoThePrefix) {
    for (const std::string& part :
         {std::string("bin/vexo-thumbnailer"), std::string("share/thumbnailers/vexo.thumbnailer"),
          std::string("share/man/man1/vexo-thumbnailer.1"), std::string("include/vexo/vexo.h"),
          std::string(VEXO_INSTALL_LIBDIR) + "/pkgconfig/vexo.pc",
          std::string(VEXO_INSTALL_LIBDIR) + "/libvexo.so.1", std::string(VEXO_INSTALL_LIBDIR) + "/libvexo.so"}) {
        EXPECT_TRUE(testsupport::FileExists(Prefix(part))) << part;
    }
    if (!std::string(VEXO_QT_READER).empty()) {
        EXPECT_TRUE(testsupport::FileExists(Prefix(std::string(VEXO_QT_PLUGIN_DIR) + "/libqpict.so")));
    }
    if (!std::string(VEXO_GDK_PIXBUF_LOADER_DIR).empty()) {
        EXPECT_TRUE(testsupport::FileExists(Prefix(std::string(VEXO_GDK_PIXBUF_LOADER_DIR) + "/libpixbufloader-pict.so")));
    }
    // The soname carries the major version.
    EXPECT_EQ(RunCommand("objdump -p " + Quoted(Prefix(std::string(VEXO_INSTALL_LIBDIR) + "/libvexo.so")) +
                         " | grep -q 'SONAME *libvexo.so.1$'"),
              0);
}

TEST_F(DesktopInstall, TheThumbnailerEntryRunsAsAFileManagerRunsIt) {
    const std::string entry = ReadText(Prefix("share/thumbnailers/vexo.thumbnailer"));
    ASSERT_EQ(entry.rfind("[Thumbnailer Entry]\n", 0), 0u) << entry;
    EXPECT_EQ(EntryValue(entry, "MimeType"), "image/x-pict;");
    const std::string tryExec = EntryValue(entry, "TryExec");
    EXPECT_EQ(RunCommand("test -x " + Quoted(tryExec)), 0) << tryExec;
    const std::string exec = EntryValue(entry, "Exec");
    ASSERT_FALSE(exec.empty());

    struct Case {
        const char* name;
        int size;
        bool reducedDecode;  // JPEG bands: a reduced decode and then a reduction
    };
    const Case cases[] = {{"tm_MARBLES.PCT", 128, false}, {"tm_J19.pict", 128, true}, {"tm_VENUS.PCT", 256, false},
                          {"tm_qt_mire.pict", 256, true}, {"tm_food.pct", 64, false}};
    for (const Case& c : cases) {
        // A name with a blank and a quote, as file managers pass any name.
        const std::string input = Work(std::string("in put's ") + c.name);
        testsupport::WriteFileBytes(input, testsupport::ReadFileBytes(testsupport::CorpusFile(c.name)));
        const std::string output = Work(std::string(c.name) + ".png");
        ASSERT_EQ(RunCommand(ExecCommand(exec, std::to_string(c.size), input, output)), 0) << c.name;
        oracle::RgbImage thumbnail;
        ASSERT_TRUE(testsupport::ReadPngFile(output, thumbnail)) << c.name;
        const oracle::RgbImage full = Converted(c.name);
        int w = 0, h = 0;
        testsupport::FitInBox(full.width, full.height, c.size, c.size, w, h);
        ASSERT_EQ(thumbnail.width, w) << c.name;
        ASSERT_EQ(thumbnail.height, h) << c.name;
        const oracle::Difference d = oracle::CompareRgb(thumbnail, testsupport::AreaAverage(full, w, h));
        // One reduction: the area means to the rounding. A reduced decode and then a
        // reduction: see RealJpegPicturesReduceToTheirAreaMeans (library tests).
        if (c.reducedDecode) {
            EXPECT_LT(d.mean, 4.5) << c.name;
        } else {
            EXPECT_LE(d.maxAbs, 1) << c.name;
        }
    }

    // A JPEG-band thumbnail against libjpeg-turbo's own reduced decode of the same
    // bands joined into one stream (djpeg -scale 1/4), reduced to the thumbnail's
    // size by the same area mean: within the two reduced decodes' difference.
    if (testsupport::HaveProgram("djpeg")) {
        TempDir joined;
        ASSERT_EQ(RunCommand(Quoted(testsupport::BinDir() + "/vexo-convert") + " -q --jpeg single -d " +
                             Quoted(joined.path()) + " " + Quoted(testsupport::CorpusFile("tm_J19.pict"))),
                  0);
        ASSERT_EQ(RunCommand("djpeg -scale 1/4 -pnm " + Quoted(joined.File("tm_J19.jpg")) + " > " +
                             Quoted(joined.File("quarter.ppm"))),
                  0);
        oracle::RgbImage quarter, thumbnail;
        ASSERT_TRUE(testsupport::ReadPpmFile(joined.File("quarter.ppm"), quarter));
        ASSERT_EQ(quarter.width, 160);
        ASSERT_TRUE(testsupport::ReadPngFile(Work("tm_J19.pict.png"), thumbnail));
        const oracle::Difference d =
            oracle::CompareRgb(thumbnail, testsupport::AreaAverage(quarter, thumbnail.width, thumbnail.height));
        EXPECT_LT(d.mean, 1.5);
    }

    // What is no picture gets no thumbnail, and says so.
    const std::string text = Work("notes.pct");
    testsupport::WriteFileBytes(text, std::vector<uint8_t>(2000, 'x'));
    EXPECT_EQ(RunCommand(ExecCommand(exec, "128", text, Work("notes.png")) + " 2>" + Quoted(Work("notes.err"))), 1);
    EXPECT_FALSE(testsupport::FileExists(Work("notes.png")));
    EXPECT_NE(ReadText(Work("notes.err")).find("File Invalid 12"), std::string::npos);
}

TEST_F(DesktopInstall, QtProgramsReadPicturesThroughThePlugin) {
    if (std::string(VEXO_QT_READER).empty()) GTEST_SKIP() << "the Qt plugin is not built";
    const std::string plugins = Prefix(std::string(VEXO_QT_PLUGIN_DIR) + "/..");
    auto read = [&](const std::string& input, const std::string& output, const std::string& scaled,
                    bool withPlugin) {
        const std::string env = withPlugin ? "QT_PLUGIN_PATH=" + Quoted(plugins) + " " : "QT_PLUGIN_PATH= ";
        const int status = RunCommand(env + Quoted(VEXO_QT_READER) + " " + Quoted(input) + " " + Quoted(output) + " " +
                                      scaled + " > " + Quoted(output + ".txt") + " 2>&1");
        return std::make_pair(status, ReadText(output + ".txt"));
    };
    for (const char* name : {"tm_MARBLES.PCT", "tm_J19.pict", "ms_intro8bitmask.pict", "tm_16bit.pict"}) {
        const oracle::RgbImage expected = Converted(name);
        // By its suffix, and by its content under a name Qt knows nothing of.
        for (const std::string& input : {testsupport::CorpusFile(name), Work(std::string(name) + ".data")}) {
            if (input != testsupport::CorpusFile(name))
                testsupport::WriteFileBytes(input, testsupport::ReadFileBytes(testsupport::CorpusFile(name)));
            const std::string out = Work(std::string(name) + ".qt.ppm");
            const auto [status, said] = read(input, out, "", true);
            ASSERT_EQ(status, 0) << name << ": " << said;
            EXPECT_NE(said.find("format=pict"), std::string::npos) << said;
            EXPECT_NE(said.find("canread=1"), std::string::npos) << said;
            EXPECT_NE(said.find("size=" + std::to_string(expected.width) + "x" + std::to_string(expected.height)),
                      std::string::npos)
                << said;
            oracle::RgbImage image;
            ASSERT_TRUE(testsupport::ReadPpmFile(out, image));
            EXPECT_TRUE(image.rgb == expected.rgb && image.width == expected.width) << name << " from " << input;
        }
    }
    // A scaled size: the picture reduced while it is read, to exactly that size.
    const oracle::RgbImage marbles = Converted("tm_MARBLES.PCT");
    int w = 0, h = 0;
    testsupport::FitInBox(marbles.width, marbles.height, 200, 200, w, h);
    const std::string out = Work("scaled.ppm");
    const auto [status, said] =
        read(testsupport::CorpusFile("tm_MARBLES.PCT"), out, std::to_string(w) + " " + std::to_string(h), true);
    ASSERT_EQ(status, 0) << said;
    oracle::RgbImage scaled;
    ASSERT_TRUE(testsupport::ReadPpmFile(out, scaled));
    ASSERT_EQ(scaled.width, w);
    ASSERT_EQ(scaled.height, h);
    EXPECT_LE(oracle::CompareRgb(scaled, testsupport::AreaAverage(marbles, w, h)).maxAbs, 1);
    // A scaled size of the caller's own rounding, or of another aspect, is one area
    // mean at exactly that size, not a fitted decode stretched again (which shifts the
    // rows of a tall picture by pixels).
    for (const auto& [name, sw, sh] : std::vector<std::tuple<std::string, int, int>>{
             {"gp_GliderPRO.rsrc_PICT4999.pict", 9, 128}, {"ms_correct.pct", 128, 97}, {"tm_MARBLES.PCT", 300, 100}}) {
        const oracle::RgbImage full = Converted(name.c_str());
        const std::string other = Work("other.ppm");
        const auto [otherStatus, otherSaid] =
            read(testsupport::CorpusFile(name), other, std::to_string(sw) + " " + std::to_string(sh), true);
        ASSERT_EQ(otherStatus, 0) << otherSaid;
        oracle::RgbImage image;
        ASSERT_TRUE(testsupport::ReadPpmFile(other, image));
        ASSERT_EQ(image.width, sw);
        ASSERT_EQ(image.height, sh);
        EXPECT_LE(oracle::CompareRgb(image, testsupport::AreaAverage(full, sw, sh)).maxAbs, 1) << name;
    }
    // The host's limit on an image's memory holds for PICT pictures too. Qt counts 4
    // bytes a pixel: under 2 MB, J19 (640 x 480, 1.2 MB) fits, MARBLES (1419 x 1001,
    // 5.7 MB) does not, nor J19 scaled up to 1280 x 960 (4.9 MB).
    auto limited = [&](const std::string& name, const std::string& scaledSize) {
        const std::string output = Work("limited.ppm");
        return RunCommand("QT_IMAGEIO_MAXALLOC=2 QT_PLUGIN_PATH=" + Quoted(plugins) + " " + Quoted(VEXO_QT_READER) +
                          " " + Quoted(testsupport::CorpusFile(name)) + " " + Quoted(output) + " " + scaledSize +
                          " > " + Quoted(output + ".txt") + " 2>&1");
    };
    EXPECT_NE(limited("tm_MARBLES.PCT", ""), 0);
    EXPECT_EQ(limited("tm_J19.pict", ""), 0);
    EXPECT_EQ(limited("tm_J19.pict", "320 240"), 0);
    EXPECT_NE(limited("tm_J19.pict", "1280 960"), 0);
    // Without the prefix's plugins Qt has no reader for PICT: the picture above was
    // read by the installed plugin.
    const auto [without, saidWithout] = read(testsupport::CorpusFile("tm_J19.pict"), Work("none.ppm"), "", false);
    EXPECT_NE(without, 0) << saidWithout;
    // What is not a picture is refused.
    testsupport::WriteFileBytes(Work("junk.pct"), std::vector<uint8_t>(3000, 0x11));
    EXPECT_NE(read(Work("junk.pct"), Work("junk.ppm"), "", true).first, 0);
}

// A file larger than any picture (3 GB, sparse) under a picture's name and header is
// refused without being read into the host program's memory: under a 1.5 GB address
// space the host is told the read failed, where reading it whole ended the host.
TEST_F(DesktopInstall, QtProgramsAreRefusedAFileLargerThanAPictureMayBe) {
#ifdef VEXO_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime cannot run in a bounded address space";
#endif
    if (std::string(VEXO_QT_READER).empty()) GTEST_SKIP() << "the Qt plugin is not built";
    const std::string plugins = Prefix(std::string(VEXO_QT_PLUGIN_DIR) + "/..");
    const std::string big = Work("big.pct");
    std::vector<uint8_t> header(512 + 14, 0);
    for (const size_t at : {size_t{10}, size_t{522}}) {
        header[at + 1] = 0x11;
        header[at + 2] = 0x02;
        header[at + 3] = 0xFF;
    }
    testsupport::WriteFileBytes(big, header);
    std::filesystem::resize_file(big, uintmax_t{3} << 30);
    const std::string output = Work("big.ppm");
    const std::string run = Quoted(VEXO_QT_READER) + " " + Quoted(big) + " " + Quoted(output) + " > " +
                            Quoted(output + ".txt") + " 2>&1";
    // From the file, and from a pipe, which is read in steps.
    EXPECT_EQ(RunCommand("ulimit -v 1500000; QT_PLUGIN_PATH=" + Quoted(plugins) + " " + run), 1)
        << ReadText(output + ".txt");
    EXPECT_EQ(RunCommand("ulimit -v 1500000; head -c 2300000000 " + Quoted(big) + " | QT_PLUGIN_PATH=" +
                         Quoted(plugins) + " " + Quoted(VEXO_QT_READER) + " /dev/stdin " + Quoted(output) + " > " +
                         Quoted(output + ".txt") + " 2>&1"),
              1)
        << ReadText(output + ".txt");
}

TEST_F(DesktopInstall, GdkPixbufReadsPicturesThroughTheLoader) {
#ifdef VEXO_SANITIZED
    GTEST_SKIP() << "gdk-pixbuf's programs cannot load a loader built with the sanitizers";
#endif
    if (std::string(VEXO_GDK_PIXBUF_LOADER_DIR).empty()) GTEST_SKIP() << "the gdk-pixbuf loader is not built";
    const std::string query = "/usr/lib/x86_64-linux-gnu/gdk-pixbuf-2.0/gdk-pixbuf-query-loaders";
    std::string queryLoaders = testsupport::FileExists(query) ? query : "gdk-pixbuf-query-loaders";
    if (!testsupport::HaveProgram("gdk-pixbuf-thumbnailer")) GTEST_SKIP() << "gdk-pixbuf-thumbnailer not installed";
    // The loaders cache of the prefix, as a package's trigger builds it.
    const std::string loader = Prefix(std::string(VEXO_GDK_PIXBUF_LOADER_DIR) + "/libpixbufloader-pict.so");
    const std::string cache = Work("loaders.cache");
    ASSERT_EQ(RunCommand(Quoted(queryLoaders) + " " + Quoted(loader) + " > " + Quoted(cache)), 0);
    const std::string cached = ReadText(cache);
    EXPECT_NE(cached.find("\"image/x-pict\""), std::string::npos) << cached;
    EXPECT_NE(cached.find("\"pct\" \"pict\" \"pic\""), std::string::npos) << cached;
    const std::string env = "GDK_PIXBUF_MODULE_FILE=" + Quoted(cache) + " ";

    struct Case {
        const char* name;
        const char* as;  // the name the picture is given: its own suffix, or none
        int size;  // 0: the picture's longer side, which gives its own size
    };
    const Case cases[] = {{"tm_MARBLES.PCT", "marbles.pct", 0}, {"tm_J19.pict", "j19", 0},
                          {"tm_MARBLES.PCT", "marbles.pict", 128}, {"tm_food.pct", "food", 96},
                          {"tm_J19.pict", "j19.pct", 200},
                          // Sizes gdk-pixbuf rounds off the frame's aspect (9 x 128, 128 x 96):
                          // decoded at exactly those, not fitted inside and stretched.
                          {"gp_GliderPRO.rsrc_PICT4999.pict", "glider.pict", 128},
                          {"ms_correct.pct", "correct.pct", 128}};
    for (const Case& c : cases) {
        const oracle::RgbImage full = Converted(c.name);
        const int size = c.size != 0 ? c.size : std::max(full.width, full.height);
        const std::string input = Work(c.as);
        testsupport::WriteFileBytes(input, testsupport::ReadFileBytes(testsupport::CorpusFile(c.name)));
        const std::string output = Work(std::string(c.as) + ".gdk.png");
        ASSERT_EQ(RunCommand(env + "gdk-pixbuf-thumbnailer -s " + std::to_string(size) + " " + Quoted(input) + " " +
                             Quoted(output) + " 2>" + Quoted(output + ".err")),
                  0)
            << c.name << ": " << ReadText(output + ".err");
        oracle::RgbImage read;
        ASSERT_TRUE(testsupport::ReadPngFile(output, read)) << c.name;
        int w = 0, h = 0;
        testsupport::FitInBox(full.width, full.height, size, size, w, h);
        ASSERT_EQ(read.width, w) << c.name;
        ASSERT_EQ(read.height, h) << c.name;
        if (c.size == 0) {
            EXPECT_TRUE(read.rgb == full.rgb) << c.name;
        } else if (std::string(c.name) == "tm_J19.pict") {
            EXPECT_LT(oracle::CompareRgb(read, testsupport::AreaAverage(full, w, h)).mean, 4.5) << c.name;
        } else {
            EXPECT_LE(oracle::CompareRgb(read, testsupport::AreaAverage(full, w, h)).maxAbs, 1) << c.name;
        }
    }
    // Without the loader gdk-pixbuf does not read PICT.
    EXPECT_NE(RunCommand("GDK_PIXBUF_MODULE_FILE=/dev/null gdk-pixbuf-thumbnailer -s 64 " + Quoted(Work("j19")) + " " +
                         Quoted(Work("none.png")) + " 2>/dev/null"),
              0);
}

// Pictures still in their Mac files, named as pictures (as archives of old Mac
// pictures hold them): a MacBinary file's data fork and a resource file's PICT,
// through the thumbnailer entry, a Qt program and gdk-pixbuf, each as vexo-convert
// writes the bare picture.
TEST_F(DesktopInstall, PicturesInsideMacFilesOpenInEveryHost) {
    const oracle::RgbImage marbles = Converted("tm_MARBLES.PCT");
    testsupport::TestMacFile wrapped;
    wrapped.dataFork = testsupport::ReadFileBytes(testsupport::CorpusFile("tm_MARBLES.PCT"));
    testsupport::WriteFileBytes(Work("wrapped.pict"), testsupport::WriteMacBinary(wrapped, 2));
    testsupport::WriteFileBytes(
        Work("resources.pct"),
        testsupport::WriteResourceFork({{"PICT", 128, false, "", wrapped.dataFork}, {"PICT", 129, false, "", {1, 2}}}));
    const std::string exec = EntryValue(ReadText(Prefix("share/thumbnailers/vexo.thumbnailer")), "Exec");
    int w = 0, h = 0;
    testsupport::FitInBox(marbles.width, marbles.height, 128, 128, w, h);
    for (const char* name : {"wrapped.pict", "resources.pct"}) {
        const std::string output = Work(std::string(name) + ".png");
        ASSERT_EQ(RunCommand(ExecCommand(exec, "128", Work(name), output)), 0) << name;
        oracle::RgbImage thumbnail;
        ASSERT_TRUE(testsupport::ReadPngFile(output, thumbnail)) << name;
        ASSERT_EQ(thumbnail.width, w);
        ASSERT_EQ(thumbnail.height, h);
        EXPECT_LE(oracle::CompareRgb(thumbnail, testsupport::AreaAverage(marbles, w, h)).maxAbs, 1) << name;
        if (!std::string(VEXO_QT_READER).empty()) {
            const std::string ppm = Work(std::string(name) + ".ppm");
            ASSERT_EQ(RunCommand("QT_PLUGIN_PATH=" + Quoted(Prefix(std::string(VEXO_QT_PLUGIN_DIR) + "/..")) + " " +
                                 Quoted(VEXO_QT_READER) + " " + Quoted(Work(name)) + " " + Quoted(ppm) + " > /dev/null 2>&1"),
                      0)
                << name;
            oracle::RgbImage image;
            ASSERT_TRUE(testsupport::ReadPpmFile(ppm, image));
            EXPECT_TRUE(image.width == marbles.width && image.rgb == marbles.rgb) << name;
        }
    }
#ifndef VEXO_SANITIZED
    if (std::string(VEXO_GDK_PIXBUF_LOADER_DIR).empty() || !testsupport::HaveProgram("gdk-pixbuf-thumbnailer")) return;
    const std::string query = "/usr/lib/x86_64-linux-gnu/gdk-pixbuf-2.0/gdk-pixbuf-query-loaders";
    const std::string cache = Work("mac-loaders.cache");
    ASSERT_EQ(RunCommand(Quoted(testsupport::FileExists(query) ? query : "gdk-pixbuf-query-loaders") + " " +
                         Quoted(Prefix(std::string(VEXO_GDK_PIXBUF_LOADER_DIR) + "/libpixbufloader-pict.so")) + " > " +
                         Quoted(cache)),
              0);
    const std::string output = Work("wrapped.gdk.png");
    ASSERT_EQ(RunCommand("GDK_PIXBUF_MODULE_FILE=" + Quoted(cache) + " gdk-pixbuf-thumbnailer -s " +
                         std::to_string(std::max(marbles.width, marbles.height)) + " " + Quoted(Work("wrapped.pict")) +
                         " " + Quoted(output)),
              0);
    oracle::RgbImage read;
    ASSERT_TRUE(testsupport::ReadPngFile(output, read));
    EXPECT_TRUE(read.width == marbles.width && read.rgb == marbles.rgb);
#endif
}

TEST_F(DesktopInstall, ACProgramBuildsAgainstPkgConfigVexo) {
    if (std::string(VEXO_PKG_CONFIG).empty()) GTEST_SKIP() << "pkg-config not installed";
    const std::string source = Work("reader.c");
    std::ofstream(source) << R"(#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>
#include <vexo/vexo.h>

/* reader INPUT OUTPUT.ppm: the picture at full size through RGBA rows. */
int main(int argc, char** argv) {
    if (argc != 3) return 64;
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) return 2;
    vexo_picture* picture = NULL;
    int detail = 0;
    vexo_status status = vexo_open_fd(fd, NULL, &picture, &detail);
    close(fd);
    if (status != VEXO_OK) {
        printf("%s %d\n", vexo_status_text(status), detail);
        return 1;
    }
    vexo_info info;
    vexo_get_info(picture, &info);
    size_t stride = (size_t)info.width * 4;
    unsigned char* rows = malloc(stride * info.height);
    status = vexo_decode(picture, VEXO_FORMAT_RGBA8, 0, 0, rows, stride, stride * info.height);
    if (status != VEXO_OK) return 1;
    FILE* out = fopen(argv[2], "wb");
    fprintf(out, "P6\n%u %u\n255\n", info.width, info.height);
    for (size_t i = 0; i < stride * info.height; i += 4) fwrite(rows + i, 1, 3, out);
    fclose(out);
    printf("%ux%u kind %d bands %u version %s\n", info.width, info.height, (int)info.kind, info.band_count,
           vexo_version());
    free(rows);
    vexo_close(picture);
    return 0;
}
)";
    const std::string pc = "PKG_CONFIG_PATH=" + Quoted(Prefix(std::string(VEXO_INSTALL_LIBDIR) + "/pkgconfig")) + " " +
                           Quoted(VEXO_PKG_CONFIG);
    const std::string program = Work("reader");
    ASSERT_EQ(RunCommand(Quoted(VEXO_C_COMPILER) + " -std=c99 -Wall -Wextra -Werror " + VEXO_C_FLAGS + " " +
                         Quoted(source) + " " + VEXO_C_LINK_FLAGS + " -o " + Quoted(program) + " $(" + pc +
                         " --cflags --libs vexo) -Wl,-rpath,$(" +
                         pc + " --variable=libdir vexo) > " + Quoted(Work("cc.log")) + " 2>&1"),
              0)
        << ReadText(Work("cc.log"));
    for (const char* name : {"tm_J19.pict", "tm_TRU256.PCT", "tm_mire32.pict"}) {
        const std::string out = Work(std::string(name) + ".c.ppm");
        ASSERT_EQ(RunCommand(Quoted(program) + " " + Quoted(testsupport::CorpusFile(name)) + " " + Quoted(out) + " > " +
                             Quoted(out + ".txt")),
                  0)
            << name << ": " << ReadText(out + ".txt");
        oracle::RgbImage image;
        ASSERT_TRUE(testsupport::ReadPpmFile(out, image));
        const oracle::RgbImage expected = Converted(name);
        EXPECT_TRUE(image.width == expected.width && image.rgb == expected.rgb) << name;
    }
    EXPECT_NE(ReadText(Work("tm_J19.pict.c.ppm.txt")).find("640x480 kind 1 bands 3 version 1.0.0"), std::string::npos)
        << ReadText(Work("tm_J19.pict.c.ppm.txt"));
}

}  // namespace
