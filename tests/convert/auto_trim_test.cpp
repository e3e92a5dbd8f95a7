// Auto trim on bitmaps built in the test, read as the image the decoder leaves and
// written out again as the conversion writes it: the content test, the crop, the
// headers, the padding, and an independent reference of the four edge scans.
#include "convert/auto_trim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "base/image.h"
#include "bmp/bmp_file.h"

namespace {

struct Bgr {
    uint8_t b, g, r;
};

constexpr Bgr kWhite{255, 255, 255};
constexpr Bgr kBlack{0, 0, 0};

// A BMP image buffer as DecodePict builds it, with `slack` extra bytes behind it
// (the buffer is never shrunk by the trim) and the row padding filled with 0xEE so
// that a trim that forgets to clear it shows.
std::vector<uint8_t> MakeImage(int bits, int width, int height, int slack = 0) {
    BmpLayout layout;
    EXPECT_TRUE(BmpImageLayout(bits, width, height, layout));
    std::vector<uint8_t> image(static_cast<size_t>(layout.length) + slack, 0xEE);
    WriteBmpHeaders(image.data(), width, height, layout.bmpBits, layout.headerSize, layout.stride);
    return image;
}

int32_t Stride(const std::vector<uint8_t>& image) {
    const int32_t width = static_cast<int32_t>(LoadLE32(image.data() + 18));
    return static_cast<int32_t>(LoadLE16(image.data() + 28) == 8 ? BmpStride8(width) : BmpStride24(width));
}

uint8_t* Pixel24(std::vector<uint8_t>& image, int x, int storedRow) {
    return image.data() + kBmpHeaderSize24 + static_cast<size_t>(storedRow) * Stride(image) + 3 * x;
}

void Fill24(std::vector<uint8_t>& image, int width, int height, Bgr colour) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = Pixel24(image, x, y);
            p[0] = colour.b, p[1] = colour.g, p[2] = colour.r;
        }
}

void Set24(std::vector<uint8_t>& image, int x, int storedRow, Bgr colour) {
    uint8_t* p = Pixel24(image, x, storedRow);
    p[0] = colour.b, p[1] = colour.g, p[2] = colour.r;
}

int32_t Width(const std::vector<uint8_t>& image) { return static_cast<int32_t>(LoadLE32(image.data() + 18)); }
int32_t Height(const std::vector<uint8_t>& image) { return static_cast<int32_t>(LoadLE32(image.data() + 22)); }
int32_t FileSize(const std::vector<uint8_t>& image) { return static_cast<int32_t>(LoadLE32(image.data() + 2)); }

// The trim as the conversion runs it: the picture the fixture's bitmap holds (its
// pixel block and palette, as the decoder leaves them in an image), trimmed, and the
// bitmap the output then is, written over the fixture's bytes (the buffer is not
// shrunk); nothing is written when there is nothing to write.
int Trim(std::vector<uint8_t>& bmp, int32_t& size, int level) {
    CImage image;
    EXPECT_TRUE(ReadBmp(bmp.data(), static_cast<size_t>(size), nullptr, image));
    const int result = AutoTrimImage(image, level);
    if (result != kTrimWrite) return result;
    const std::vector<uint8_t> file = BmpFileBytes(image);
    EXPECT_LE(file.size(), bmp.size());
    std::copy(file.begin(), file.end(), bmp.begin());
    size = static_cast<int32_t>(file.size());
    return result;
}

TEST(AutoTrim, AllWhiteAndAllBlackAreNothingToWrite) {
    for (Bgr colour : {kWhite, kBlack}) {
        std::vector<uint8_t> image = MakeImage(24, 7, 5);
        Fill24(image, 7, 5, colour);
        const std::vector<uint8_t> before = image;
        for (int level = 0; level <= 32; ++level) {
            int32_t size = static_cast<int32_t>(image.size());
            EXPECT_EQ(Trim(image, size, level), kTrimNothing) << "level " << level;
            EXPECT_EQ(size, static_cast<int32_t>(before.size()));
            EXPECT_EQ(image, before) << "an all-border image is left untouched";
        }
    }
}

// One pixel on a white field: content gives a 1x1 crop of that pixel, border gives nothing.
TEST(AutoTrim, ContentTestOfOnePixel) {
    struct Case {
        Bgr pixel;
        int level;
        bool content;
    };
    const Case cases[] = {
        {{200, 200, 191}, 8, true},   // AND is below 0xC0 although every channel is light-ish
        {{192, 192, 192}, 8, false},  // all three 192 or more: light
        {{8, 0, 0}, 8, false},        // OR 8 is not above the level
        {{8, 0, 0}, 7, true},
        {{5, 10, 0}, 8, true},        // OR 15 although no channel exceeds 10
        {{0, 0, 0}, 0, false},        // black is border even at level 0
        {{1, 0, 0}, 0, true},
        {{33, 0, 0}, 32, true},
        {{32, 0, 0}, 32, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = MakeImage(24, 3, 3);
        Fill24(image, 3, 3, kWhite);
        Set24(image, 1, 2, c.pixel);
        int32_t size = static_cast<int32_t>(image.size());
        const int result = Trim(image, size, c.level);
        SCOPED_TRACE(testing::Message() << "pixel " << int{c.pixel.b} << "," << int{c.pixel.g} << ","
                                        << int{c.pixel.r} << " level " << c.level);
        if (!c.content) {
            EXPECT_EQ(result, kTrimNothing);
            continue;
        }
        ASSERT_EQ(result, kTrimWrite);
        EXPECT_EQ(Width(image), 1);
        EXPECT_EQ(Height(image), 1);
        EXPECT_EQ(size, 4 + kBmpHeaderSize24);
        EXPECT_EQ(FileSize(image), size);
        const uint8_t* p = image.data() + kBmpHeaderSize24;
        EXPECT_EQ(p[0], c.pixel.b);
        EXPECT_EQ(p[1], c.pixel.g);
        EXPECT_EQ(p[2], c.pixel.r);
        EXPECT_EQ(p[3], 0) << "the row padding is cleared";
    }
}

TEST(AutoTrim, ContentOnAllFourEdgesLeavesTheImageUnchanged) {
    std::vector<uint8_t> image = MakeImage(24, 6, 4);
    Fill24(image, 6, 4, kWhite);
    const Bgr grey{100, 100, 100};
    Set24(image, 0, 1, grey);  // left edge
    Set24(image, 5, 2, grey);  // right edge
    Set24(image, 3, 0, grey);  // bottom (first stored row)
    Set24(image, 2, 3, grey);  // top (last stored row)
    const std::vector<uint8_t> before = image;
    int32_t size = static_cast<int32_t>(image.size());
    EXPECT_EQ(Trim(image, size, 8), kTrimWrite);
    EXPECT_EQ(size, static_cast<int32_t>(before.size()));
    EXPECT_EQ(image, before);
}

TEST(AutoTrim, TwentyFourBitCropOfWidthTenToFiveGetsZeroedPadding) {
    const int width = 10, height = 6;
    std::vector<uint8_t> image = MakeImage(24, width, height, 64);
    Fill24(image, width, height, kWhite);
    // Content in columns 3..7 of stored rows 1..4, each pixel distinct.
    for (int y = 1; y <= 4; ++y)
        for (int x = 3; x <= 7; ++x)
            Set24(image, x, y, Bgr{static_cast<uint8_t>(10 * x), static_cast<uint8_t>(20 + y), 77});
    int32_t size = static_cast<int32_t>(image.size()) - 64;
    ASSERT_EQ(Trim(image, size, 8), kTrimWrite);
    EXPECT_EQ(Width(image), 5);
    EXPECT_EQ(Height(image), 4);
    EXPECT_EQ(size, 16 * 4 + 54);
    EXPECT_EQ(FileSize(image), size);
    EXPECT_EQ(LoadLE32(image.data() + 10), 54u) << "bfOffBits stays";
    for (int i = 0; i < 4; ++i) {
        const uint8_t* row = image.data() + 54 + 16 * i;
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(row[3 * x], 10 * (x + 3)) << "row " << i << " x " << x;
            EXPECT_EQ(row[3 * x + 1], 20 + 1 + i);
            EXPECT_EQ(row[3 * x + 2], 77);
        }
        EXPECT_EQ(row[15], 0) << "padding byte of row " << i;
    }
}

TEST(AutoTrim, EightBitKeepsItsPaletteAndOtherHeaderFields) {
    const int width = 9, height = 5;
    std::vector<uint8_t> image = MakeImage(8, width, height);
    // Palette: entry 0 white, 1 black, 2..255 distinct mid colours.
    uint8_t* palette = image.data() + 54;
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = static_cast<uint8_t>(i);
        palette[4 * i + 1] = static_cast<uint8_t>(i / 2);
        palette[4 * i + 2] = static_cast<uint8_t>(100);
        palette[4 * i + 3] = 0;
    }
    std::memset(palette, 255, 3);
    std::memset(palette + 4, 0, 3);
    const int32_t stride = static_cast<int32_t>(BmpStride8(width));
    uint8_t* pixels = image.data() + kBmpHeaderSize8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[y * stride + x] = static_cast<uint8_t>((x + y) % 2);  // white/black
    pixels[1 * stride + 2] = 40;
    pixels[3 * stride + 6] = 41;
    const std::vector<uint8_t> before = image;
    int32_t size = static_cast<int32_t>(image.size());
    ASSERT_EQ(Trim(image, size, 8), kTrimWrite);
    EXPECT_EQ(Width(image), 5);
    EXPECT_EQ(Height(image), 3);
    EXPECT_EQ(size, 8 * 3 + kBmpHeaderSize8);
    EXPECT_EQ(FileSize(image), size);
    // Every header byte but bfSize (2..5), biWidth (18..21) and biHeight (22..25), and
    // all 256 palette entries, are as they were.
    for (int i = 0; i < kBmpHeaderSize8; ++i) {
        if ((i >= 2 && i < 6) || (i >= 18 && i < 26)) continue;
        EXPECT_EQ(image[i], before[i]) << "byte " << i;
    }
    const uint8_t* out = image.data() + kBmpHeaderSize8;
    for (int i = 0; i < 3; ++i) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(out[8 * i + x], before[kBmpHeaderSize8 + (1 + i) * stride + 2 + x]);
        for (int x = 5; x < 8; ++x) EXPECT_EQ(out[8 * i + x], 0) << "padding";
    }
}

TEST(AutoTrim, BelowEightBitsOrHeadersThatDoNotFitAreLeftAlone) {
    std::vector<uint8_t> image = MakeImage(24, 4, 4);
    Fill24(image, 4, 4, kWhite);
    Set24(image, 1, 1, Bgr{50, 50, 50});
    struct Case {
        const char* what;
        int offset;
        uint32_t value;
        bool sixteenBits;
    };
    const Case cases[] = {
        {"1 bit per pixel", 28, 1, true},
        {"height beyond the buffer", 22, 400, false},
        {"width beyond the buffer", 18, 4000, false},
        {"negative height", 22, 0xFFFFFFFCu, false},
        {"pixel offset beyond the buffer", 10, 100000, false},
    };
    // The trim reads no header: such a buffer never becomes an image to trim.
    for (const Case& c : cases) {
        std::vector<uint8_t> copy = image;
        if (c.sixteenBits)
            StoreLE16(copy.data() + c.offset, c.value);
        else
            StoreLE32(copy.data() + c.offset, c.value);
        CImage read;
        EXPECT_FALSE(ReadBmp(copy.data(), copy.size(), nullptr, read)) << c.what;
        EXPECT_TRUE(read.Empty()) << c.what;
    }
    // An 8-bit header on a buffer too small for the palette.
    std::vector<uint8_t> small = MakeImage(24, 4, 4);
    StoreLE16(small.data() + 28, 8);
    CImage read;
    EXPECT_FALSE(ReadBmp(small.data(), small.size(), nullptr, read));
    // And the trim of an empty image writes it unchanged (nothing).
    EXPECT_EQ(AutoTrimImage(read, 8), kTrimWrite);
    EXPECT_TRUE(read.Empty());
}

// The four edge scans exactly as described (left, right, first row, last row),
// cropping into a fresh buffer: the trim in place must give the same bytes.
struct Box {
    int left, right, first, last;
};
bool ReferenceContent(const std::vector<uint8_t>& img, int bits, int x, int y, int level) {
    const int32_t stride = Stride(img);
    const uint8_t* c;
    if (bits == 8)
        c = img.data() + 54 + 4 * img[kBmpHeaderSize8 + y * stride + x];
    else
        c = img.data() + 54 + y * stride + 3 * x;
    return (c[0] & c[1] & c[2]) < 0xC0 && (c[0] | c[1] | c[2]) > level;
}
bool ReferenceBox(const std::vector<uint8_t>& img, int bits, int w, int h, int level, Box& box) {
    box.left = -1;
    for (int x = 0; x < w && box.left < 0; ++x)
        for (int y = 0; y < h; ++y)
            if (ReferenceContent(img, bits, x, y, level)) {
                box.left = x;
                break;
            }
    if (box.left < 0) return false;
    box.right = box.left;
    for (int x = w - 1; x > box.left && box.right == box.left; --x)
        for (int y = h - 1; y >= 0; --y)
            if (ReferenceContent(img, bits, x, y, level)) {
                box.right = x;
                break;
            }
    box.first = -1;
    for (int y = 0; y < h && box.first < 0; ++y)
        for (int x = box.left; x <= box.right; ++x)
            if (ReferenceContent(img, bits, x, y, level)) {
                box.first = y;
                break;
            }
    box.last = box.first;
    for (int y = h - 1; y > box.first && box.last == box.first; --y)
        for (int x = box.right; x >= box.left; --x)
            if (ReferenceContent(img, bits, x, y, level)) {
                box.last = y;
                break;
            }
    return true;
}

TEST(AutoTrim, MatchesTheEdgeScansOnRandomPictures) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        const int bits = round % 2 ? 8 : 24;
        const int w = 1 + static_cast<int>(rng() % 23), h = 1 + static_cast<int>(rng() % 17);
        const int level = static_cast<int>(rng() % 33);
        std::vector<uint8_t> image = MakeImage(bits, w, h);
        const int32_t stride = Stride(image);
        const int pixelOffset = bits == 8 ? kBmpHeaderSize8 : kBmpHeaderSize24;
        if (bits == 8)
            // Palette entries of a bitmap end in a zero byte.
            for (int i = 0; i < 1024; ++i) image[54 + i] = i % 4 == 3 ? 0 : static_cast<uint8_t>(rng());
        // Mostly border (white, near black) with a few random pixels.
        const int density = 1 + static_cast<int>(rng() % 40);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool any = static_cast<int>(rng() % 100) < density;
                if (bits == 8) {
                    image[pixelOffset + y * stride + x] = static_cast<uint8_t>(any ? rng() : 0);
                    if (!any) std::memset(image.data() + 54, 255, 3);  // index 0 stays white
                } else {
                    uint8_t* p = image.data() + pixelOffset + y * stride + 3 * x;
                    const uint8_t v = static_cast<uint8_t>(rng() % 2 ? 255 : rng() % (level + 1));
                    p[0] = any ? static_cast<uint8_t>(rng()) : v;
                    p[1] = any ? static_cast<uint8_t>(rng()) : v;
                    p[2] = any ? static_cast<uint8_t>(rng()) : v;
                }
            }
        if (bits == 8) std::memset(image.data() + 54, 255, 3);
        const std::vector<uint8_t> before = image;
        int32_t size = static_cast<int32_t>(image.size());
        const int result = Trim(image, size, level);
        Box box;
        SCOPED_TRACE(testing::Message() << "round " << round << " bits " << bits << " " << w << "x" << h);
        if (!ReferenceBox(before, bits, w, h, level, box)) {
            EXPECT_EQ(result, kTrimNothing);
            EXPECT_EQ(image, before);
            continue;
        }
        ASSERT_EQ(result, kTrimWrite);
        const int nw = box.right - box.left + 1, nh = box.last - box.first + 1;
        if (nw == w && nh == h) {
            EXPECT_EQ(image, before);
            continue;
        }
        const int bpp = bits == 8 ? 1 : 3;
        const int32_t newStride = static_cast<int32_t>(bits == 8 ? BmpStride8(nw) : BmpStride24(nw));
        ASSERT_EQ(size, pixelOffset + newStride * nh);
        ASSERT_EQ(Width(image), nw);
        ASSERT_EQ(Height(image), nh);
        for (int i = 0; i < nh; ++i) {
            const uint8_t* got = image.data() + pixelOffset + i * newStride;
            const uint8_t* want = before.data() + pixelOffset + (box.first + i) * stride + box.left * bpp;
            ASSERT_EQ(std::memcmp(got, want, static_cast<size_t>(nw) * bpp), 0) << "row " << i;
            for (int k = nw * bpp; k < newStride; ++k) ASSERT_EQ(got[k], 0) << "padding of row " << i;
        }
    }
}

}  // namespace
