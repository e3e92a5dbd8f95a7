// Text as the rasteriser places it: runs start where the Mac put them (LongText's
// point, then the deltas it measured in its own fonts), each run ends by the start
// of the next one on its line, and the ink takes the text colour and the clip.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/draw/draw_test_util.h"
#include "tests/text/font_oracle.h"

namespace {

using drawtest::Drawn;
using drawtest::Picture;

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom: one past
    size_t pixels = 0;
    bool Any() const { return pixels > 0; }
};

// The box of every pixel that is not white, in columns [x0, x1) of rows [y0, y1).
Ink InkOf(const Drawn& d, int x0 = 0, int x1 = 1 << 30, int y0 = 0, int y1 = 1 << 30) {
    Ink ink;
    for (int y = std::max(y0, 0); y < std::min(y1, d.rgb.height); ++y)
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


// The box of every pixel that is not white in rows [y0, y1).
Ink InkInRows(const Drawn& d, int y0, int y1) { return InkOf(d, 0, 1 << 30, y0, y1); }

// Helvetica's stand-in, as the tests read it themselves.
const char* const kHelvetica = "Nimbus Sans:weight=regular:slant=roman";

TEST(PictureText, TxRatioScalesTheTextAcrossAndDown) {
    // TxRatio (numerator v, h; denominator v, h): "HIH" at 24 pixels, its ink box
    // worked out from the font's own outlines and advances, scaled by each ratio.
    FontOracle font(kHelvetica, 24);
    const FT_BBox h = font.Box('H');
    const double width = font.AdvanceOf('H') + font.AdvanceOf('I') + (h.xMax - h.xMin) / 64.0;
    const double height = (h.yMax - h.yMin) / 64.0;
    struct Case {
        int16_t nv, nh, dv, dh;
        double across, down;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1, 1}, {1, 2, 1, 1, 2, 1}, {2, 1, 1, 1, 1, 2}, {2, 2, 1, 1, 2, 2}, {1, 1, 2, 1, 1, 0.5}, {3, 3, 2, 4, 0.75, 1.5},
    };
    for (const Case& c : cases) {
        Picture p(240, 100);
        p.Op(0x0010).Word(c.nv).Word(c.nh).Word(c.dv).Word(c.dh);
        Font(p, 24).LongText(10, 80, "HIH");
        const Drawn d = drawtest::Draw(p);
        ASSERT_EQ(d.scan, kScanOk);
        const Ink ink = InkOf(d);
        ASSERT_TRUE(ink.Any());
        EXPECT_NEAR(ink.right - ink.left, width * c.across, 2.0) << c.nh << "/" << c.dh;
        EXPECT_NEAR(ink.bottom - ink.top, height * c.down, 2.0) << c.nv << "/" << c.dv;
        EXPECT_NEAR(ink.bottom, 80, 1.0);  // still on the baseline
    }
}

TEST(PictureText, SrcCopyTextFillsItsCharactersBoxWithTheBackground) {
    // Over a black page, "H H" in srcCopy leaves its box (pen start to end, the
    // font's ascent to its descent) in the background colour; outside it the page
    // stays black. srcOr leaves the page as it was.
    FontOracle font(kHelvetica, 24);
    const double advance = 2 * font.AdvanceOf('H') + font.AdvanceOf(' ');
    const double top = 50 - font.Ascent(), bottom = 50 + font.Descent();
    struct Case {
        int16_t mode;
        bool red;  // RGBBkCol red instead of the default white
    };
    for (const Case c : {Case{0, false}, Case{0, true}, Case{1, false}}) {
        Picture p(200, 80);
        p.Shape(0x0031, 0, 0, 80, 200);  // PaintRect, black
        if (c.red) p.Bk(0xFFFF, 0, 0);
        p.Op(0x0005).Word(c.mode);
        Font(p, 24).LongText(10, 50, "H H");
        const Drawn d = drawtest::Draw(p);
        ASSERT_EQ(d.scan, kScanOk);
        auto background = [&](int x, int y) { return c.red ? d.Is(x, y, 255, 0, 0) : d.White(x, y); };
        // The column in the middle of the space: background from the box's top to its bottom.
        const int xs = static_cast<int>(10 + font.AdvanceOf('H') + font.AdvanceOf(' ') / 2);
        int first = -1, last = -1;
        for (int y = 0; y < 80; ++y) {
            if (!background(xs, y)) {
                EXPECT_TRUE(d.Black(xs, y)) << y;
                continue;
            }
            if (first < 0) first = y;
            last = y;
        }
        if (c.mode == 1) {
            EXPECT_EQ(first, -1);
            continue;
        }
        EXPECT_NEAR(first, top, 1.0);
        EXPECT_NEAR(last + 1, bottom, 1.0);
        // Left and right of the box the page is black; just inside it, the background.
        EXPECT_TRUE(d.Black(8, 45));
        EXPECT_TRUE(d.Black(static_cast<int>(10 + advance) + 2, 45));
        EXPECT_TRUE(background(static_cast<int>(10 + advance) - 1, static_cast<int>(top) + 2));
        EXPECT_TRUE(background(10, static_cast<int>(bottom) - 2));
    }
}

// A long PicComment.
Picture& LongComment(Picture& p, uint16_t kind, const std::vector<uint8_t>& data) {
    p.Op(0x00A1).Word(kind).Word(static_cast<int32_t>(data.size()));
    for (uint8_t b : data) p.Byte(b);
    return p;
}

std::vector<uint8_t> TextBegin(int16_t angle, uint8_t flip = 0) {
    const uint16_t a = static_cast<uint16_t>(angle);
    // justification, flip, angle, line, comment, fixed angle
    return {0, flip, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), 0, 0, 0, 0,
            static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), 0, 0};
}

std::vector<uint8_t> TextCenter(int16_t dv, int16_t dh) {
    const uint16_t v = static_cast<uint16_t>(dv), h = static_cast<uint16_t>(dh);
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 0, 0, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), 0, 0};
}

TEST(PictureText, TextBetweenTextBeginAndTextEndIsTurnedAboutTheCentre) {
    // "HHHH" from (60, 100), a quarter turn clockwise about the point TextCenter puts
    // 20 right of and 8 above the run's point, (80, 92): its upright ink box maps
    // (x, y) to (80 - (y - 92), 92 + (x - 80)), taller than wide. The run after
    // TextEnd is upright again.
    FontOracle font(kHelvetica, 24);
    const FT_BBox h = font.Box('H');
    const double a = font.AdvanceOf('H');
    const double l = 60 + h.xMin / 64.0, r = 60 + 3 * a + h.xMax / 64.0;
    const double t = 100 - h.yMax / 64.0, b = 100 - h.yMin / 64.0;
    const double cx = 80, cy = 92;
    Picture p(200, 200);
    Font(p, 24);
    LongComment(p, 150, TextBegin(90));
    LongComment(p, 154, TextCenter(-8, 20));
    p.LongText(60, 100, "HHHH");
    p.Op(0x00A0).Word(151);  // TextEnd
    p.LongText(10, 190, "HHHH");
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    const Ink turned = InkInRows(d, 0, 160);
    ASSERT_TRUE(turned.Any());
    EXPECT_NEAR(turned.left, cx - (b - cy), 1.5);
    EXPECT_NEAR(turned.right, cx - (t - cy), 1.5);
    EXPECT_NEAR(turned.top, cy + (l - cx), 1.5);
    EXPECT_NEAR(turned.bottom, cy + (r - cx), 1.5);
    EXPECT_GT(turned.bottom - turned.top, 2 * (turned.right - turned.left));
    const Ink after = InkInRows(d, 160, 200);
    ASSERT_TRUE(after.Any());
    EXPECT_GT(after.right - after.left, 2 * (after.bottom - after.top));
    EXPECT_NEAR(after.bottom, 190, 1.0);
    // Nothing is left out.
    EXPECT_EQ(DrawingLeftOutMessage(d.decoded).find("rotation"), std::string::npos) << DrawingLeftOutMessage(d.decoded);
}

TEST(PictureText, WithoutTextCenterTheRunTurnsAboutItsOwnPoint) {
    // Half a turn about (100, 60): the ink lies left of the point and hangs below it.
    Picture p(200, 120);
    Font(p, 24);
    LongComment(p, 150, TextBegin(180));
    p.LongText(100, 60, "HHHH");
    p.Op(0x00A0).Word(151);
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    const Ink ink = InkOf(d);
    ASSERT_TRUE(ink.Any());
    EXPECT_LE(ink.right, 100);
    EXPECT_GE(ink.left, 100 - 80);
    EXPECT_GE(ink.top, 59);
    EXPECT_LE(ink.bottom, 60 + 20);
    // A flip is not drawn, and is named.
    Picture q(200, 120);
    Font(q, 24);
    LongComment(q, 150, TextBegin(0, 1));
    q.LongText(100, 60, "HHHH");
    const Drawn e = drawtest::Draw(q);
    EXPECT_NE(DrawingLeftOutMessage(e.decoded).find("text flip"), std::string::npos);
}

}  // namespace
