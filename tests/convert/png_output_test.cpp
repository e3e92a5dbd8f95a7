// PNG outputs of images built in the test, read back through the PNG reader and
// checked against the test's own pixels: palette lookups, the colour order, the
// order of the rows, the row padding left out, and the resolution chunk.
#include "convert/png_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/image.h"
#include "platform/file.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_paths.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

std::vector<uint8_t> WriteAndRead(const CImage& image, const std::string& path) {
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        WriteImageAsPng(image, file);
        file.Close();
    }
    return testsupport::ReadFileBytes(path);
}

// The chunk of `type` in a PNG file and its data, or false.
bool FindChunk(const std::vector<uint8_t>& png, const char* type, std::vector<uint8_t>& data) {
    size_t at = 8;  // the signature
    while (at + 12 <= png.size()) {
        const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 |
                                png[at + 3];
        if (at + 12 + length > png.size()) return false;
        if (std::memcmp(png.data() + at + 4, type, 4) == 0) {
            data.assign(png.begin() + static_cast<ptrdiff_t>(at + 8),
                        png.begin() + static_cast<ptrdiff_t>(at + 8 + length));
            return true;
        }
        at += 12 + length;
    }
    return false;
}

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

}  // namespace

TEST(PngOutput, IndexedImagesKeepEveryPaletteEntryAndTheirIndices) {
    // Every indexed depth is written as 8 bits with the whole palette, so that an
    // index means the same entry in the file as in the picture.
    for (PixelFormat format : {PixelFormat::kIndexed1, PixelFormat::kIndexed4, PixelFormat::kIndexed8}) {
        testsupport::TempDir dir;
        CImage image;
        ASSERT_TRUE(image.Reset(format, 5, 3));
        std::memset(image.Pixels(), 0xEE, static_cast<size_t>(image.PixelBytes()));  // padding shows if written
        const Rgb colours[3] = {{250, 10, 20}, {5, 200, 30}, {40, 50, 190}};
        for (int i = 0; i < 3; ++i) image.Palette()[i] = PaletteEntry{colours[i].r, colours[i].g, colours[i].b};
        image.SetPaletteSize(3);
        const uint8_t indices[3][5] = {{0, 1, 2, 0, 1}, {2, 2, 1, 0, 0}, {1, 0, 2, 1, 3}};
        for (int y = 0; y < 3; ++y) std::memcpy(image.Row(y), indices[y], 5);

        const std::vector<uint8_t> png = WriteAndRead(image, dir.File("indexed.png"));
        std::vector<uint8_t> header, palette;
        ASSERT_TRUE(FindChunk(png, "IHDR", header));
        EXPECT_EQ(Be32(header.data()), 5u);
        EXPECT_EQ(Be32(header.data() + 4), 3u);
        EXPECT_EQ(header[8], 8) << "bit depth";
        EXPECT_EQ(header[9], 3) << "colour type: palette";
        ASSERT_TRUE(FindChunk(png, "PLTE", palette));
        EXPECT_EQ(palette.size(), 256u * 3);

        oracle::RgbImage read;
        ASSERT_TRUE(testsupport::ReadPngFile(dir.File("indexed.png"), read));
        ASSERT_EQ(read.width, 5);
        ASSERT_EQ(read.height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const uint8_t index = indices[y][x];
                // Index 3 is past the entries the picture defines: black.
                const Rgb want = index < 3 ? colours[index] : Rgb{0, 0, 0};
                const uint8_t* got = read.Pixel(x, y);
                EXPECT_EQ(got[0], want.r) << x << "," << y;
                EXPECT_EQ(got[1], want.g) << x << "," << y;
                EXPECT_EQ(got[2], want.b) << x << "," << y;
            }
    }
}

TEST(PngOutput, ColourImagesAreRedGreenBlueTopRowFirst) {
    testsupport::TempDir dir;
    CImage image;
    ASSERT_TRUE(image.Reset(PixelFormat::kBgr24, 3, 2));  // stride 12: three bytes of padding a row
    std::memset(image.Pixels(), 0xEE, static_cast<size_t>(image.PixelBytes()));
    const Rgb pixels[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            p[0] = pixels[y][x].b, p[1] = pixels[y][x].g, p[2] = pixels[y][x].r;
        }
    const std::vector<uint8_t> png = WriteAndRead(image, dir.File("colour.png"));
    std::vector<uint8_t> header, palette;
    ASSERT_TRUE(FindChunk(png, "IHDR", header));
    EXPECT_EQ(header[9], 2) << "colour type: RGB";
    EXPECT_FALSE(FindChunk(png, "PLTE", palette));

    oracle::RgbImage read;
    ASSERT_TRUE(testsupport::ReadPngFile(dir.File("colour.png"), read));
    ASSERT_EQ(read.width, 3);
    ASSERT_EQ(read.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* got = read.Pixel(x, y);
            EXPECT_EQ(got[0], pixels[y][x].r) << x << "," << y;
            EXPECT_EQ(got[1], pixels[y][x].g) << x << "," << y;
            EXPECT_EQ(got[2], pixels[y][x].b) << x << "," << y;
        }
}

TEST(PngOutput, AResolutionBecomesAPhysicalSizeChunkOnlyWhenKnown) {
    struct Case {
        uint32_t x, y;
        bool chunk;
    };
    for (const Case c : {Case{2835, 5669, true}, Case{0, 0, false}, Case{2835, 0, false}}) {
        testsupport::TempDir dir;
        CImage image;
        ASSERT_TRUE(image.Reset(PixelFormat::kBgr24, 2, 2));
        std::memset(image.Pixels(), 0x80, static_cast<size_t>(image.PixelBytes()));
        image.SetPixelsPerMetre(c.x, c.y);
        const std::vector<uint8_t> png = WriteAndRead(image, dir.File("phys.png"));
        std::vector<uint8_t> phys;
        ASSERT_EQ(FindChunk(png, "pHYs", phys), c.chunk) << c.x << " x " << c.y;
        if (!c.chunk) continue;
        ASSERT_EQ(phys.size(), 9u);
        EXPECT_EQ(Be32(phys.data()), c.x);
        EXPECT_EQ(Be32(phys.data() + 4), c.y);
        EXPECT_EQ(phys[8], 1) << "unit: metre";
    }
}

TEST(PngOutput, AnEmptyImageIsRefusedAsTheFilesError) {
    testsupport::TempDir dir;
    CImage image;
    CFile file(dir.File("empty.png"), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    try {
        WriteImageAsPng(image, file);
        FAIL() << "an empty image was written";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::genericException);
    }
    EXPECT_EQ(file.GetLength(), 0u);
}
