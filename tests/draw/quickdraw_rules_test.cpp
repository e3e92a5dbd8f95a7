// QuickDraw's pixel rules, worked by hand on small pictures: coordinates are grid
// lines and pixels hang below and to the right of them; frames lie inside their
// shape; a line is the pen rectangle dragged along it; patterns are aligned to the
// picture's origin; the modes act on the pixels as QuickDraw defines them.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/draw/draw_test_util.h"

namespace {

using drawtest::Drawn;
using drawtest::Picture;
using Art = std::vector<std::string>;

const std::vector<uint8_t> kBlack(8, 0xFF);
const std::vector<uint8_t> kWhite(8, 0x00);

struct RectCase {
    const char* name;
    uint16_t opcode;
    int16_t top, left, bottom, right;
    int16_t penWidth, penHeight;
    Art expected;
};

TEST(QuickDrawRules, RectanglesAndFramesCoverTheirGridCells) {
    const RectCase cases[] = {
        {"PaintRect", 0x0031, 1, 2, 4, 5, 1, 1,
         {"......", "..###.", "..###.", "..###.", "......"}},
        // A rectangle whose bottom is above its top is empty.
        {"EmptyRect", 0x0031, 4, 2, 1, 5, 1, 1,
         {"......", "......", "......", "......", "......"}},
        // Partly off the picture: only the part on it.
        {"OffThePicture", 0x0031, -3, -3, 2, 2, 1, 1,
         {"##....", "##....", "......", "......", "......"}},
        {"FrameRect", 0x0030, 0, 0, 5, 6, 1, 1,
         {"######", "#....#", "#....#", "#....#", "######"}},
        // Odd pen sizes: three columns on the sides, one row on top and bottom.
        {"FramePen2x1", 0x0030, 0, 0, 5, 6, 2, 1,
         {"######", "##..##", "##..##", "##..##", "######"}},
        {"FramePen1x2", 0x0030, 0, 0, 5, 6, 1, 2,
         {"######", "######", "#....#", "######", "######"}},
        // A pen as wide as half the rectangle fills it.
        {"FramePenFills", 0x0030, 0, 1, 5, 5, 2, 1,
         {".####.", ".####.", ".####.", ".####.", ".####."}},
        // Invert turns the white under it black.
        {"InvertRect", 0x0033, 1, 1, 3, 4, 1, 1,
         {"......", ".###..", ".###..", "......", "......"}},
    };
    for (const RectCase& c : cases) {
        Picture p(6, 5);
        p.PenSize(c.penWidth, c.penHeight).Shape(c.opcode, c.top, c.left, c.bottom, c.right);
        const Drawn d = drawtest::Draw(p);
        ASSERT_EQ(d.scan, kScanOk) << c.name;
        EXPECT_EQ(d.Art(), c.expected) << c.name;
    }
}

TEST(QuickDrawRules, EraseFillAndInvertUseTheirOwnPatterns) {
    Picture p(6, 3);
    // Black everywhere, then erased (background pattern, white), filled (the fill
    // pattern, here every other column) and inverted.
    p.Shape(0x0031, 0, 0, 3, 6);
    p.Shape(0x0032, 0, 0, 1, 2);
    p.FillPat({0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}).Shape(0x0034, 1, 0, 2, 6);
    p.Shape(0x0033, 2, 3, 3, 6);
    const Drawn d = drawtest::Draw(p);
    EXPECT_EQ(d.Art(), (Art{"..####", "#.#.#.", "###..."}));
}

struct LineCase {
    const char* name;
    int16_t h0, v0, h1, v1;
    int16_t penWidth, penHeight;
    Art expected;
};

TEST(QuickDrawRules, LinesAreThePenDraggedAlongThem) {
    const LineCase cases[] = {
        // Pen 2 x 3: the pen's top-left runs from (1,1) to (4,1).
        {"Horizontal2x3", 1, 1, 4, 1, 2, 3,
         {"........", ".#####..", ".#####..", ".#####..", "........", "........", "........"}},
        {"Vertical2x3", 1, 1, 1, 3, 2, 3,
         {"........", ".##.....", ".##.....", ".##.....", ".##.....", ".##.....", "........"}},
        {"Diagonal1x1", 0, 0, 3, 3, 1, 1,
         {"#.......", ".#......", "..#.....", "...#....", "........", "........", "........"}},
        {"Diagonal2x3", 0, 0, 2, 2, 2, 3,
         {"##......", "###.....", "####....", ".###....", "..##....", "........", "........"}},
        // Drawn the other way, the same pixels.
        {"Backwards", 3, 3, 0, 0, 1, 1,
         {"#.......", ".#......", "..#.....", "...#....", "........", "........", "........"}},
        // A pen of no width draws nothing: a picture of nothing else is refused.
        {"NoPen", 0, 0, 7, 0, 0, 3, {}},
    };
    for (const LineCase& c : cases) {
        Picture p(8, 7);
        p.PenSize(c.penWidth, c.penHeight).Line(c.h0, c.v0, c.h1, c.v1);
        const Drawn d = drawtest::Draw(p);
        if (c.expected.empty()) {
            EXPECT_EQ(d.scan, kScanBadOpcode) << c.name;
            continue;
        }
        ASSERT_EQ(d.scan, kScanOk) << c.name;
        EXPECT_EQ(d.Art(), c.expected) << c.name;
    }
}

TEST(QuickDrawRules, LineFromAndShortLinesStartWhereThePenIs) {
    Picture p(8, 4);
    p.Line(0, 0, 3, 0);
    p.Op(0x0021).Word(0).Word(6);             // LineFrom to (6, 0): from (3, 0)
    p.Op(0x0022).Word(2).Word(1).Byte(2).Byte(0);  // ShortLine from (1, 2), dh 2
    p.Op(0x0023).Byte(0).Byte(1);             // ShortLineFrom: dv 1 from (3, 2)
    const Drawn d = drawtest::Draw(p);
    EXPECT_EQ(d.Art(), (Art{"#######.", "........", ".###....", "...#...."}));
}

TEST(QuickDrawRules, PatternsAreAlignedToThePictureOriginAtOddOffsets) {
    // One bit, at pattern column 0 of row 0: in the rectangle from (3, 5) to (11, 13)
    // it lands only on the point (8, 8).
    Picture p(16, 16);
    p.PenPat({0x80, 0, 0, 0, 0, 0, 0, 0}).Shape(0x0031, 5, 3, 13, 11);
    const Drawn d = drawtest::Draw(p);
    size_t black = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) black += d.Black(x, y);
    EXPECT_EQ(black, 1u);
    EXPECT_TRUE(d.Black(8, 8));
    // A checkerboard (AA, 55 rows): black where x + y is even, whatever the offset.
    Picture q(9, 7);
    q.PenPat({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}).Shape(0x0031, 3, 1, 7, 9);
    const Drawn e = drawtest::Draw(q);
    for (int y = 3; y < 7; ++y)
        for (int x = 1; x < 9; ++x) EXPECT_EQ(e.Black(x, y), (x + y) % 2 == 0) << x << "," << y;
}

TEST(QuickDrawRules, EachPatternModeOverAKnownBackground) {
    // Destination: pattern CC (columns 0, 1, 4, 5 black); source: pattern F0 (columns
    // 0-3). Black is 1: the modes are the boolean operations on those bits.
    struct ModeCase {
        int16_t mode;
        const char* expected;
    };
    const ModeCase cases[] = {
        {8, "####...."},   // patCopy: S
        {9, "######.."},   // patOr: S | D
        {10, "..####.."},  // patXor: S ^ D
        {11, "....##.."},  // patBic: D & ~S
        {12, "....####"},  // notPatCopy: ~S
        {13, "##..####"},  // notPatOr: ~S | D
        {14, "##....##"},  // notPatXor: ~S ^ D
        {15, "##......"},  // notPatBic: D & S
        // The source modes draw shapes as the pattern modes.
        {1, "######.."},
    };
    for (const ModeCase& c : cases) {
        Picture p(8, 1);
        p.PenPat(std::vector<uint8_t>(8, 0xCC)).Shape(0x0031, 0, 0, 1, 8);
        p.PenPat(std::vector<uint8_t>(8, 0xF0)).PenMode(c.mode).Shape(0x0031, 0, 0, 1, 8);
        const Drawn d = drawtest::Draw(p);
        EXPECT_EQ(d.Art()[0], c.expected) << "mode " << c.mode;
    }
}

TEST(QuickDrawRules, PatternBitsTakeTheForegroundAndBackgroundColours) {
    Picture p(8, 1);
    p.Fg(0xFFFF, 0, 0).Bk(0, 0, 0xFFFF).PenPat(std::vector<uint8_t>(8, 0xF0)).Shape(0x0031, 0, 0, 1, 8);
    const Drawn d = drawtest::Draw(p);
    for (int x = 0; x < 8; ++x) {
        EXPECT_TRUE(x < 4 ? d.Is(x, 0, 255, 0, 0) : d.Is(x, 0, 0, 0, 255)) << x;
    }
    // patOr in colour: 1-bits take the foreground colour, 0-bits leave the pixel.
    Picture q(8, 1);
    q.Fg(0, 0xFFFF, 0).PenMode(9).PenPat(std::vector<uint8_t>(8, 0x0F)).Shape(0x0031, 0, 0, 1, 8);
    const Drawn e = drawtest::Draw(q);
    EXPECT_TRUE(e.White(0, 0));
    EXPECT_TRUE(e.Is(7, 0, 0, 255, 0));
}

TEST(QuickDrawRules, ArithmeticModesUseOpColor) {
    struct ArithCase {
        const char* name;
        int16_t mode;
        uint16_t fg[3];
        uint16_t op[3];
        uint8_t expected[3];  // over white
    };
    const ArithCase cases[] = {
        // blend: s * w + d * (1 - w), w = 0x80 / 255; s black, d white: 255 * 127 / 255.
        {"blend", 32, {0, 0, 0}, {0x8000, 0x8000, 0x8000}, {127, 127, 127}},
        // addPin: s + d, pinned at OpColor 200.
        {"addPin", 33, {0x6000, 0, 0}, {200 << 8, 200 << 8, 200 << 8}, {200, 200, 200}},
        // addOver: s + d modulo 256: 255 + 0x60 = 0x5F.
        {"addOver", 34, {0x6000, 0, 0}, {0, 0, 0}, {0x5F, 255, 255}},
        // subPin: d - s, pinned below at OpColor 200: 255 - 0x60 = 159 -> 200.
        {"subPin", 35, {0x6000, 0x1000, 0}, {200 << 8, 200 << 8, 200 << 8}, {200, 239, 255}},
        // subOver: d - s modulo 256.
        {"subOver", 38, {0x6000, 0, 0}, {0, 0, 0}, {0x9F, 255, 255}},
        {"adMin", 39, {0x6000, 0x1000, 0xFFFF}, {0, 0, 0}, {0x60, 0x10, 255}},
        {"addMax", 37, {0x6000, 0x1000, 0xFFFF}, {0, 0, 0}, {255, 255, 255}},
    };
    for (const ArithCase& c : cases) {
        Picture p(2, 1);
        p.Fg(c.fg[0], c.fg[1], c.fg[2]).Rgb(0x001F, c.op[0], c.op[1], c.op[2]).PenMode(c.mode).Shape(0x0031, 0, 0, 1, 2);
        const Drawn d = drawtest::Draw(p);
        EXPECT_TRUE(d.Is(1, 0, c.expected[0], c.expected[1], c.expected[2]))
            << c.name << ": " << int(d.rgb.At(1, 0)[0]) << " " << int(d.rgb.At(1, 0)[1]) << " " << int(d.rgb.At(1, 0)[2]);
    }
    // transparent: pixels of the background colour leave the destination alone.
    Picture t(8, 1);
    t.Shape(0x0031, 0, 0, 1, 8);  // black
    t.Fg(0xFFFF, 0, 0).PenMode(36).PenPat(std::vector<uint8_t>(8, 0xF0)).Shape(0x0031, 0, 0, 1, 8);
    const Drawn d = drawtest::Draw(t);
    EXPECT_TRUE(d.Is(0, 0, 255, 0, 0));
    EXPECT_TRUE(d.Black(7, 0));
}

std::vector<uint8_t> LRegion() {
    // Rows 0-1: columns 0-1; rows 2-3: columns 0-3.
    return testsupport::ScanLineRegion({0, 0, 4, 4}, {{0, {0, 2}}, {2, {2, 4}}, {4, {0, 4}}});
}

TEST(QuickDrawRules, RegionsWithEveryVerb) {
    struct RegionCase {
        const char* name;
        uint16_t opcode;
        Art expected;
    };
    const RegionCase cases[] = {
        {"PaintRgn", 0x0081, {"##...", "##...", "####.", "####.", "....."}},
        // Erase: the white background over the black rectangle below it.
        {"EraseRgn", 0x0082, {"..###", "..###", "....#", "....#", "#####"}},
        {"InvertRgn", 0x0083, {"..###", "..###", "....#", "....#", "#####"}},
        // Too thin for the inset of a pen of 1: all of it is frame.
        {"FrameRgn", 0x0080, {"##...", "##...", "####.", "####.", "....."}},
    };
    for (const RegionCase& c : cases) {
        Picture p(5, 5);
        if (c.opcode == 0x0082 || c.opcode == 0x0083) p.Shape(0x0031, 0, 0, 5, 5);
        p.Region(c.opcode, LRegion());
        const Drawn d = drawtest::Draw(p);
        EXPECT_EQ(d.Art(), c.expected) << c.name;
    }
    // A 6 x 5 region framed with a pen of 2 x 1, then the same region ("same" opcode 0x88
    // frames the last region again) inverted.
    Picture p(6, 5);
    p.PenSize(2, 1).Region(0x0080, testsupport::ScanLineRegion({0, 0, 5, 6}, {{0, {0, 6}}, {5, {0, 6}}}));
    EXPECT_EQ(drawtest::Draw(p).Art(), (Art{"######", "##..##", "##..##", "##..##", "######"}));
    p.Op(0x008B);
    EXPECT_EQ(drawtest::Draw(p).Art(), (Art{"......", "..##..", "..##..", "..##..", "......"}));
}

TEST(QuickDrawRules, SameShapesReuseTheLastRectangle) {
    Picture p(4, 3);
    p.Shape(0x0031, 0, 0, 2, 3);
    p.Op(0x003B);  // InvertSameRect
    p.Shape(0x0031, 2, 3, 3, 4);
    p.Op(0x0039);  // PaintSameRect: the last rectangle is the one just painted
    EXPECT_EQ(drawtest::Draw(p).Art(), (Art{"....", "....", "...#"}));
}

TEST(QuickDrawRules, TheClipCutsEverythingDrawnAfterIt) {
    Picture p(5, 5);
    p.Shape(0x0031, 0, 0, 1, 5);
    p.Region(0x0001, testsupport::RectRegion({1, 1, 4, 3}));
    p.Shape(0x0031, 0, 0, 5, 5);
    EXPECT_EQ(drawtest::Draw(p).Art(), (Art{"#####", ".##..", ".##..", ".##..", "....."}));
    // A region clip.
    Picture q(5, 5);
    q.Region(0x0001, LRegion()).PenSize(5, 5).Line(0, 0, 0, 0);
    EXPECT_EQ(drawtest::Draw(q).Art(), (Art{"##...", "##...", "####.", "####.", "....."}));
}

TEST(QuickDrawRules, OriginMovesTheCoordinatesThatFollowIt) {
    Picture p(4, 3);
    p.Op(0x000C).Word(10).Word(20);  // dh 10, dv 20
    p.Shape(0x0031, 21, 11, 22, 13);
    EXPECT_EQ(drawtest::Draw(p).Art(), (Art{"....", ".##.", "...."}));
}

// A 2-pixel 8-bit pixel map (CopyBits, 0x0090) of index 0 then index 1, with the
// two colours given.
testsupport::BitmapRecordSpec TwoPixelMap(testsupport::ColourEntry zero, testsupport::ColourEntry one) {
    testsupport::BitmapRecordSpec b;
    b.opcode = 0x0090;
    b.pixelSize = 8;
    b.bounds = {0, 0, 1, 2};
    b.rowBytes = 2;
    b.colours = {zero, one};
    b.data = {0, 1};
    return b;
}

// A 1-bit BitMap (BitsRect) of 8 x 2: F0 then 0F.
testsupport::BitmapRecordSpec OneBitBitmap(uint16_t mode) {
    testsupport::BitmapRecordSpec b;
    b.opcode = 0x0090;
    b.pixMap = false;
    b.pixelSize = 1;
    b.bounds = {0, 0, 2, 8};
    b.rowBytes = 2;
    b.mode = mode;
    b.data = {0xF0, 0x00, 0x0F, 0x00};
    return b;
}

TEST(QuickDrawRules, OneBitSourcesTakeTheForegroundAndBackgroundColours) {
    // Background blue; the bitmap drawn with foreground red and background green.
    // 'F' foreground, 'B' background, 'D' the blue left alone, 'I' blue inverted.
    struct ModeCase {
        uint16_t mode;
        char one, zero;
    };
    const ModeCase cases[] = {
        {0, 'F', 'B'},   // srcCopy
        {1, 'F', 'D'},   // srcOr
        {2, 'I', 'D'},   // srcXor
        {3, 'B', 'D'},   // srcBic
        {4, 'B', 'F'},   // notSrcCopy
        {5, 'D', 'F'},   // notSrcOr
        {64, 'F', 'B'},  // ditherCopy
    };
    for (const ModeCase& c : cases) {
        Picture p(8, 2);
        p.Fg(0, 0, 0xFFFF).Shape(0x0031, 0, 0, 2, 8);
        p.Fg(0xFFFF, 0, 0).Bk(0, 0xFFFF, 0);
        p.W().PadToEven();
        p.W().Bitmap(OneBitBitmap(c.mode));
        const Drawn d = drawtest::Draw(p);
        ASSERT_EQ(d.scan, kScanOk);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool one = y == 0 ? x < 4 : x >= 4;
                const char want = one ? c.one : c.zero;
                const uint8_t r = want == 'F' || want == 'I' ? 255 : 0;
                const uint8_t g = want == 'B' || want == 'I' ? 255 : 0;
                const uint8_t b = want == 'D' ? 255 : 0;
                EXPECT_TRUE(d.Is(x, y, r, g, b)) << "mode " << c.mode << " at " << x << "," << y;
            }
    }
}

TEST(QuickDrawRules, ColourBitmapsWithArithmeticModes) {
    // A 2-pixel 8-bit map (white, black) over a grey 0x40 background: blend with an
    // OpColor of 0x80 weighs source and destination alike; adMin keeps the darker.
    testsupport::BitmapRecordSpec b = TwoPixelMap({0, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 0, 0, 0});
    for (const uint16_t mode : {uint16_t{32}, uint16_t{39}}) {
        b.mode = mode;
        Picture p(2, 1);
        p.Fg(0x4040, 0x4040, 0x4040).Shape(0x0031, 0, 0, 1, 2).Fg(0, 0, 0);
        p.Rgb(0x001F, 0x8000, 0x8000, 0x8000);
        p.W().PadToEven();
        p.W().Bitmap(b);
        const Drawn d = drawtest::Draw(p);
        ASSERT_EQ(d.scan, kScanOk);
        if (mode == 32) {
            // (255 * 128 + 64 * 127 + 127) / 255 = 160; (0 * 128 + 64 * 127 + 127) / 255 = 32
            EXPECT_TRUE(d.Is(0, 0, 160, 160, 160)) << int(d.rgb.At(0, 0)[0]);
            EXPECT_TRUE(d.Is(1, 0, 32, 32, 32)) << int(d.rgb.At(1, 0)[0]);
        } else {
            EXPECT_TRUE(d.Is(0, 0, 0x40, 0x40, 0x40));
            EXPECT_TRUE(d.Is(1, 0, 0, 0, 0));
        }
    }
}

TEST(QuickDrawRules, TheDefaultColoursAndModeDrawABitmapBlackOnWhite) {
    Picture p(8, 2);
    p.W().Bitmap(OneBitBitmap(0));
    p.Shape(0x0031, 0, 7, 1, 8);  // something drawn besides, so the rasteriser draws it
    EXPECT_EQ(drawtest::Draw(p).Art(), (Art{"####...#", "....####"}));
}

// Shapes whose exact pixels QuickDraw does not document: their area against the
// ideal shape's.
TEST(QuickDrawRules, OvalsArcsRoundRectanglesAndPolygonsHaveTheirAreas) {
    constexpr double kPi = 3.14159265358979323846;
    auto check = [](const char* name, Picture& p, double ideal, double tolerance) {
        const Drawn d = drawtest::Draw(p);
        ASSERT_EQ(d.scan, kScanOk) << name;
        const double area = static_cast<double>(d.CountBlack());
        EXPECT_NEAR(area, ideal, ideal * tolerance) << name;
    };
    {
        Picture p(120, 80);
        p.Shape(0x0051, 10, 10, 70, 110);  // PaintOval 100 x 60
        check("oval", p, kPi * 50 * 30, 0.01);
    }
    {
        Picture p(120, 80);
        p.Op(0x0061).Rect(10, 10, 70, 110).Word(0).Word(90);  // PaintArc: the top-right quarter
        check("arc 0-90", p, kPi * 50 * 30 / 4, 0.02);
        // Its pixels lie in the top-right quarter of the rectangle.
        const Drawn d = drawtest::Draw(p);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                if (d.Black(x, y)) {
                    EXPECT_TRUE(x >= 60 && y < 40) << x << "," << y;
                }
    }
    {
        Picture p(120, 80);
        p.Op(0x0061).Rect(10, 10, 70, 110).Word(45).Word(-135);  // 270 through 45, counterclockwise
        check("arc -135", p, kPi * 50 * 30 * 135 / 360, 0.02);
    }
    {
        Picture p(120, 80);
        p.Op(0x000B).Word(20).Word(30);  // OvSize: 30 wide, 20 high
        p.Shape(0x0041, 10, 10, 70, 110);
        check("round rect", p, 100.0 * 60 - (4 - kPi) * 15 * 10, 0.01);
    }
    {
        Picture p(120, 120);
        p.Polygon(0x0071, {{0, 0}, {100, 0}, {0, 100}, {0, 0}});
        check("triangle", p, 5000, 0.02);
    }
    {
        // A bow tie: the two triangles even-odd, the crossing not doubled.
        Picture p(120, 120);
        p.Polygon(0x0071, {{0, 0}, {100, 100}, {100, 0}, {0, 100}, {0, 0}});
        check("bow tie", p, 5000, 0.03);
    }
    {
        // FrameOval of pen 1: a thin ring, the centre untouched.
        Picture p(120, 80);
        p.Shape(0x0050, 10, 10, 70, 110);
        const Drawn d = drawtest::Draw(p);
        EXPECT_TRUE(d.White(60, 40));
        EXPECT_TRUE(d.Black(60, 10));
        EXPECT_TRUE(d.Black(10, 40));
        EXPECT_TRUE(d.White(9, 40));
        const double ring = static_cast<double>(d.CountBlack());
        // Ramanujan's perimeter of the ellipse of semi-axes 50 and 30.
        const double perimeter = kPi * (3 * 80 - std::sqrt((3 * 50 + 30) * (50 + 3 * 30)));
        EXPECT_NEAR(ring, perimeter, perimeter * 0.1);
    }
}

TEST(QuickDrawRules, FramedPolygonsDrawTheirSidesWithThePen) {
    Picture p(6, 6);
    p.Polygon(0x0070, {{0, 0}, {5, 0}, {5, 5}});  // not closed: two sides
    EXPECT_EQ(drawtest::Draw(p).Art(),
              (Art{"######", ".....#", ".....#", ".....#", ".....#", ".....#"}));
}

TEST(QuickDrawRules, PixelPatternsDrawTheirOwnColours) {
    // PnPixPat of type 1: an 8 x 8, 2-bit pixel map of colour indices; columns 0-3
    // index 1 (red), 4-7 index 2 (blue).
    Picture p(8, 2);
    p.Op(0x0013).Word(1);
    for (int i = 0; i < 8; ++i) p.Byte(0xFF);  // the 1-bit pattern old readers use
    p.Word(0x8002).Rect(0, 0, 8, 8);           // rowBytes 2, bounds
    p.Word(0).Word(0).W().U32(0);              // version, packType, packSize
    p.W().U32(0x00480000).U32(0x00480000);     // resolutions
    p.Word(0).Word(2).Word(1).Word(2);         // pixelType, pixelSize, cmpCount, cmpSize
    p.W().U32(0).U32(0).U32(0);                // planeBytes, table, reserved
    p.W().U32(0);                              // table seed
    p.Word(0).Word(2);                         // flags, size - 1
    p.Word(0).Word(0xFFFF).Word(0xFFFF).Word(0xFFFF);
    p.Word(1).Word(0xFFFF).Word(0).Word(0);
    p.Word(2).Word(0).Word(0).Word(0xFFFF);
    for (int y = 0; y < 8; ++y) p.Byte(0x55).Byte(0xAA);  // 01 01 01 01 10 10 10 10
    p.Shape(0x0031, 0, 0, 2, 8);
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    EXPECT_TRUE(d.Is(0, 0, 255, 0, 0));
    EXPECT_TRUE(d.Is(3, 1, 255, 0, 0));
    EXPECT_TRUE(d.Is(4, 0, 0, 0, 255));
    EXPECT_TRUE(d.Is(7, 1, 0, 0, 255));
}

TEST(QuickDrawRules, ClassicColoursAreTheSystemTableEntries) {
    Picture p(2, 1);
    p.Op(0x000E).W().U32(205);  // redColor
    p.Shape(0x0031, 0, 0, 1, 1);
    p.Op(0x000E).W().U32(409);  // blueColor
    p.Shape(0x0031, 0, 1, 1, 2);
    const Drawn d = drawtest::Draw(p);
    EXPECT_TRUE(d.Is(0, 0, 0xDD, 0x08, 0x06));
    EXPECT_TRUE(d.Is(1, 0, 0x00, 0x00, 0xD4));
}

}  // namespace

namespace {

TEST(QuickDrawRules, HiliteModeSwapsTheBackgroundAndTheHiliteColour) {
    // White (the background colour) becomes the hilite colour; black stays.
    Picture p(4, 1);
    p.Shape(0x0031, 0, 0, 1, 2);
    p.Rgb(0x001D, 0xFFFF, 0xFFFF, 0);
    p.Op(0x001C).Shape(0x0033, 0, 0, 1, 4);
    const Drawn d = drawtest::Draw(p);
    EXPECT_TRUE(d.Black(0, 0));
    EXPECT_TRUE(d.Is(3, 0, 255, 255, 0));
    // Without the hilite bit the same inversion inverts.
    Picture q(4, 1);
    q.Rgb(0x001D, 0xFFFF, 0xFFFF, 0).Shape(0x0033, 0, 0, 1, 4);
    EXPECT_TRUE(drawtest::Draw(q).Black(3, 0));
}

TEST(QuickDrawRules, AModeQuickDrawDoesNotDefineIsNamed) {
    Picture p(4, 1);
    p.PenMode(20).Shape(0x0031, 0, 0, 1, 4);
    const Drawn d = drawtest::Draw(p);
    EXPECT_TRUE(d.Black(0, 0));
    EXPECT_EQ(DrawingLeftOutMessage(d.decoded), "read but not drawn: transfer mode 20 (drawn as a copy)");
}

TEST(QuickDrawRules, DrawingIsAtTheImagesOwnResolution) {
    // A 20 x 20 bitmap shown in a 10 x 10 frame: the canvas is 20 x 20, and a
    // rectangle from (2, 2) to (4, 4) covers canvas pixels 4 to 7; a line of pen 1
    // is two canvas pixels wide.
    testsupport::BitmapRecordSpec b;
    b.opcode = 0x0090;
    b.pixMap = false;
    b.pixelSize = 1;
    b.bounds = {0, 0, 20, 20};
    b.rowBytes = 4;
    b.rectsGiven = true;
    b.srcRect = {0, 0, 20, 20};
    b.dstRect = {0, 0, 10, 10};
    b.data.assign(4 * 20, 0x00);
    Picture p(10, 10);
    p.W().Bitmap(b);
    p.Shape(0x0031, 2, 2, 4, 4);
    p.Line(0, 8, 9, 8);
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    ASSERT_EQ(d.rgb.width, 20);
    ASSERT_EQ(d.rgb.height, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool rect = x >= 4 && x < 8 && y >= 4 && y < 8;
            const bool line = y >= 16 && y < 18;
            EXPECT_EQ(d.Black(x, y), rect || line) << x << "," << y;
        }
}

}  // namespace

namespace {

TEST(QuickDrawRules, LinesAndPensFarBeyondThePictureDrawOnlyWhatLandsOnIt) {
    // A diagonal from far above-left to far below-right passes (x, x); a pen larger
    // than the picture covers it.
    Picture p(8, 8);
    p.Line(-32000, -32000, 32000, 32000);
    const Drawn d = drawtest::Draw(p);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(d.Black(x, y), x == y) << x << "," << y;
    Picture q(8, 8);
    q.PenSize(30000, 30000).Line(-20000, -20000, -20000, -20000);
    EXPECT_EQ(drawtest::Draw(q).CountBlack(), 64u);
}

}  // namespace

namespace {

TEST(QuickDrawRules, ColourSourcesCopiedInColourAreColourised) {
    // An 8-bit pixel map of two entries, white and grey 0x80, copied with foreground
    // red and background blue: white becomes blue, grey (s AND bk) OR (NOT s AND fg)
    // = (0x7F, 0x00, 0x80).
    const testsupport::BitmapRecordSpec b = TwoPixelMap({0, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 0x8080, 0x8080, 0x8080});
    Picture p(2, 1);
    p.Fg(0xFFFF, 0, 0).Bk(0, 0, 0xFFFF);
    p.W().PadToEven();
    p.W().Bitmap(b);
    const Drawn d = drawtest::Draw(p);
    ASSERT_EQ(d.scan, kScanOk);
    EXPECT_TRUE(d.Is(0, 0, 0, 0, 255));
    EXPECT_TRUE(d.Is(1, 0, 0x7F, 0x00, 0x80));
}

}  // namespace

namespace {

TEST(QuickDrawRules, DrawingsOfFewColoursAreWrittenIndexed) {
    // 256 colours in all (255 rectangles and the white around them): an 8-bit
    // bitmap; one colour more: 24 bits. The pixels are the same either way.
    for (const int rects : {255, 256}) {
        Picture p(16, 17);
        for (int i = 0; i < rects; ++i) {
            p.Fg(static_cast<uint16_t>(i << 8), static_cast<uint16_t>((i * 7 & 0xFF) << 8), 0x1234);
            p.Shape(0x0031, static_cast<int16_t>(i / 16), static_cast<int16_t>(i % 16), static_cast<int16_t>(i / 16 + 1),
                    static_cast<int16_t>(i % 16 + 1));
        }
        const Drawn d = drawtest::Draw(p);
        ASSERT_EQ(d.scan, kScanOk);
        EXPECT_EQ(d.bmpBits, rects == 255 ? 8 : 24) << rects;
        for (int i = 0; i < rects; ++i)
            EXPECT_TRUE(d.Is(i % 16, i / 16, static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7 & 0xFF), 0x12)) << i;
        EXPECT_TRUE(d.White(15, 16));
    }
}

}  // namespace
