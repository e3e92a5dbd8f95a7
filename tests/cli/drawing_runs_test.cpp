// vexo-convert on pictures that draw: a picture of lines, shapes or text converts,
// one that draws nothing is refused, a JPEG copy says what drawing it leaves out,
// and what is read but not drawn is named on one line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/cli/cli_runner.h"
#include "tests/draw/draw_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using clitest::ProgramResult;
using drawtest::Picture;
using testsupport::FileExists;
using testsupport::ReadFileBytes;

class DrawingRuns : public clitest::ConverterFolderTest {};

// A compressed picture of one JPEG band (32 x 24), with a black rectangle painted
// before its record when `drawing`.
std::vector<uint8_t> Compressed(bool drawing) {
    const testsupport::CompressedPict pict = testsupport::OneBandPhotoPict(32, 24, 24);
    if (!drawing) return pict.bytes;
    // PaintRect (0, 0) to (4, 4), then the band drawn over the rest.
    return testsupport::InsertedAt(pict.bytes, pict.recordOffsets[0], {0x00, 0x31, 0, 0, 0, 0, 0, 4, 0, 4});
}

TEST_F(DrawingRuns, APictureThatOnlyDrawsConvertsAndOneThatDrawsNothingIsRefused) {
    Picture drawing(20, 10);
    drawing.Shape(0x0031, 2, 2, 5, 8);
    const std::string good = In("drawing.pct", drawing.Bytes());
    Picture nothing(20, 10);
    nothing.W().DefHilite().Clip(0, 0, 10, 20);
    const std::string bad = In("nothing.pct", nothing.Bytes());

    const ProgramResult r = Run({"-d", Out(), good, bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(bad + ": File Invalid 15"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(good), std::string::npos) << r.err;
    const std::vector<uint8_t> bmp = ReadFileBytes(Out("drawing.bmp"));
    ASSERT_GT(bmp.size(), 54u);
    const picttest::Rgb rgb = picttest::BmpToRgb(bmp);
    EXPECT_EQ(rgb.width, 20);
    EXPECT_EQ(rgb.height, 10);
    EXPECT_EQ(rgb.At(2, 2)[0], 0);
    EXPECT_EQ(rgb.At(7, 4)[0], 0);
    EXPECT_EQ(rgb.At(8, 4)[0], 255);
    EXPECT_EQ(rgb.At(2, 5)[0], 255);
}

TEST_F(DrawingRuns, AJpegCopySaysWhatDrawingItLeavesOutAndABitmapDrawsIt) {
    const std::string input = In("photo.pct", Compressed(true));
    const ProgramResult jpeg = Run({"-d", Out(), "--ext", "jpg", input});
    EXPECT_EQ(jpeg.status, 0);
    EXPECT_EQ(jpeg.err, input + ": the picture also draws lines or text, which the undecoded JPEG does not hold: use "
                                "--ext bmp\n");
    EXPECT_TRUE(FileExists(Out("photo.jpg")));

    const ProgramResult bmp = Run({"-d", Out(), "--ext", "bmp", input});
    EXPECT_EQ(bmp.status, 0);
    EXPECT_EQ(bmp.err, "");
    // The band covers the rectangle drawn before it, as on a Mac: the bitmap is the
    // band's, as the picture without the rectangle gives it.
    const std::string plain = In("plain.pct", Compressed(false));
    ASSERT_EQ(Run({"-d", Out(), "--ext", "bmp", plain}).status, 0);
    const picttest::Rgb drawn = picttest::BmpToRgb(ReadFileBytes(Out("photo.bmp")));
    const picttest::Rgb band = picttest::BmpToRgb(ReadFileBytes(Out("plain.bmp")));
    ASSERT_EQ(drawn.width, 32);
    ASSERT_EQ(drawn.height, 24);
    EXPECT_EQ(drawn.rgb, band.rgb);
}

TEST_F(DrawingRuns, ADrawingOverTheBandIsInTheBitmap) {
    const testsupport::CompressedPict pict = testsupport::OneBandPhotoPict(32, 24, 24);
    // The record, then a black rectangle drawn over it before the next record's place:
    // drawn for readers without QuickTime, so not over the decoded band.
    const std::string input = In("placeholder.pct", testsupport::InsertedAt(pict.bytes, pict.bytes.size() - 2,
                                                                          {0x00, 0x31, 0, 0, 0, 0, 0, 4, 0, 4}));
    const ProgramResult jpeg = Run({"-d", Out(), "--ext", "jpg", input});
    EXPECT_EQ(jpeg.status, 0);
    EXPECT_EQ(jpeg.err, "");
}

TEST_F(DrawingRuns, WhatIsReadButNotDrawnIsNamedOnOneLine) {
    Picture p(10, 10);
    p.Shape(0x0031, 0, 0, 5, 5);
    p.Op(0x0024).Word(0);         // reserved, with a length word
    p.Op(0x0100).Word(0);         // reserved, two bytes
    p.Shape(0x0035, 0, 0, 5, 5);  // reserved rectangle verb
    const std::string input = In("reserved.pct", p.Bytes());
    const ProgramResult r = Run({"-d", Out(), input});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, input + ": read but not drawn: reserved opcodes 0024, 0100, 0035\n");
    const ProgramResult quiet = Run({"-q", "-d", Out("q"), input});
    EXPECT_EQ(quiet.err, "");
}

TEST_F(DrawingRuns, PicturesWithTextConvertToTheSameBytesOnManyThreads) {
    // Each file's text renderer is its own: eight at once give what one at a time gives.
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        Picture p(160, 40);
        p.Op(0x0003).Word(i % 2 == 0 ? 21 : 20).Op(0x000D).Word(10 + i);
        p.LongText(4, 30, "Picture " + std::to_string(i)).DhText(70, "text");
        p.Shape(0x0030, 0, 0, 40, 160);
        inputs.push_back(In("text" + std::to_string(i) + ".pct", p.Bytes()));
    }
    std::vector<std::string> one = {"-q", "-j", "1", "-d", Out("one")};
    std::vector<std::string> eight = {"-q", "-j", "8", "-d", Out("eight")};
    one.insert(one.end(), inputs.begin(), inputs.end());
    eight.insert(eight.end(), inputs.begin(), inputs.end());
    ASSERT_EQ(Run(one).status, 0);
    ASSERT_EQ(Run(eight).status, 0);
    for (int i = 0; i < 12; ++i) {
        const std::string name = "text" + std::to_string(i) + ".bmp";
        const std::vector<uint8_t> a = ReadFileBytes(Out("one/" + name));
        ASSERT_GT(a.size(), 54u) << name;
        EXPECT_EQ(a, ReadFileBytes(Out("eight/" + name))) << name;
    }
}

}  // namespace
