// The bitmap writer and reader: header fields and palette worked out by hand from the
// BMP layout, the pixel block sent as it is, and files the reader refuses.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/image.h"
#include "bmp/bmp_file.h"

namespace {

// Little-endian, as BMP fields are: bytes 54, 0, 0, 0 give 54. Each byte is widened before its
// shift, so a high byte of 128 or more does not reach the sign bit of an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// A 3 x 2 colour image: stride 9 rounded to 12, so 3 padding bytes a row.
CImage Colour3x2() {
    CImage image;
    EXPECT_TRUE(image.Reset(PixelFormat::kBgr24, 3, 2));
    // Padding is filled as well: bytes 9 to 11 and 21 to 23 get 10 to 12 and 22 to 24, so a writer
    // that cleared or dropped padding would be noticed.
    for (int32_t i = 0; i < image.PixelBytes(); ++i) image.Pixels()[i] = static_cast<uint8_t>(i + 1);
    // The two resolutions differ so that swapped axes would show.
    image.SetPixelsPerMetre(2835, 3780);
    return image;
}

// The sizes add up as 14 bytes of file header, 40 of info header and two rows of 12: 54 + 24 = 78.
TEST(BmpFile, ColourImageHeaderAndPixels) {
    const CImage image = Colour3x2();
    ASSERT_EQ(image.Stride(), 12);
    EXPECT_EQ(BmpHeaderSize(image), 54);
    EXPECT_EQ(BmpFileSize(image), 54 + 24);
    const std::vector<uint8_t> file = BmpFileBytes(image);
    ASSERT_EQ(file.size(), 78u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file, 2), 78u);   // file size
    EXPECT_EQ(U32(file, 6), 0u);    // reserved
    EXPECT_EQ(U32(file, 10), 54u);  // pixel offset
    EXPECT_EQ(U32(file, 14), 40u);  // info header size
    EXPECT_EQ(U32(file, 18), 3u);
    EXPECT_EQ(U32(file, 22), 2u);   // positive: bottom row first
    EXPECT_EQ(U16(file, 26), 1);
    EXPECT_EQ(U16(file, 28), 24);
    EXPECT_EQ(U32(file, 30), 0u);   // no compression
    // The image size field may be 0 when the pixels are uncompressed.
    EXPECT_EQ(U32(file, 34), 0u);
    EXPECT_EQ(U32(file, 38), 2835u);
    EXPECT_EQ(U32(file, 42), 3780u);
    EXPECT_EQ(U32(file, 46), 0u);   // no palette
    EXPECT_EQ(U32(file, 50), 0u);
    // The block follows unchanged: byte i of it is i + 1.
    for (size_t i = 0; i < 24; ++i) ASSERT_EQ(file[54 + i], i + 1) << i;
}

// A 4-bit image is still written with 8 bits a pixel and all 256 palette entries of 4 bytes, so
// the pixels start at 54 + 1024 = 1078.
TEST(BmpFile, IndexedImageHasTheFullPaletteLayout) {
    CImage image;
    ASSERT_TRUE(image.Reset(PixelFormat::kIndexed4, 2, 1));
    image.Pixels()[0] = 1;
    image.Pixels()[1] = 0;
    image.Palette()[0] = PaletteEntry{10, 20, 30};
    image.Palette()[1] = PaletteEntry{40, 50, 60};
    image.Palette()[2] = PaletteEntry{70, 80, 90};  // past the palette's size: written black
    image.SetPaletteSize(2);
    const std::vector<uint8_t> file = BmpFileBytes(image);
    ASSERT_EQ(file.size(), 1078u + 4);  // stride 2 rounded to 4
    EXPECT_EQ(U32(file, 2), 1082u);
    EXPECT_EQ(U32(file, 10), 1078u);
    EXPECT_EQ(U16(file, 28), 8);
    EXPECT_EQ(U32(file, 46), 256u);
    const uint8_t first[] = {30, 20, 10, 0, 60, 50, 40, 0};  // blue, green, red, 0
    EXPECT_EQ(std::memcmp(file.data() + 54, first, sizeof first), 0);
    // Entries 2 to 255 must be zero, including entry 2, which was given a colour above but lies
    // past the palette size of 2.
    for (size_t i = 54 + 8; i < 1078; ++i) ASSERT_EQ(file[i], 0) << i;
    EXPECT_EQ(file[1078], 1);
    EXPECT_EQ(file[1079], 0);
}

// The writer hands over the header and then the image's own block, not a copy.
TEST(BmpFile, WriterSendsTheBlockItself) {
    const CImage image = Colour3x2();
    std::vector<const uint8_t*> pieces;
    std::vector<size_t> sizes;
    ASSERT_TRUE(WriteBmp(image, [&](const uint8_t* bytes, size_t count) {
        pieces.push_back(bytes);
        sizes.push_back(count);
    }));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(sizes[0], 54u);
    // Comparing addresses, not contents, is what proves that no copy was made; equal bytes would
    // pass either way.
    EXPECT_EQ(pieces[1], image.Pixels());
    EXPECT_EQ(sizes[1], 24u);
    EXPECT_EQ(BmpPixelOffset(image), 54);

    const CImage empty;
    EXPECT_EQ(BmpFileSize(empty), 0);
    // The sink must not be called at all, as a header sent before the check would already have
    // reached the caller's file.
    EXPECT_FALSE(WriteBmp(empty, [](const uint8_t*, size_t) { FAIL() << "nothing is written"; }));
    EXPECT_TRUE(BmpFileBytes(empty).empty());
}

TEST(BmpFile, ReaderGivesTheImageBack) {
    const CImage image = Colour3x2();
    const std::vector<uint8_t> file = BmpFileBytes(image);
    CImage back;
    ASSERT_TRUE(ReadBmp(file.data(), file.size(), nullptr, back));
    EXPECT_EQ(back.Format(), PixelFormat::kBgr24);
    EXPECT_EQ(back.Width(), 3);
    EXPECT_EQ(back.Height(), 2);
    EXPECT_EQ(back.PixelsPerMetreX(), 2835u);
    EXPECT_EQ(back.PixelsPerMetreY(), 3780u);
    EXPECT_EQ(std::memcmp(back.Pixels(), image.Pixels(), 24), 0);
    // Writing the image read back must reproduce the file byte for byte, which also covers the
    // fields not compared one by one above.
    EXPECT_EQ(BmpFileBytes(back), file);

    CImage indexed;
    ASSERT_TRUE(indexed.Reset(PixelFormat::kIndexed8, 5, 1));
    // PixelBytes covers the padding too: 5 pixels round up to a stride of 8.
    std::memset(indexed.Pixels(), 7, static_cast<size_t>(indexed.PixelBytes()));
    indexed.Palette()[7] = PaletteEntry{1, 2, 3};
    indexed.SetPaletteSize(8);
    const std::vector<uint8_t> indexedFile = BmpFileBytes(indexed);
    // The same image object is reused, so the reader must replace the colour format and size left
    // by the first read.
    ASSERT_TRUE(ReadBmp(indexedFile.data(), indexedFile.size(), nullptr, back));
    EXPECT_TRUE(back.Indexed());
    // The size was set to 8, but the file carries all 256 entries and the reader takes its count
    // from there.
    EXPECT_EQ(back.PaletteSize(), 256);
    EXPECT_EQ(back.Palette()[7].red, 1);
    EXPECT_EQ(back.Palette()[7].green, 2);
    EXPECT_EQ(back.Palette()[7].blue, 3);
    EXPECT_EQ(back.Row(0)[4], 7);
}

// Each case spoils one thing in a good 78-byte file, by changing a byte or by cutting the end off,
// and the reader must refuse it and leave the image empty. Cases that put 'B' at 0 change nothing
// there and test the length alone: 77 is one byte short, 54 has no pixels, 20 ends inside the
// headers. Byte 25 is the top byte of the height, so 0xFF makes it negative, which means rows
// stored top down.
TEST(BmpFile, ReaderRefusesOtherFiles) {
    const std::vector<uint8_t> good = BmpFileBytes(Colour3x2());
    struct Case {
        const char* name;
        size_t at;       // byte changed
        uint8_t value;
        size_t keep;     // bytes kept
    } const cases[] = {
        {"not BM", 0, 'X', 78},       {"16 bits", 28, 16, 78},        {"compressed", 30, 1, 78},
        {"top-down rows", 25, 0xFF, 78}, {"another info header", 14, 12, 78}, {"pixel offset moved", 10, 60, 78},
        {"cut short", 0, 'B', 77},    {"headers only", 0, 'B', 54},   {"less than headers", 0, 'B', 20},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.keep));
        // The changed byte must lie within the kept ones, so a new case needs `at` below `keep`.
        file[c.at] = c.value;
        CImage out;
        EXPECT_FALSE(ReadBmp(file.data(), file.size(), nullptr, out)) << c.name;
        EXPECT_TRUE(out.Empty()) << c.name;
    }
}

}  // namespace
