// QuickDraw's region read once: the scan-line reader both the mask decoder and the
// drawing recorder use, on hand-worked regions, and what each of them keeps of a
// region whose data ends inside a line.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "pict/pict_scanner.h"
#include "pict/quickdraw_region.h"
#include "tests/support/pict_writer.h"

namespace {

// Big-endian words.
std::vector<uint8_t> Words(const std::vector<int>& words) {
    std::vector<uint8_t> out;
    for (int w : words) {
        out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>(w & 0xFF));
    }
    return out;
}

// An L in the box (0,0)-(4,4): rows 0-1 columns 0-1, rows 2-3 columns 0-3. Line 0
// turns columns 0-2 on, line 2 columns 2-4, line 4 turns all four off.
const std::vector<int> kEll = {38, 0, 0, 4, 4, 0, 0, 2, 0x7FFF, 2, 2, 4, 0x7FFF, 4, 0, 4, 0x7FFF, 0x7FFF};

struct Line {
    int32_t y;
    std::vector<int16_t> points;
    bool ended;
};

std::vector<Line> ReadLines(const std::vector<uint8_t>& bytes, RegionHeader& header) {
    ByteReader region(bytes.data(), bytes.size());
    std::vector<Line> lines;
    if (!ReadRegionHeader(region, header)) return lines;
    ByteReader data = RegionLines(region, header);
    Line line{};
    while (NextRegionLine(data, line.y, line.points, line.ended)) lines.push_back(line);
    return lines;
}

TEST(QuickDrawRegion, LinesOfAHandWorkedRegion) {
    RegionHeader header;
    const std::vector<Line> lines = ReadLines(Words(kEll), header);
    EXPECT_EQ(header.size, 38);
    EXPECT_TRUE(SameRectangle(header.box, BitmapRectangle{0, 0, 4, 4}));
    ASSERT_EQ(lines.size(), 3u);
    const int32_t ys[] = {0, 2, 4};
    const std::vector<int16_t> points[] = {{0, 2}, {2, 4}, {0, 4}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].y, ys[i]);
        EXPECT_EQ(lines[i].points, points[i]);
        EXPECT_TRUE(lines[i].ended);
    }
}

TEST(QuickDrawRegion, DataEndingInsideALineEndsTheLines) {
    // The size says 38 bytes; the data holds the header, line 0 and line 2's y and
    // first point, and half a word more.
    std::vector<uint8_t> cut = Words({38, 0, 0, 4, 4, 0, 0, 2, 0x7FFF, 2, 2});
    cut.push_back(0x00);
    RegionHeader header;
    const std::vector<Line> lines = ReadLines(cut, header);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ended);
    EXPECT_EQ(lines[1].y, 2);
    EXPECT_EQ(lines[1].points, std::vector<int16_t>{2});
    EXPECT_FALSE(lines[1].ended);

    // Too short for the header, or a size smaller than it: no region.
    EXPECT_TRUE(ReadLines(Words({10, 0, 0, 4}), header).empty());
    const std::vector<uint8_t> small = Words({8, 0, 0, 4, 4});
    ByteReader smallReader(small.data(), small.size());
    EXPECT_FALSE(ReadRegionHeader(smallReader, header));
}

// The mask keeps the lines before a damaged one; the drawing recorder keeps what the
// data holds, moved by the picture's origin, and leaves the rest to the rasteriser.
TEST(QuickDrawRegion, MaskAndDrawingReadTheSameLines) {
    const std::vector<uint8_t> ell = Words(kEll);
    RegionMask mask;
    ASSERT_TRUE(DecodeRegion(ByteReader(ell.data(), ell.size()), BitmapRectangle{0, 0, 4, 4}, 1000, mask));
    const char* expected[] = {"##..", "##..", "####", "####"};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(mask.Inside(x, y), expected[y][x] == '#') << x << "," << y;

    testsupport::PictPrefix prefix;
    prefix.frame = testsupport::PictRect{0, 0, 100, 200};
    testsupport::PictWriter w(prefix);
    w.U16(0x000C).U16(10).U16(20);  // Origin: dh 10, dv 20
    w.U16(0x0081).Raw(ell);         // PaintRgn
    w.End();
    PictScan scan;
    ASSERT_EQ(ScanPict(w.Bytes().data(), static_cast<int32_t>(w.Size()), scan), kScanOk);
    ASSERT_EQ(scan.drawing.regions.size(), 1u);
    const DrawRegion& drawn = scan.drawing.regions[0];
    EXPECT_TRUE(SameRectangle(drawn.bounds, BitmapRectangle{-20, -10, -16, -6}));
    const int32_t end = kRegionLineEnd;
    const std::vector<int32_t> lines = {-20, -10, -8, end, -18, -8, -6, end, -16, -10, -6, end, end};
    EXPECT_EQ(drawn.lines, lines);
}

}  // namespace
