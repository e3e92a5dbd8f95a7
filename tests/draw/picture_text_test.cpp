// Text as the rasteriser places it: runs start where the Mac put them (LongText's
// point, then the deltas it measured in its own fonts), each run ends by the start
// of the next one on its line, and the ink takes the text colour and the clip.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/draw/draw_test_util.h"

namespace {

using drawtest::Drawn;
using drawtest::Picture;

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom: one past
    size_t pixels = 0;
    bool Any() const { return pixels > 0; }
};

// The box of every pixel that is not white, in columns [x0, x1).
Ink InkOf(const Drawn& d, int x0 = 0, int x1 = 1 << 30) {
    Ink ink;
    for (int y = 0; y < d.rgb.height; ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, d.rgb.width); ++x) {
            if (d.White(x, y)) continue;
            ++ink.pixels;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    return ink;
}

// TxFont 21 (Helvetica), TxSize.
Picture& Font(Picture& p, int16_t size) { return p.Op(0x0003).Word(21).Op(0x000D).Word(size); }

TEST(PictureText, TheInkLiesOnTheBaselineInTheRunsBox) {
    Picture p(200, 60);
    Font(p, 24).LongText(10, 40, "HIH");
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    const Ink ink = InkOf(d);
    ASSERT_TRUE(ink.Any());
    // Capitals stand on the baseline (row 40 is the first below it) and reach up
    // about three quarters of the em, starting at the run's point.
    EXPECT_GE(ink.bottom, 39);
    EXPECT_LE(ink.bottom, 41);
    EXPECT_GE(ink.top, 40 - 24);
    EXPECT_LE(ink.top, 40 - 12);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.left, 14);
    // Smoothed: grey levels at the edges.
    bool grey = false;
    for (int y = ink.top; y < ink.bottom && !grey; ++y)
        for (int x = ink.left; x < ink.right && !grey; ++x) {
            const uint8_t v = d.rgb.At(x, y)[0];
            grey = v > 0 && v < 255;
        }
    EXPECT_TRUE(grey);
}

TEST(PictureText, DeltasAreTheMacsWidthsNotTheSubstitutedFonts) {
    // "i" is narrow in any font; the next run starts 60 units on, where the Mac put it.
    Picture p(200, 60);
    Font(p, 24).LongText(10, 40, "i").DhText(60, "l");
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    const Ink first = InkOf(d, 0, 40);
    const Ink second = InkOf(d, 40);
    ASSERT_TRUE(first.Any());
    ASSERT_TRUE(second.Any());
    EXPECT_GE(second.left, 70);
    EXPECT_LE(second.left, 74);
}

TEST(PictureText, ARunEndsWhereTheNextOneOnItsLineBegins) {
    // Four capital Ws at 24 pixels are about 90 wide in Helvetica's metrics; the Mac
    // put the next run (a space) 80 on, so the first is condensed to end there: its
    // pen ends at 90, its last letter's ink past that by no more than the few pixels
    // each letter gave up.
    Picture p(400, 60);
    Font(p, 24).LongText(10, 40, "WWWW").DhText(80, " ");
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    const Ink ink = InkOf(d);
    ASSERT_TRUE(ink.Any());
    EXPECT_LE(ink.right, 10 + 80 + 4);
    // Without the next run, the same text runs on.
    Picture q(400, 60);
    Font(q, 24).LongText(10, 40, "WWWW");
    EXPECT_GT(InkOf(drawtest::Draw(q)).right, 10 + 80 + 6);
}

TEST(PictureText, TextTakesTheForegroundColourAndTheClip) {
    Picture p(200, 60);
    p.Fg(0xFFFF, 0, 0);
    p.Region(0x0001, testsupport::RectRegion({0, 0, 60, 30}));
    Font(p, 24).LongText(10, 40, "HHHHHH");
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    const Ink ink = InkOf(d);
    ASSERT_TRUE(ink.Any());
    EXPECT_LE(ink.right, 30);
    // Full ink is the foreground colour.
    bool red = false;
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x) red = red || d.Is(x, y, 255, 0, 0);
    EXPECT_TRUE(red);
}

TEST(PictureText, AFontNotFoundIsDrawnInTheFallbackAndNamed) {
    Picture p(200, 60);
    // FontName: id 300 is "Qzxwv Nonesuch".
    const std::string name = "Qzxwv Nonesuch";
    p.Op(0x002C).Word(static_cast<int32_t>(3 + name.size())).Word(300).Byte(static_cast<int32_t>(name.size()));
    for (char c : name) p.Byte(c);
    p.Op(0x0003).Word(300).Op(0x000D).Word(18).LongText(10, 40, "Hello");
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    EXPECT_TRUE(InkOf(d).Any());
    const std::string message = DrawingLeftOutMessage(d.decoded);
    EXPECT_NE(message.find(name), std::string::npos) << message;
}

TEST(PictureText, PostScriptSentAsTextIsNotDrawn) {
    Picture p(200, 60);
    Font(p, 24);
    p.Op(0x00A0).Word(194);  // TextIsPostScript
    p.LongText(10, 40, "0 0 moveto (x) show");
    p.Op(0x00A0).Word(191);  // PostScriptEnd
    p.Shape(0x0031, 0, 0, 1, 1);
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    EXPECT_EQ(InkOf(d).pixels, 1u);
}

}  // namespace
