// Composition of a picture from its images, each case worked by hand: strips, images
// scaled by one factor (canvas at their resolution) or by several (frame units,
// nearest neighbour), clipping, masks, drawing order, and the choice between a
// shared palette (white found or added) and RGB.
#include <cstdint>
#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pict/bitmap_record.h"
#include "pict/compose_picture.h"
#include "tests/support/plain_image.h"

namespace {

using testsupport::PlainImage;

// The images placed in a test, as the image values composition reads, kept while the
// tests run.
const CImage* Keep(const PlainImage& plain) {
    static std::deque<CImage> kept;
    kept.push_back(testsupport::ToImage(plain));
    return &kept.back();
}

// Composition into a plain image, for comparing with the expected letters.
ComposeResult Compose(const BitmapRectangle& frame, const PlacedImage* images, int32_t count, int64_t maxPixels,
                      PlainImage& out) {
    CImage image;
    const ComposeResult result = ComposePicture(frame, images, count, maxPixels, image);
    out = testsupport::Plain(image);
    return result;
}

constexpr int64_t kManyPixels = int64_t{1} << 30;

// Colours by letter: the palette of the indexed test images (no white in it).
const uint8_t kColours[][3] = {
    {200, 0, 0},    // a
    {0, 200, 0},    // b
    {0, 0, 200},    // c
    {10, 20, 30},   // d
    {90, 80, 70},   // e
    {1, 2, 3},      // f
};

// An indexed image from rows of letters a..f, with the six-colour palette.
PlainImage Indexed(const std::vector<std::string>& rows) {
    PlainImage im;
    im.width = static_cast<int32_t>(rows[0].size());
    im.height = static_cast<int32_t>(rows.size());
    im.bytesPerPixel = 1;
    im.paletteSize = 6;
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) im.palette[i][c] = kColours[i][c];
    for (const std::string& row : rows)
        for (char ch : row) im.pixels.push_back(static_cast<uint8_t>(ch - 'a'));
    return im;
}

// The same image in RGB.
PlainImage Rgb(const std::vector<std::string>& rows) {
    const PlainImage ix = Indexed(rows);
    PlainImage im;
    im.width = ix.width;
    im.height = ix.height;
    im.bytesPerPixel = 3;
    for (uint8_t v : ix.pixels)
        for (int c = 0; c < 3; ++c) im.pixels.push_back(kColours[v][c]);
    return im;
}

// Expected RGB canvas from letters; '.' is white.
std::vector<uint8_t> RgbPixels(const std::vector<std::string>& rows) {
    std::vector<uint8_t> out;
    for (const std::string& row : rows)
        for (char ch : row)
            for (int c = 0; c < 3; ++c) out.push_back(ch == '.' ? 255 : kColours[ch - 'a'][c]);
    return out;
}

// Expected indexed canvas from letters; '.' is index `white`.
std::vector<uint8_t> IndexPixels(const std::vector<std::string>& rows, int white) {
    std::vector<uint8_t> out;
    for (const std::string& row : rows)
        for (char ch : row) out.push_back(static_cast<uint8_t>(ch == '.' ? white : ch - 'a'));
    return out;
}

BitmapRectangle R(int top, int left, int bottom, int right) { return BitmapRectangle{top, left, bottom, right}; }

PlacedImage Place(const PlainImage& im, BitmapRectangle dst) {
    PlacedImage p;
    p.image = Keep(im);
    p.imageBounds = R(0, 0, im.height, im.width);
    p.srcRect = p.imageBounds;
    p.dstRect = dst;
    return p;
}

struct Expected {
    int width;
    int height;
    bool indexed;
    std::vector<std::string> rows;
    int white = -1;  // indexed: the index of '.'
};

void ExpectCanvas(const PlainImage& out, const Expected& e) {
    ASSERT_EQ(out.width, e.width);
    ASSERT_EQ(out.height, e.height);
    if (e.indexed) {
        ASSERT_EQ(out.bytesPerPixel, 1);
        EXPECT_EQ(out.pixels, IndexPixels(e.rows, e.white));
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(out.palette[i][c], kColours[i][c]) << "entry " << i;
    } else {
        ASSERT_EQ(out.bytesPerPixel, 3);
        EXPECT_EQ(out.pixels, RgbPixels(e.rows));
    }
}

TEST(ComposePicture, SingleImageFillingTheFrameIsUnchanged) {
    for (bool indexed : {true, false}) {
        const PlainImage im = indexed ? Indexed({"abc", "def"}) : Rgb({"abc", "def"});
        const PlacedImage p = Place(im, R(10, 20, 12, 23));  // a frame away from the origin
        PlainImage out;
        ASSERT_EQ(Compose(R(10, 20, 12, 23), &p, 1, kManyPixels, out), ComposeResult::kComposed);
        EXPECT_EQ(out.width, im.width);
        EXPECT_EQ(out.height, im.height);
        EXPECT_EQ(out.bytesPerPixel, im.bytesPerPixel);
        EXPECT_EQ(out.pixels, im.pixels);
        EXPECT_EQ(out.paletteSize, im.paletteSize);  // no white added: the frame is covered
        EXPECT_EQ(0, std::memcmp(out.palette, im.palette, sizeof(im.palette)));
    }
}

TEST(ComposePicture, StripsStackAtTheirDestinations) {
    const PlainImage top = Indexed({"abc", "abc"});
    const PlainImage bottom = Indexed({"def"});
    const PlacedImage placed[] = {Place(top, R(0, 0, 2, 3)), Place(bottom, R(2, 0, 3, 3))};
    PlainImage out;
    ASSERT_EQ(Compose(R(0, 0, 3, 3), placed, 2, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {3, 3, true, {"abc", "abc", "def"}});
    EXPECT_EQ(out.paletteSize, 6);
}

TEST(ComposePicture, UncoveredFrameIsWhite) {
    // A palette without white: white is added after its entries.
    const PlainImage im = Indexed({"ab", "cd"});
    PlacedImage p = Place(im, R(1, 1, 3, 3));
    PlainImage out;
    ASSERT_EQ(Compose(R(0, 0, 4, 4), &p, 1, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {4, 4, true, {"....", ".ab.", ".cd.", "...."}, 6});
    ASSERT_EQ(out.paletteSize, 7);
    EXPECT_EQ(out.palette[6][0], 255);
    EXPECT_EQ(out.palette[6][1], 255);
    EXPECT_EQ(out.palette[6][2], 255);

    // A palette holding white: its own entry is used, nothing is added.
    PlainImage withWhite = im;
    withWhite.palette[5][0] = withWhite.palette[5][1] = withWhite.palette[5][2] = 255;
    p.image = Keep(withWhite);
    ASSERT_EQ(Compose(R(0, 0, 4, 4), &p, 1, kManyPixels, out), ComposeResult::kComposed);
    EXPECT_EQ(out.paletteSize, 6);
    EXPECT_EQ(out.pixels, IndexPixels({"....", ".ab.", ".cd.", "...."}, 5));

    // A full palette without white: RGB on white.
    PlainImage full = im;
    full.paletteSize = 256;
    p.image = Keep(full);
    ASSERT_EQ(Compose(R(0, 0, 4, 4), &p, 1, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {4, 4, false, {"....", ".ab.", ".cd.", "...."}});

    // A full palette covering the whole frame stays indexed.
    p.dstRect = R(0, 0, 2, 2);
    ASSERT_EQ(Compose(R(0, 0, 2, 2), &p, 1, kManyPixels, out), ComposeResult::kComposed);
    EXPECT_EQ(out.bytesPerPixel, 1);
    EXPECT_EQ(out.paletteSize, 256);
}

TEST(ComposePicture, DifferentPalettesOrRgbImagesGiveRgb) {
    const PlainImage a = Indexed({"ab"});
    PlainImage other = Indexed({"cd"});
    other.palette[5][0] = 7;  // another palette
    const PlainImage& b = other;
    const PlainImage c = Rgb({"ef"});
    for (const PlainImage* second : {&b, &c}) {
        const PlacedImage placed[] = {Place(a, R(0, 0, 1, 2)), Place(*second, R(1, 0, 2, 2))};
        PlainImage out;
        ASSERT_EQ(Compose(R(0, 0, 2, 2), placed, 2, kManyPixels, out), ComposeResult::kComposed);
        EXPECT_EQ(out.bytesPerPixel, 3);
        EXPECT_EQ(out.pixels, RgbPixels({"ab", second == &b ? "cd" : "ef"}));
    }
}

TEST(ComposePicture, CommonScaleKeepsTheImagesResolution) {
    // Two 300 dpi-like strips of 4 x 2 pixels each drawn into 2 x 1 frame units
    // (factor 2 across, 2 down): the canvas is the frame times 2, nothing resampled.
    const PlainImage top = Indexed({"abcd", "bcda"});
    const PlainImage bottom = Indexed({"cdab", "dabc"});
    const PlacedImage placed[] = {Place(top, R(0, 0, 1, 2)), Place(bottom, R(1, 0, 2, 2))};
    PlainImage out;
    ASSERT_EQ(Compose(R(0, 0, 3, 2), placed, 2, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {4, 6, true, {"abcd", "bcda", "cdab", "dabc", "....", "...."}, 6});

    // One factor per axis: 3 across, 1 down.
    const PlainImage wide = Indexed({"abcdef"});
    const PlacedImage w = Place(wide, R(0, 1, 1, 3));
    ASSERT_EQ(Compose(R(0, 0, 2, 3), &w, 1, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {9, 2, true, {"...abcdef", "........."}, 6});
}

TEST(ComposePicture, StripsWithRoundedDestinationsShareOneScale) {
    // A scan in strips of 5 and 4 rows, both given 2 frame units (2.5 and 2 rows per
    // unit): within a unit of the 2.5 of the larger strip, so the canvas is at 2.5
    // rows per unit and only the short strip is stretched (rows 0, 1, 2, 2, 3).
    const PlainImage a = Indexed({"aaaaa", "bbbbb", "ccccc", "ddddd", "eeeee"});
    const PlainImage b = Indexed({"abcde", "bcdea", "cdeab", "deabc"});
    const PlacedImage placed[] = {Place(a, R(0, 0, 2, 2)), Place(b, R(2, 0, 4, 2))};
    PlainImage out;
    ASSERT_EQ(Compose(R(0, 0, 4, 2), placed, 2, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {5, 10, true,
                       {"aaaaa", "bbbbb", "ccccc", "ddddd", "eeeee", "abcde", "bcdea", "cdeab", "cdeab", "deabc"}});
}

TEST(ComposePicture, MixedScalesDrawInFrameUnitsNearestNeighbour) {
    // A at factor 1, B (4 x 4) into 2 x 2 units: B's pixels at the centres of its
    // 2 x 2 cells, columns and rows 1 and 3.
    const PlainImage a = Indexed({"aa", "aa"});
    const PlainImage b = Indexed({"bcde", "cdef", "defa", "efab"});
    // C (2 x 1) stretched over 4 x 2 units: each pixel twice across, twice down.
    const PlainImage c = Indexed({"cd"});
    const PlacedImage placed[] = {Place(a, R(0, 0, 2, 2)), Place(b, R(0, 2, 2, 4)), Place(c, R(2, 0, 4, 4))};
    PlainImage out;
    ASSERT_EQ(Compose(R(0, 0, 4, 4), placed, 3, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {4, 4, true, {"aadf", "aafb", "ccdd", "ccdd"}});
}

TEST(ComposePicture, DestinationsClippedToTheCanvas) {
    const PlainImage im = Rgb({"abc", "def", "abc"});
    const PlacedImage placed[] = {Place(im, R(-1, -2, 2, 1)), Place(im, R(2, 2, 5, 5))};
    PlainImage out;
    ASSERT_EQ(Compose(R(0, 0, 3, 3), placed, 2, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {3, 3, false, {"f..", "c..", "..a"}});
}

TEST(ComposePicture, LaterImagesDrawOverEarlierOnes) {
    const PlainImage under = Indexed({"aaa", "aaa"});
    const PlainImage over = Indexed({"b"});
    const PlacedImage placed[] = {Place(under, R(0, 0, 2, 3)), Place(over, R(1, 1, 2, 2))};
    PlainImage out;
    ASSERT_EQ(Compose(R(0, 0, 2, 3), placed, 2, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {3, 2, true, {"aaa", "aba"}});
}

TEST(ComposePicture, MaskLimitsThePointsDrawn) {
    const PlainImage under = Rgb({"aaa", "aaa", "aaa"});
    const PlainImage over = Rgb({"bcd", "efb", "cde"});
    RegionMask mask;  // a diagonal over the destination, in frame units
    mask.area = R(10, 10, 13, 13);
    mask.inside = {1, 0, 0, 0, 1, 0, 0, 1, 1};
    PlacedImage placed[] = {Place(under, R(10, 10, 13, 13)), Place(over, R(10, 10, 13, 13))};
    placed[1].mask = &mask;
    PlainImage out;
    ASSERT_EQ(Compose(R(10, 10, 13, 13), placed, 2, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {3, 3, false, {"baa", "afa", "ade"}});

    // At a common factor of 2 the mask is looked up in frame units.
    const PlainImage big = Rgb({"bbcc", "bbcc", "ddee", "ddee"});
    RegionMask half;
    half.area = R(0, 0, 2, 2);
    half.inside = {1, 0, 0, 1};
    PlacedImage p = Place(big, R(0, 0, 2, 2));
    p.mask = &half;
    ASSERT_EQ(Compose(R(0, 0, 2, 2), &p, 1, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {4, 4, false, {"bb..", "bb..", "..ee", "..ee"}});
}

TEST(ComposePicture, SourceRectangleInImageBoundsCoordinates) {
    // The image's pixel (0, 0) is at bounds (5, 7); the source takes its right column
    // and one column past the image, which draws nothing.
    const PlainImage im = Rgb({"abc", "def"});
    PlacedImage p = Place(im, R(0, 0, 2, 2));
    p.imageBounds = R(5, 7, 7, 10);
    p.srcRect = R(5, 9, 7, 11);
    PlainImage out;
    ASSERT_EQ(Compose(R(0, 0, 2, 3), &p, 1, kManyPixels, out), ComposeResult::kComposed);
    ExpectCanvas(out, {3, 2, false, {"c..", "f.."}});
}

TEST(ComposePicture, NothingToDrawAndTooLarge) {
    const PlainImage im = Indexed({"ab"});
    PlainImage out;
    PlacedImage p = Place(im, R(0, 0, 1, 2));
    EXPECT_EQ(Compose(R(0, 0, 1, 2), &p, 0, kManyPixels, out), ComposeResult::kNothingToDraw);
    EXPECT_EQ(Compose(R(0, 0, 1, 2), nullptr, 1, kManyPixels, out), ComposeResult::kNothingToDraw);
    EXPECT_EQ(Compose(R(0, 0, 0, 2), &p, 1, kManyPixels, out), ComposeResult::kNothingToDraw);
    PlacedImage empty = p;
    empty.dstRect = R(0, 0, 0, 0);
    EXPECT_EQ(Compose(R(0, 0, 1, 2), &empty, 1, kManyPixels, out), ComposeResult::kNothingToDraw);
    PlacedImage none;
    EXPECT_EQ(Compose(R(0, 0, 1, 2), &none, 1, kManyPixels, out), ComposeResult::kNothingToDraw);

    EXPECT_EQ(Compose(R(0, 0, 1, 2), &p, 1, 1, out), ComposeResult::kTooLarge);
    // A tiny destination of a large source: the canvas grows by the factor.
    PlacedImage tiny = p;
    tiny.srcRect = R(0, 0, 30000, 30000);
    tiny.dstRect = R(0, 0, 1, 1);
    EXPECT_EQ(Compose(R(-32768, -32768, 32767, 32767), &tiny, 1, int64_t{1} << 40, out),
              ComposeResult::kTooLarge);
}

}  // namespace
