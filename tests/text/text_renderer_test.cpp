// Text runs against the fonts' own metrics, read here with FreeType: where the ink
// lies, how far the pen moves, and what each QuickDraw face and spacing adds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "draw/text/text_limits.h"
#include "draw/text/text_renderer.h"
#include "tests/text/font_oracle.h"

namespace {

constexpr double kEm = 40;
constexpr double kX = 20.25, kY = 100;  // a fractional pen start, a whole baseline

TextRunStyle Helvetica(uint8_t face = 0) {
    TextRunStyle s;
    s.fontName = "Helvetica";
    s.size = kEm;
    s.face = face;
    return s;
}

// Helvetica turned `angle` degrees clockwise about (x, y).
TextRunStyle TurnedHelvetica(double angle, double x, double y) {
    TextRunStyle s = Helvetica();
    s.angle = angle;
    s.centerX = x;
    s.centerY = y;
    return s;
}

TEST(TextRenderer, InkLiesInTheRunsBoxAtTheBaseline) {
    TextRenderer r;
    const TextRunMask m = r.Render(Helvetica(), "Hxg", kX, kY, -1);
    FontOracle font("Nimbus Sans:weight=regular:slant=roman", kEm);
    ASSERT_EQ(m.family, font.family);

    const double advance = font.AdvanceOf('H') + font.AdvanceOf('x') + font.AdvanceOf('g');
    EXPECT_NEAR(m.advance, advance, 1e-6);

    // H's top is the cap height above the baseline, g's bottom its descender below,
    // H's left its side bearing after the pen; anti-aliasing may add a pixel.
    const FT_BBox h = font.Box('H'), g = font.Box('g');
    const InkBox ink = InkOf(m);
    ASSERT_FALSE(ink.empty);
    EXPECT_NEAR(ink.top, kY - h.yMax / 64.0, 1.0);
    EXPECT_NEAR(ink.bottom, kY - g.yMin / 64.0, 1.0);
    EXPECT_NEAR(ink.left, kX + h.xMin / 64.0, 1.0);
    const double gPen = kX + font.AdvanceOf('H') + font.AdvanceOf('x');
    EXPECT_NEAR(ink.right, gPen + g.xMax / 64.0, 1.0);
    // The mask holds all the ink and nothing is cut.
    EXPECT_GE(ink.left, m.left);
    EXPECT_LE(ink.right, m.left + m.width);
    EXPECT_EQ(m.coverage.size(), static_cast<size_t>(m.width) * m.height);
    // The bar of the H crosses the middle of its height: full coverage there.
    const int barY = static_cast<int>(kY - h.yMax / 64.0 / 2);
    EXPECT_EQ(CoverageAt(m, static_cast<int>(kX + h.xMin / 64.0) + 2, barY), 255);
}

TEST(TextRenderer, ExactGlyphsAreOneBitAndSmoothOnesGrey) {
    TextRenderer r;
    TextRunStyle s = Helvetica();
    s.smooth = false;
    const TextRunMask exact = r.Render(s, "Wave", kX, kY, -1);
    s.smooth = true;
    const TextRunMask smooth = r.Render(s, "Wave", kX, kY, -1);
    bool grey = false;
    for (uint8_t v : exact.coverage) ASSERT_TRUE(v == 0 || v == 255);
    for (uint8_t v : smooth.coverage) grey |= (v != 0 && v != 255);
    EXPECT_TRUE(grey);
    EXPECT_GT(InkOf(exact).total, 0);
    // Both sit on the same baseline within a pixel.
    EXPECT_NEAR(InkOf(exact).bottom, InkOf(smooth).bottom, 1);
}

TEST(TextRenderer, CharacterAndSpaceExtraWidenTheRun) {
    TextRenderer r;
    FontOracle font("Nimbus Sans:weight=regular:slant=roman", kEm);
    const double plain = font.AdvanceOf('a') * 3 + font.AdvanceOf(' ') * 2;
    TextRunStyle s = Helvetica();
    EXPECT_NEAR(r.Render(s, "a a a", 0, kY, -1).advance, plain, 1e-6);
    s.extraPerChar = 3;  // every one of the five characters
    EXPECT_NEAR(r.Render(s, "a a a", 0, kY, -1).advance, plain + 15, 1e-6);
    s.extraPerChar = 0;
    s.extraPerSpace = 5;  // the two spaces only
    EXPECT_NEAR(r.Render(s, "a a a", 0, kY, -1).advance, plain + 10, 1e-6);
    s.extraPerSpace = -2.5;
    EXPECT_NEAR(r.Render(s, "a a a", 0, kY, -1).advance, plain - 5, 1e-6);
}

TEST(TextRenderer, FaceWidthsAreQuickDrawPixelsPerCharacter) {
    // Outline one pixel, shadow two, condense one less and extend one more, for each
    // character, in picture pixels: twice as many canvas pixels at scale 2.
    struct Case {
        uint8_t face;
        double perChar;
    };
    const Case cases[] = {{8, 1}, {16, 2}, {8 | 16, 2}, {32, -1}, {64, 1}, {32 | 64, 0}, {4, 0}, {16 | 32, 1}};
    FontOracle font("Nimbus Sans:weight=regular:slant=roman", kEm);
    const double plain = font.AdvanceOf('T') + font.AdvanceOf('o') * 2;
    TextRenderer r;
    for (double scale : {1.0, 2.0})
        for (const Case& c : cases) {
            TextRunStyle s = Helvetica(c.face);
            s.pixelScale = scale;
            EXPECT_NEAR(r.Render(s, "Too", 0, kY, -1).advance, plain + 3 * c.perChar * scale, 1e-6)
                << "face " << int{c.face} << " scale " << scale;
        }
}

TEST(TextRenderer, ControlCharactersHaveNoWidth) {
    TextRenderer r;
    EXPECT_NEAR(r.Render(Helvetica(), "ab\r", 0, kY, -1).advance, r.Render(Helvetica(), "ab", 0, kY, -1).advance, 1e-9);
}

TEST(TextRenderer, FittingEndsTheRunAtOrBeforeTheBound) {
    TextRenderer r;
    const std::string text = "The quick brown fox";
    const double natural = r.Render(Helvetica(), text, kX, kY, -1).advance;
    ASSERT_GT(natural, 100);
    for (double share : {0.95, 0.8, 0.5, 0.0}) {
        const double bound = natural * share;
        const TextRunMask m = r.Render(Helvetica(), text, kX, kY, bound);
        EXPECT_LE(m.advance, bound + 1e-9) << share;
        EXPECT_NEAR(m.advance, bound, 1e-6) << share;
        // The last glyph starts no later than the bound allows: its pen is the bound
        // less its own condensed advance, so the ink ends within one glyph of it.
        EXPECT_LE(InkOf(m).right, kX + bound + kEm) << share;
    }
    // A bound the run already fits leaves it alone: fitting never stretches.
    EXPECT_NEAR(r.Render(Helvetica(), text, kX, kY, natural + 50).advance, natural, 1e-9);
}

TEST(TextRenderer, BoldInkIsWiderThanPlain) {
    TextRenderer r;
    const InkBox plain = InkOf(r.Render(Helvetica(), "Illinois", kX, kY, -1));
    const TextRunMask boldMask = r.Render(Helvetica(1), "Illinois", kX, kY, -1);
    const InkBox bold = InkOf(boldMask);
    EXPECT_GT(bold.right - bold.left, plain.right - plain.left);
    EXPECT_GT(bold.total, plain.total * 1.2);
    // Helvetica has a bold face of its own, which is what draws it.
    FontOracle font("Nimbus Sans:weight=bold:slant=roman", kEm);
    EXPECT_NEAR(boldMask.advance, font.AdvanceOf('I') + font.AdvanceOf('l') * 2 + font.AdvanceOf('i') * 2 +
                                      font.AdvanceOf('n') + font.AdvanceOf('o') + font.AdvanceOf('s'),
                1e-6);
}

TEST(TextRenderer, SyntheticBoldAndItalicWhereTheFamilyHasNone) {
    // The Japanese family has one upright, regular face: bold and italic are made.
    TextRenderer r;
    TextRunStyle s;
    s.fontName = "Osaka";
    s.size = kEm;
    const std::string text = "\x93\xFA\x96\x7B l";  // 日本 l
    const TextRunMask plainMask = r.Render(s, text, kX, kY, -1);
    s.face = 1;
    const TextRunMask boldMask = r.Render(s, text, kX, kY, -1);
    EXPECT_GT(InkOf(boldMask).total, InkOf(plainMask).total * 1.1);
    EXPECT_GT(boldMask.advance, plainMask.advance);

    // Italic leans right: the ink of the tall 'l' at the top of its stroke lies right
    // of where it is at the baseline.
    s.face = 2;
    const TextRunMask italicMask = r.Render(s, "l", kX, kY, -1);
    const TextRunMask uprightMask = r.Render(TextRunStyle{s.fontName, 0, kEm, 0}, "l", kX, kY, -1);
    auto meanX = [](const TextRunMask& m, int y) {
        double sum = 0, weight = 0;
        for (int x = m.left; x < m.left + m.width; ++x) sum += x * CoverageAt(m, x, y), weight += CoverageAt(m, x, y);
        return weight > 0 ? sum / weight : -1.0;
    };
    const InkBox ink = InkOf(uprightMask);
    const int high = ink.top + 2, low = ink.bottom - 2;
    EXPECT_NEAR(meanX(uprightMask, high), meanX(uprightMask, low), 0.5);
    EXPECT_GT(meanX(italicMask, high) - meanX(italicMask, low), 0.1 * (low - high));
    EXPECT_NEAR(italicMask.advance, uprightMask.advance, 1e-9) << "italic adds no width";
}

TEST(TextRenderer, UnderlineRunsUnderSpacesAndBreaksAtDescenders) {
    TextRenderer r;
    const int row = static_cast<int>(kY) + 1;  // one pixel below the baseline
    const TextRunMask spaced = r.Render(Helvetica(4), "a    a", 0, kY, -1);
    const TextRunMask plain = r.Render(Helvetica(), "a    a", 0, kY, -1);
    const int middle = static_cast<int>(spaced.advance / 2);
    EXPECT_EQ(CoverageAt(spaced, middle, row), 255);
    EXPECT_EQ(CoverageAt(plain, middle, row), 0);
    EXPECT_EQ(CoverageAt(spaced, middle, row + 1), 0) << "one pixel thick";
    EXPECT_EQ(CoverageAt(spaced, middle, row - 1), 0);

    // Under "gyg" the underline stops short of each descender: somewhere inside the
    // run the row holds neither underline nor ink.
    TextRunStyle exact = Helvetica(4);
    exact.smooth = false;  // so the break's pixels are clear, not partly inked
    const TextRunMask descenders = r.Render(exact, "gyg", 0, kY, -1);
    int gaps = 0, lined = 0;
    for (int x = 1; x < static_cast<int>(descenders.advance) - 1; ++x) {
        gaps += CoverageAt(descenders, x, row) == 0;
        lined += CoverageAt(descenders, x, row) == 255;
    }
    EXPECT_GT(gaps, 0);
    EXPECT_GT(lined, 0);
}

TEST(TextRenderer, OutlineClearsTheInsideAndShadowReachesFurtherRightAndDown) {
    TextRenderer r;
    TextRunStyle s = Helvetica(1);
    s.size = 80;
    s.smooth = false;
    const TextRunMask plain = r.Render(s, "I", kX, kY, -1);
    s.face = 1 | 8;
    const TextRunMask outline = r.Render(s, "I", kX, kY, -1);
    s.face = 1 | 16;
    const TextRunMask shadow = r.Render(s, "I", kX, kY, -1);
    const InkBox p = InkOf(plain), o = InkOf(outline), sh = InkOf(shadow);
    // The middle of the stem is inked plain and clear outlined.
    const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
    EXPECT_EQ(CoverageAt(plain, cx, cy), 255);
    EXPECT_EQ(CoverageAt(outline, cx, cy), 0);
    EXPECT_EQ(CoverageAt(shadow, cx, cy), 0);
    // Outline: one pixel beyond the glyph all round; shadow: one more right and below.
    EXPECT_EQ(o.left, p.left - 1);
    EXPECT_EQ(o.top, p.top - 1);
    EXPECT_EQ(o.right, p.right + 1);
    EXPECT_EQ(o.bottom, p.bottom + 1);
    EXPECT_EQ(sh.left, p.left - 1);
    EXPECT_EQ(sh.top, p.top - 1);
    EXPECT_EQ(sh.right, p.right + 2);
    EXPECT_EQ(sh.bottom, p.bottom + 2);
    // The outline just outside the stem's left edge, at mid height.
    EXPECT_EQ(CoverageAt(outline, p.left - 1, cy), 255);
    EXPECT_EQ(CoverageAt(outline, p.left, cy), 0);
}

TEST(TextRenderer, SymbolBytesDrawTheSymbolFontsOwnCharacters) {
    // In the Symbol font the byte 'a' is alpha and 'p' is pi, by the font's encoding.
    TextRenderer r;
    TextRunStyle s;
    s.fontId = 23;
    s.size = kEm;
    const TextRunMask m = r.Render(s, "ap", 0, kY, -1);
    FontOracle font("Standard Symbols PS", kEm);
    EXPECT_NEAR(m.advance, font.Advance(font.GlyphNamed("alpha")) + font.Advance(font.GlyphNamed("pi")), 1e-6);
    EXPECT_NE(m.advance, 0);
}

TEST(TextRenderer, JapaneseBytesDrawJapaneseCharacters) {
    TextRenderer r;
    TextRunStyle s;
    s.fontId = 16384;  // Osaka
    s.size = kEm;
    const TextRunMask m = r.Render(s, "\x82\xA0\x93\xFA", 0, kY, -1);  // あ日
    FontOracle font(m.family, kEm);
    ASSERT_NE(font.Glyph(0x3042), 0u);
    EXPECT_NEAR(m.advance, font.AdvanceOf(0x3042) + font.AdvanceOf(0x65E5), 1e-6);
    EXPECT_GT(InkOf(m).total, 0);
}

TEST(TextRenderer, CharacterTheFontLacksIsDrawnFromAnotherFontThatHasIt) {
    // MacJapanese 0xFE is the trade mark sign, which the Japanese family lacks.
    TextRenderer r;
    TextRunStyle s;
    s.fontName = "Osaka";
    s.size = kEm;
    const TextRunMask m = r.Render(s, "\xFE", kX, kY, -1);
    FontOracle own(m.family, kEm);
    ASSERT_EQ(own.Glyph(0x2122), 0u) << "the test needs a character the family lacks";
    EXPECT_GT(InkOf(m).total, 0);
    EXPECT_GT(m.advance, 0);
    EXPECT_TRUE(m.fontFound) << "the run's font is still the one found";
}

TEST(TextRenderer, AppleLogoComesFromAFontThatHasIt) {
    // 0xF0 is U+F8FF, a private-use code: drawn only where an installed font has a
    // glyph for it (fontconfig's own list says which).
    TextRenderer r;
    const TextRunMask logo = r.Render(Helvetica(), "\xF0", kX, kY, -1);
    FontOracle font(":charset=f8ff", kEm);
    if (font.Glyph(0xF8FF) == 0) GTEST_SKIP() << "no installed font has the Apple logo";
    EXPECT_GT(InkOf(logo).total, 0);
    EXPECT_EQ(logo.family, "Nimbus Sans");
}

TEST(TextRenderer, SymbolFontsAppleLogoAndEmptyCodes) {
    TextRenderer r;
    TextRunStyle s;
    s.fontName = "Symbol";
    s.size = kEm;
    // 0xF0 is the Apple logo in the Mac's Symbol font; the stand-in has it by name.
    FontOracle font("Standard Symbols PS:fontformat=Type 1", kEm);
    ASSERT_NE(font.GlyphNamed("apple"), 0u);
    EXPECT_NEAR(r.Render(s, "\xF0", kX, kY, -1).advance, font.Advance(font.GlyphNamed("apple")), 1e-6);
    // The Mac's Symbol font leaves 0x80..0x9F empty: no ink and no width there.
    const TextRunMask empty = r.Render(s, "\x80\x9F", kX, kY, -1);
    EXPECT_EQ(InkOf(empty).total, 0);
    EXPECT_EQ(empty.advance, 0);
}

TEST(TextRenderer, HugeSizesAndLongRunsStayBounded) {
    TextRenderer r;
    TextRunStyle s = Helvetica(1 | 4 | 16);
    s.size = 1e9;
    s.pixelScale = 1e6;
    const std::string longRun(100000, 'W');
    const TextRunMask m = r.Render(s, longRun, 0, 0, -1);
    EXPECT_LE(static_cast<int64_t>(m.width) * m.height, kMaxTextMaskPixels);
    EXPECT_EQ(m.coverage.size(), static_cast<size_t>(m.width) * m.height);
    // The run is laid out up to the cap only: its advance is that of the capped run.
    FontOracle font("Nimbus Sans:weight=bold", kMaxTextEm);
    EXPECT_LT(m.advance, (font.AdvanceOf('W') + 2 * kMaxTextPixelScale) * kMaxTextRunBytes + 1);

    // Inside a canvas, the mask never leaves it.
    r.SetCanvasBounds(300, 200);
    const TextRunMask c = r.Render(s, "Wide", -50, 150, -1);
    EXPECT_GE(c.left, 0);
    EXPECT_GE(c.top, 0);
    EXPECT_LE(c.left + c.width, 300);
    EXPECT_LE(c.top + c.height, 200);
    const TextRunMask off = r.Render(Helvetica(), "gone", 5000, 5000, -1);
    EXPECT_EQ(off.width * off.height, 0);
    EXPECT_GT(off.advance, 0) << "the pen still moves";
}

TEST(TextRenderer, NonFiniteInputsDrawNothing) {
    TextRenderer r;
    TextRunStyle s = Helvetica();
    EXPECT_TRUE(r.Render(s, "x", NAN, 10, -1).coverage.empty());
    EXPECT_TRUE(r.Render(s, "x", 10, INFINITY, -1).coverage.empty());
    s.size = NAN;
    s.extraPerChar = INFINITY;
    s.pixelScale = NAN;
    const TextRunMask m = r.Render(s, "x", 10, 50, NAN);
    EXPECT_TRUE(std::isfinite(m.advance));
}


TEST(TextRenderer, HorizontalScaleStretchesGlyphsAndAdvances) {
    // TxRatio 2/1 across: every advance and every glyph twice as wide, the height as it was.
    FontOracle font("Nimbus Sans:weight=regular:slant=roman", kEm);
    const FT_BBox h = font.Box('H');
    const double a = font.AdvanceOf('H');
    for (const double stretch : {2.0, 0.5}) {
        TextRenderer r;
        TextRunStyle s = Helvetica();
        s.horizontalScale = stretch;
        const TextRunMask m = r.Render(s, "HHH", kX, kY, -1);
        EXPECT_NEAR(m.advance, 3 * a * stretch, 1e-6) << stretch;
        const InkBox ink = InkOf(m);
        ASSERT_FALSE(ink.empty);
        EXPECT_NEAR(ink.left, kX + stretch * h.xMin / 64.0, 1.0) << stretch;
        EXPECT_NEAR(ink.right, kX + stretch * (2 * a + h.xMax / 64.0), 1.0) << stretch;
        EXPECT_NEAR(ink.top, kY - h.yMax / 64.0, 1.0) << stretch;
        EXPECT_NEAR(ink.bottom, kY - h.yMin / 64.0, 1.0) << stretch;
    }
}

TEST(TextRenderer, ATurnedRunHasItsInkInTheTurnedBoxAboutTheCentre) {
    // The upright ink box of "HHHH", turned clockwise (the canvas's y runs down) about
    // a centre away from the pen: a quarter turn maps (x, y) to (cx - (y - cy), cy + (x - cx)).
    FontOracle font("Nimbus Sans:weight=regular:slant=roman", kEm);
    const FT_BBox h = font.Box('H');
    const double a = font.AdvanceOf('H');
    const double l = kX + h.xMin / 64.0, r = kX + 3 * a + h.xMax / 64.0;
    const double t = kY - h.yMax / 64.0, b = kY - h.yMin / 64.0;
    const double cx = kX + 60, cy = kY - 10;
    struct Case {
        double angle;
        double left, top, right, bottom;
    };
    const Case cases[] = {
        {90, cx - (b - cy), cy + (l - cx), cx - (t - cy), cy + (r - cx)},
        {180, cx - (r - cx), cy - (b - cy), cx - (l - cx), cy - (t - cy)},
        {270, cx + (t - cy), cy - (r - cx), cx + (b - cy), cy - (l - cx)},
        {-90, cx + (t - cy), cy - (r - cx), cx + (b - cy), cy - (l - cx)},
    };
    TextRenderer upright;
    const InkBox flat = InkOf(upright.Render(Helvetica(), "HHHH", kX, kY, -1));
    for (const Case& c : cases) {
        TextRenderer rr;
        const TextRunStyle s = TurnedHelvetica(c.angle, cx, cy);
        const TextRunMask m = rr.Render(s, "HHHH", kX, kY, -1);
        EXPECT_NEAR(m.advance, 4 * a, 1e-6);  // the pen still moves along its own line
        const InkBox ink = InkOf(m);
        ASSERT_FALSE(ink.empty) << c.angle;
        EXPECT_NEAR(ink.left, c.left, 1.5) << c.angle;
        EXPECT_NEAR(ink.right, c.right, 1.5) << c.angle;
        EXPECT_NEAR(ink.top, c.top, 1.5) << c.angle;
        EXPECT_NEAR(ink.bottom, c.bottom, 1.5) << c.angle;
        // All of it drawn: as much ink as upright, within the edges' anti-aliasing.
        EXPECT_NEAR(static_cast<double>(ink.total), static_cast<double>(flat.total), 0.03 * flat.total) << c.angle;
    }
    // A whole turn is upright, pixel for pixel.
    TextRenderer full;
    const TextRunStyle s = TurnedHelvetica(360, cx, cy);
    const TextRunMask m360 = full.Render(s, "HHHH", kX, kY, -1);
    const TextRunMask m0 = upright.Render(Helvetica(), "HHHH", kX, kY, -1);
    EXPECT_EQ(m360.left, m0.left);
    EXPECT_EQ(m360.top, m0.top);
    EXPECT_EQ(m360.coverage, m0.coverage);
}

TEST(TextRenderer, AHalfTurnedRunLeansAlongItsLine) {
    // At 45 degrees the run goes down to the right: the last H's ink is lower and
    // further right than the first's, by the same amount (the diagonal).
    TextRenderer r;
    const TextRunStyle s = TurnedHelvetica(45, kX, kY);
    const TextRunMask m = r.Render(s, "H          H", kX, kY, -1);
    const InkBox all = InkOf(m);
    ASSERT_FALSE(all.empty);
    FontOracle font("Nimbus Sans:weight=regular:slant=roman", kEm);
    const double along = font.AdvanceOf('H') + 10 * font.AdvanceOf(' ');  // pen of the last H
    const double d = along / std::sqrt(2.0);
    // The last H's ink: its pen at (kX + d, kY + d); the box's bottom right is past it.
    EXPECT_GT(all.right, kX + d);
    EXPECT_GT(all.bottom, kY + d);
    EXPECT_LT(all.bottom, kY + d + kEm);
}

TEST(TextRenderer, TheBackgroundBoxIsThePensRunFromAscentToDescent) {
    FontOracle font("Nimbus Sans:weight=regular:slant=roman", kEm);
    TextRenderer r;
    const TextRunMask m = r.Render(Helvetica(), "H H", kX, kY, -1);
    ASSERT_TRUE(m.hasBackground);
    const double w = 2 * font.AdvanceOf('H') + font.AdvanceOf(' ');
    EXPECT_NEAR(m.background[0].x, kX, 1e-6);
    EXPECT_NEAR(m.background[0].y, kY - font.Ascent(), 1e-6);
    EXPECT_NEAR(m.background[2].x, kX + w, 1e-6);
    EXPECT_NEAR(m.background[2].y, kY + font.Descent(), 1e-6);
    // A run of spaces has no ink but still its box.
    const TextRunMask spaces = r.Render(Helvetica(), "   ", kX, kY, -1);
    EXPECT_TRUE(spaces.hasBackground);
    EXPECT_TRUE(spaces.coverage.empty());
    // Turned a quarter about its pen, the box stands below the pen to the left.
    const TextRunStyle s = TurnedHelvetica(90, kX, kY);
    const TextRunMask t = r.Render(s, "H H", kX, kY, -1);
    EXPECT_NEAR(t.background[0].x, kX + font.Ascent(), 1e-6);
    EXPECT_NEAR(t.background[0].y, kY, 1e-6);
    EXPECT_NEAR(t.background[2].x, kX - font.Descent(), 1e-6);
    EXPECT_NEAR(t.background[2].y, kY + w, 1e-6);
}

TEST(TextRenderer, TurnedAndStretchedHugeRunsStayBounded) {
    TextRenderer r;
    r.SetCanvasBounds(3000, 3000);
    TextRunStyle s = Helvetica();
    s.size = 1e6;
    s.horizontalScale = 1e6;
    s.angle = 33;
    s.centerX = 1500;
    s.centerY = 1500;
    const TextRunMask m = r.Render(s, std::string(200, 'W'), 0, 1500, -1);
    EXPECT_LE(static_cast<int64_t>(m.width) * m.height, kMaxTextMaskPixels);
    EXPECT_LE(m.left + m.width, 3000);
    EXPECT_LE(m.top + m.height, 3000);
    s.angle = std::nan("");
    s.horizontalScale = std::numeric_limits<double>::infinity();
    const TextRunMask n = r.Render(s, "W", 0, 1500, -1);
    EXPECT_LE(static_cast<int64_t>(n.width) * n.height, kMaxTextMaskPixels);
}

}  // namespace
