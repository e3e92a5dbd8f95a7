// Colour output: the YCbCr conversion with its clamps, chroma replication per
// layout, bottom-up placement, and clipping at the band's and the buffer's edges.
#include <gtest/gtest.h>

#include "tests/jpeg/jpeg_test_streams.h"

namespace {

constexpr int32_t kOne = 1 << 20;  // one sample step in the sample blocks

class ColorTest : public ::testing::Test {
protected:
    // A band of w x h at offset 54 of a picture of the same size.
    void Band(int w, int h, int pictureWidth = -1) {
        picture = std::make_unique<jpegtest::Picture>(pictureWidth < 0 ? w : pictureWidth, h, 0);
        dec->frameWidth = w;
        dec->frameHeight = h;
        dec->storeImage = picture->bmp.data();
        dec->storeBandOffset = 54;
        dec->storeStride = picture->stride;
        dec->storeWidth = std::min(w, picture->width);
        dec->storeRowBegin = 0;
        dec->storeRowEnd = h;
    }
    // Every sample of the block: luminance y (0-255), chroma differences cb, cr.
    void Fill(int y, int cb, int cr) {
        for (int i = 0; i < 64; ++i) {
            dec->ySamples[i] = (y - 128) * kOne;
            dec->cbSamples[i] = cb * kOne;
            dec->crSamples[i] = cr * kOne;
        }
    }
    std::array<int, 3> Bgr(int x, int y) const {
        const uint8_t* p = picture->At(x, y);
        return {p[0], p[1], p[2]};
    }

    std::unique_ptr<JpegBandDecoder> dec = jpegtest::NewDecoder();
    std::unique_ptr<jpegtest::Picture> picture;
};

TEST_F(ColorTest, ConversionCases) {
    struct Case {
        int y, cb, cr;
        std::array<int, 3> bgr;
    } cases[] = {
        {250, 0, 100, {250, 179, 255}},
        {10, 0, -100, {10, 81, 0}},
        {128, 0, 0, {128, 128, 128}},
        {0, 0, 0, {0, 0, 0}},
        {255, 0, 0, {255, 255, 255}},
        {100, 50, 0, {189, 83, 100}},    // blue 100 + 1.772 * 50, green 100 - 0.344 * 50
        {76, -43, 127, {0, 0, 254}},     // pure red: 76 + 1.402 * 127 = 254.1
        // Luminance outside the sample range is clamped before chroma is added: an
        // overshoot of 263 counts as 255, an undershoot of -20 as 0.
        {263, 0, -50, {255, 255, 185}},
        {-20, 0, 100, {0, 0, 140}},
        // Chroma outside its range (-128..127) is clamped too.
        {200, 300, 0, {255, 156, 200}},
        {200, 0, -300, {200, 255, 21}},
    };
    for (const Case& c : cases) {
        Band(8, 8);
        Fill(c.y, c.cb, c.cr);
        dec->StoreBlock444(0, 0, 0, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(Bgr(x, y), c.bgr) << "y " << c.y << " cb " << c.cb << " cr " << c.cr;
    }
}

TEST_F(ColorTest, HalfLevelsRoundUp) {
    Band(8, 8);
    Fill(100, 0, 0);
    for (int i = 0; i < 64; ++i) dec->ySamples[i] += kOne / 2 - 1;  // 100.4999 -> 100
    dec->ySamples[0] += 1;                                          // 100.5 -> 101 at (0, 0)
    dec->StoreBlock444(0, 0, 0, 0);
    EXPECT_EQ(Bgr(0, 0), (std::array<int, 3>{101, 101, 101}));
    EXPECT_EQ(Bgr(1, 0), (std::array<int, 3>{100, 100, 100}));
}

// One chroma sample set in a block of zeros shows which pixels take it.
TEST_F(ColorTest, ChromaIsReplicatedPerLayout) {
    struct Case {
        const char* name;
        void (JpegBandDecoder::*store)(int32_t, int32_t, int32_t, int32_t);
        int cx, cy;
        std::vector<std::pair<int, int>> pixels;  // (x, y) that show the chroma sample (5, 6)
    } cases[] = {
        {"420", &JpegBandDecoder::StoreBlock420, 4, 4, {{2, 4}, {3, 4}, {2, 5}, {3, 5}}},
        {"422", &JpegBandDecoder::StoreBlock422, 4, 0, {{2, 6}, {3, 6}}},
        {"440", &JpegBandDecoder::StoreBlock440, 0, 4, {{5, 4}, {5, 5}}},
        {"444", &JpegBandDecoder::StoreBlock444, 0, 0, {{5, 6}}},
    };
    for (const Case& c : cases) {
        Band(8, 8);
        Fill(128, 0, 0);
        dec->crSamples[5 * 8 + 6] = 50 * kOne;
        (dec.get()->*c.store)(0, 0, c.cx, c.cy);
        int shown = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool expected =
                    std::find(c.pixels.begin(), c.pixels.end(), std::make_pair(x, y)) != c.pixels.end();
                EXPECT_EQ(Bgr(x, y)[2], expected ? 198 : 128) << c.name << " at " << x << "," << y;
                shown += Bgr(x, y)[2] == 198;
            }
        }
        EXPECT_EQ(shown, static_cast<int>(c.pixels.size())) << c.name;
    }
}

TEST_F(ColorTest, RowsAreStoredBottomUpAndPaddingStaysZero) {
    Band(5, 8);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) dec->ySamples[x * 8 + y] = (y * 10 + x - 128) * kOne;
    for (int i = 0; i < 64; ++i) dec->cbSamples[i] = dec->crSamples[i] = 0;
    dec->StoreBlock444(0, 0, 0, 0);
    // Band row 0 is the last memory row; row 7 the first, at the band offset.
    EXPECT_EQ(picture->bmp[54 + 7 * 16], 0 * 10 + 0);
    EXPECT_EQ(picture->bmp[54 + 0 * 16], 7 * 10 + 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Bgr(x, y)[0], y * 10 + x);
        for (int pad = 15; pad < 16; ++pad) EXPECT_EQ(picture->bmp[54 + (7 - y) * 16 + pad], 0);
    }
}

TEST_F(ColorTest, PartialBlocksAreClippedAtTheBandsEdges) {
    struct Case {
        int width, height, x0, y0, cols, rows;
    } cases[] = {
        {12, 8, 8, 0, 4, 8},   // 4 columns left of x = 12
        {12, 8, 16, 0, 0, 0},  // a block wholly right of the band
        {8, 10, 0, 8, 8, 2},   // 2 rows above y = 10
        {8, 10, 0, 16, 0, 0},
        {100, 16, 96, 8, 4, 8},
    };
    for (const Case& c : cases) {
        Band(c.width, c.height);
        Fill(200, 0, 0);
        dec->StoreBlock444(c.y0, c.x0, 0, 0);
        int stored = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) stored += Bgr(x, y)[0] == 200;
        EXPECT_EQ(stored, c.cols * c.rows) << c.width << "x" << c.height << " at " << c.x0 << "," << c.y0;
    }
}

// The store geometry from DecodeScan: at most storeWidth columns, and only memory
// rows in [storeRowBegin, storeRowEnd).
TEST_F(ColorTest, StoreGeometryLimitsColumnsAndRows) {
    Band(16, 8, 10);  // a 16-wide band in a 10-wide picture
    dec->storeRowBegin = 2;
    dec->storeRowEnd = 5;
    Fill(200, 0, 0);
    dec->StoreBlock444(0, 8, 0, 0);
    for (int y = 0; y < 8; ++y) {
        const int memoryRow = 7 - y;
        const bool rowWritten = memoryRow >= 2 && memoryRow < 5;
        for (int x = 0; x < 10; ++x) EXPECT_EQ(Bgr(x, y)[0], rowWritten && x >= 8 ? 200 : 0) << x << "," << y;
        for (int pad = 30; pad < 32; ++pad) EXPECT_EQ(picture->bmp[54 + memoryRow * 32 + pad], 0);
    }
}

}  // namespace
