// Bitmap records of every kind, built by the test writer from a known source image:
// BitMaps, 1/2/4/8-bit pixel maps stored packed and unpacked, every direct packing
// type, mask regions. Each record is parsed and decoded from a block of exactly its
// length, so a read past its end shows in the sanitizer build; the decoded pixels
// must be the source's, the measured length the record's.
#include <array>
#include <cstring>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/plain_image.h"
#include "base/byte_reader.h"
#include "pict/bitmap_record.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/pict_writer.h"

namespace {

using testsupport::PlainImage;

using picttest::DecodeBitmapRecord;

using testsupport::AppendChunk;
using testsupport::BitmapRecordBody;
using testsupport::BitmapRecordSpec;
using testsupport::ColourEntry;
using testsupport::PackBits16;
using testsupport::PackBits8;
using testsupport::PackPixelBits;
using testsupport::PictRect;
using testsupport::RectRegion;
using testsupport::RegionLine;
using testsupport::Rgb555;
using testsupport::ScanLineRegion;

// Pixel limit passed where size is not the point of a test: 2^30 is far above the images built
// here, so a kTooLarge result there would mean a wrong pixel count and not a tight limit.
constexpr int64_t kManyPixels = int64_t{1} << 30;

// A source image: indices (1 byte per pixel) or RGB (3), rows top-down.
struct Source {
    // Sources are aggregates filled by position as {width, height, bytesPerPixel, pixels}, so the
    // order of these fields matters to the brace initialisers further down.
    int width = 0;
    int height = 0;
    int bytesPerPixel = 1;
    std::vector<uint8_t> pixels;
    // Rows are tightly packed, without padding. With width 4 and 3 bytes per pixel, At(2, 1, 0)
    // reads byte (1 * 4 + 2) * 3 = 18. Nothing checks the ranges, so x, y and c must lie inside
    // the image.
    uint8_t At(int x, int y, int c = 0) const { return pixels[(y * width + x) * bytesPerPixel + c]; }
};

// Builds indices that fit in `bits`, so packing them to that depth loses nothing. The x / 7 term
// breaks the plain repeat along a row: at 1 bit, columns 0 to 6 alternate 0 1 0 1 0 1 0, then
// column 7 gives 21 + 1 = 22, which is 0 again. The y * 5 term shifts each row against the one
// above, so swapped or displaced rows differ.
Source IndexedSource(int width, int height, int bits) {
    Source s{width, height, 1, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) s.pixels.push_back(static_cast<uint8_t>((x * 3 + y * 5 + x / 7) % (1 << bits)));
    return s;
}

// Each channel follows its own formula, so swapped channels, rows or columns change the result:
// pixel (0, 0) is 10, 200, 3 and pixel (1, 1) is 51, 171, 10.
Source RgbSource(int width, int height) {
    Source s{width, height, 3, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The casts wrap modulo 256, which wide images rely on: at x = 7, y = 0 the sum is 290
            // and the stored red is 34.
            s.pixels.push_back(static_cast<uint8_t>(10 + 40 * x + y));
            s.pixels.push_back(static_cast<uint8_t>(200 - 30 * y + x));
            s.pixels.push_back(static_cast<uint8_t>(7 * x * y + 3));
        }
    return s;
}

// Copies one row's bytes. The braces hold two iterators, which cannot convert to uint8_t, so the
// range constructor is chosen and not a two-element list.
std::vector<uint8_t> SourceRow(const Source& s, int y) {
    return {s.pixels.begin() + y * s.width * s.bytesPerPixel, s.pixels.begin() + (y + 1) * s.width * s.bytesPerPixel};
}

// Makes `count` entries whose value field equals their position. Entry 7 has red 259 % 256 = 3,
// stored as 0x0300, green 248 as 0xF800 and blue 77 as 0x4D77. Green falls by one per entry, so
// for up to 256 entries no two colours are equal and an index off by one shows.
std::vector<ColourEntry> Colours(int count) {
    std::vector<ColourEntry> colours;
    for (int i = 0; i < count; ++i) {
        const uint16_t v = static_cast<uint16_t>(i);
        // Blue carries a non-zero low byte, so a reader that took the low half of a 16-bit
        // component would return 0x77 for every blue, and 0 for red and green.
        colours.push_back({v, static_cast<uint16_t>((i * 37 % 256) << 8), static_cast<uint16_t>((255 - i) << 8),
                           static_cast<uint16_t>(((i * 11) % 256) << 8 | 0x77)});
    }
    return colours;
}

// Rows are rounded up to whole 16-bit words, so the result is even. 33 pixels at 4 bits are 132
// bits, (132 + 15) / 16 = 9 words, 18 bytes; 9 pixels at 8 bits take 10 bytes, one of them
// padding.
size_t RowBytesOf(int width, int bits) { return static_cast<size_t>(((width * bits + 15) / 16) * 2); }

// Rows of indexed pixels at `bits`, each packed into rowBytes bytes, then stored as
// given: unpacked, or one chunk per row with countBytes-byte counts.
std::vector<uint8_t> IndexedRows(const Source& s, int bits, size_t rowBytes, int countBytes) {
    // A countBytes of 0 selects raw rows. Every row is packed on its own and keeps no state from
    // the row before, which lets a test cut the data at a row boundary and know exactly how long
    // the kept part is.
    std::vector<uint8_t> out;
    for (int y = 0; y < s.height; ++y) {
        const std::vector<uint8_t> row = PackPixelBits(SourceRow(s, y), bits, rowBytes);
        if (countBytes == 0) {
            out.insert(out.end(), row.begin(), row.end());
        } else {
            // The packed chunk covers the padding too, since `row` already has its full rowBytes
            // length.
            AppendChunk(out, PackBits8(row), countBytes);
        }
    }
    return out;
}

// 32-bit rows: unpacked pixels (pad/alpha, R, G, B), three bytes per pixel, or one
// chunk per row holding the planes (alpha first when `alpha`).
std::vector<uint8_t> DirectRows(const Source& s, const char* layout, int countBytes, bool alpha) {
    // Any layout other than "argb" and "rgb" falls through to the planes. countBytes and `alpha`
    // play a part only there.
    std::vector<uint8_t> out;
    const std::string how = layout;
    for (int y = 0; y < s.height; ++y) {
        std::vector<uint8_t> row;
        if (how == "argb" || how == "rgb") {
            for (int x = 0; x < s.width; ++x) {
                // The pad byte is not zero, so a decoder that took it for a colour, or started a
                // pixel one byte early, would give pixels that differ from the source.
                if (how == "argb") row.push_back(0xA5);
                for (int c = 0; c < 3; ++c) row.push_back(s.At(x, y, c));
            }
            out.insert(out.end(), row.begin(), row.end());
            continue;
        }
        // With alpha the row is four runs of `width` bytes: alpha, red, green, blue. The alpha
        // values start at 0xF0 and wrap to 0 at x = 16, so a decoder that used the first plane as
        // red would return visibly wrong colours.
        if (alpha)
            for (int x = 0; x < s.width; ++x) row.push_back(static_cast<uint8_t>(0xF0 + x));
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < s.width; ++x) row.push_back(s.At(x, y, c));
        // All planes of a row go into one chunk with one count, not a chunk per plane. For width 6
        // with alpha the chunk unpacks to 24 bytes, without it to 18.
        AppendChunk(out, PackBits8(row), countBytes);
    }
    return out;
}

// 16-bit rows from a source whose components are multiples of 8 (5 bits each).
Source Rgb555Source(int width, int height) {
    // Clearing the low three bits makes the trip through 5 bits lossless: 10 becomes 8, stored as
    // 1 and read back as 1 << 3 = 8. The decoded pixels are compared for equality with this
    // source, so the test expects the missing low bits to come back as zeros.
    Source s = RgbSource(width, height);
    for (uint8_t& v : s.pixels) v = static_cast<uint8_t>(v & 0xF8);
    return s;
}

// The shift by 3 turns each component into the 0 to 31 that Rgb555 is given: 200 becomes 25.
std::vector<uint16_t> Row555(const Source& s, int y) {
    std::vector<uint16_t> row;
    for (int x = 0; x < s.width; ++x) row.push_back(Rgb555(s.At(x, y, 0) >> 3, s.At(x, y, 1) >> 3, s.At(x, y, 2) >> 3));
    return row;
}

// The 16-bit counterpart of IndexedRows: 0 count bytes means raw words, anything else one chunk
// per row. Packing works on whole words here, so a run repeats a two-byte pixel and not a single
// byte.
std::vector<uint8_t> Words16Rows(const Source& s, int countBytes) {
    std::vector<uint8_t> out;
    for (int y = 0; y < s.height; ++y) {
        const std::vector<uint16_t> row = Row555(s, y);
        if (countBytes == 0) {
            for (uint16_t v : row) {
                // Raw words are stored high byte first, as everything in a picture is big-endian.
                out.push_back(static_cast<uint8_t>(v >> 8));
                out.push_back(static_cast<uint8_t>(v));
            }
        } else {
            AppendChunk(out, PackBits16(row), countBytes);
        }
    }
    return out;
}

// What one parameterised run needs: the spec the writer turns into bytes, the pixels that must
// come back, and what the parser should report about the way the rows are stored.
struct RecordCase {
    std::string name;
    BitmapRecordSpec spec;
    Source source;
    RowPacking packing;
    // Also tells the row builders what to write, with 0 for rows stored without counts. The test
    // compares it with the parsed value only for packings that have counts.
    int countBytes;  // for the counted packings
    int paletteEntries;  // 0: direct; 2 for BitMaps (white, black)
};

// Bottom and right are exclusive. A 9 x 3 source at top 5, left -3 gets bottom 8 and right 6.
PictRect Bounds(const Source& s, int16_t top = 0, int16_t left = 0) {
    return PictRect{top, left, static_cast<int16_t>(top + s.height), static_cast<int16_t>(left + s.width)};
}

// Leaves the data empty: the caller adds the rows, because their form depends on the count size
// and on rowBytes.
BitmapRecordSpec IndexedSpec(uint16_t opcode, const Source& s, int bits, bool pixMap) {
    BitmapRecordSpec spec;
    spec.opcode = opcode;
    spec.pixMap = pixMap;
    spec.bounds = Bounds(s, 5, -3);  // bounds away from the origin: only their size matters
    spec.pixelSize = static_cast<uint16_t>(bits);
    // The table is full for the depth, 2, 4, 16 or 256 entries, so every index IndexedSource can
    // produce has a colour. A BitMap gets no table.
    if (pixMap) spec.colours = Colours(1 << bits);
    return spec;
}

// packType and the component count go into the record as given. The caller must supply rows in the
// matching form, with an alpha plane when `components` is 4, since nothing here ties the two
// together.
BitmapRecordSpec DirectSpec(uint16_t opcode, const Source& s, int pixelSize, int packType, int components) {
    BitmapRecordSpec spec;
    spec.opcode = opcode;
    spec.bounds = Bounds(s);
    spec.pixelSize = static_cast<uint16_t>(pixelSize);
    spec.packType = static_cast<uint16_t>(packType);
    spec.componentCount = static_cast<uint16_t>(components);
    return spec;
}

// The cases lie around the points where the storage changes: rows under 8 bytes, which QuickDraw
// leaves unpacked, rows above 250 bytes, which take two-byte counts, and the packing types of
// direct pixels. Each lambda builds source, spec and data from the same arguments so that they
// agree.
std::vector<RecordCase> RecordCases() {
    std::vector<RecordCase> cases;
    auto indexed = [&](std::string name, uint16_t opcode, int width, int height, int bits, bool pixMap,
                       int countBytes, RowPacking packing, size_t rowBytes = 0) {
        const Source s = IndexedSource(width, height, bits);
        BitmapRecordSpec spec = IndexedSpec(opcode, s, bits, pixMap);
        spec.rowBytes = static_cast<uint16_t>(rowBytes);
        // With rowBytes 0 the rows are built at the smallest word-aligned length. A given value
        // must be at least that long; the excess is padding.
        const size_t stored = rowBytes != 0 ? rowBytes : RowBytesOf(width, bits);
        spec.data = IndexedRows(s, bits, stored, countBytes);
        // The palette count is 2 for a BitMap because black and white are implied without a table.
        cases.push_back({std::move(name), spec, s, packing, countBytes, pixMap ? 1 << bits : 2});
    };
    // BitMaps: black on white, no table.
    indexed("BitMapBitsRect", 0x0090, 10, 3, 1, false, 0, RowPacking::kUnpacked);
    // The row has 14 bytes, long enough to be packed under 0x0098, but 0x0090 stores rows raw at
    // every length.
    indexed("BitMapBitsRectWideRows", 0x0090, 100, 2, 1, false, 0, RowPacking::kUnpacked);
    // 64 pixels make 8 bytes, the shortest row length at which QuickDraw packs. The next case,
    // with 6 bytes, is on the other side of that edge.
    indexed("BitMapPackBitsRect", 0x0098, 64, 4, 1, false, 1, RowPacking::kPackBits);
    indexed("BitMapShortRowsUnpacked", 0x0098, 40, 3, 1, false, 0, RowPacking::kUnpacked);  // rowBytes 6
    // QuickDraw: one-byte counts up to a row length of 250 bytes, two above.
    indexed("BitMapRowBytes240OneByteCounts", 0x0098, 1920, 2, 1, false, 1, RowPacking::kPackBits);
    // Differs from the case above only in the size of its counts, and each expects its own
    // chunkCountBytes. So the parser cannot pass both by looking at rowBytes alone.
    indexed("BitMapRowBytes240TwoByteCounts", 0x0098, 1920, 2, 1, false, 2, RowPacking::kPackBits);
    // 2016 / 8 = 252 bytes, just above the 250 where counts grow to two bytes.
    indexed("BitMapRowBytes252", 0x0098, 2016, 2, 1, false, 2, RowPacking::kPackBits);
    // 1600 pixels need 200 bytes but rowBytes says 256. The row length and not the width decides
    // the count size, and the 56 bytes of padding in each row must not reach the image.
    indexed("BitMapPaddedRowBytes256", 0x0098, 1600, 2, 1, false, 2, RowPacking::kPackBits, 256);
    // Indexed pixel maps at every depth.
    indexed("Pixmap1BitPacked", 0x0098, 70, 3, 1, true, 1, RowPacking::kPackBits);
    // 70 bits round up to 10 bytes, so each row ends in 10 unused bits.
    indexed("Pixmap2BitPacked", 0x0098, 40, 3, 2, true, 1, RowPacking::kPackBits);
    indexed("Pixmap2BitShortRows", 0x0098, 12, 3, 2, true, 0, RowPacking::kUnpacked);  // rowBytes 4
    // An odd width at 4 bits: 33 pixels fill 16 and a half bytes of the 18, so the last pixel
    // shares its byte with padding.
    indexed("Pixmap4BitPacked", 0x0098, 33, 4, 4, true, 1, RowPacking::kPackBits);
    indexed("Pixmap4BitShortRowsUnpacked", 0x0098, 5, 3, 4, true, 0, RowPacking::kUnpacked);
    // Same size and depth as the case above, with a 4-byte row that would normally be raw, but
    // stored in chunks. The parser has to recognise the packing from the data here.
    indexed("Pixmap4BitShortRowsPackedAnyway", 0x0098, 5, 3, 4, true, 1, RowPacking::kPackBits);
    // 504 pixels at 4 bits are 252 bytes: the two-byte count rule again, now reached with few
    // pixels per byte.
    indexed("Pixmap4BitRowBytes252", 0x0098, 504, 2, 4, true, 2, RowPacking::kPackBits);
    indexed("Pixmap8BitPacked", 0x0098, 9, 3, 8, true, 1, RowPacking::kPackBits);
    indexed("Pixmap8BitBitsRect", 0x0090, 9, 3, 8, true, 0, RowPacking::kUnpacked);
    // 21 pixels at 4 bits take 12 bytes and stay raw because of the opcode.
    indexed("Pixmap4BitBitsRect", 0x0090, 21, 2, 4, true, 0, RowPacking::kUnpacked);

    // Direct pixels: 32-bit unpacked (pad first), without the pad, in planes (alpha
    // first with four components); 16-bit in word runs or unpacked.
    auto direct32 = [&](std::string name, int width, int height, int packType, int components, const char* layout,
                        int countBytes, RowPacking packing) {
        // The same `components` value sets the record's component count and adds the alpha plane
        // to the data. A palette count of 0 marks the case as direct, which skips the table
        // checks.
        const Source s = RgbSource(width, height);
        BitmapRecordSpec spec = DirectSpec(0x009A, s, 32, packType, components);
        spec.data = DirectRows(s, layout, countBytes, components == 4);
        cases.push_back({std::move(name), spec, s, packing, countBytes, 0});
    };
    // Uses the source with 5-bit components; with RgbSource the low bits lost in 16-bit pixels
    // would make the comparison fail.
    auto direct16 = [&](std::string name, int width, int height, int packType, int countBytes, RowPacking packing) {
        const Source s = Rgb555Source(width, height);
        BitmapRecordSpec spec = DirectSpec(0x009A, s, 16, packType, 3);
        spec.data = Words16Rows(s, countBytes);
        cases.push_back({std::move(name), spec, s, packing, countBytes, 0});
    };
    // Packing type 1 keeps rows raw, although a row of three 4-byte pixels has 12 bytes and passes
    // the 8-byte edge.
    direct32("Direct32Unpacked", 3, 2, 1, 3, "argb", 0, RowPacking::kUnpacked);
    // Each row stores 5 * 3 = 15 bytes, an odd number and less than the 20 of five whole pixels,
    // so a reader stepping by 4 bytes per pixel would lose its place from the first row.
    direct32("Direct32DroppedPad", 5, 3, 2, 3, "rgb", 0, RowPacking::kDroppedPad);
    // rowBytes 4: unpacked whatever the packing type.
    direct32("Direct32ShortRowsUnpacked", 1, 3, 4, 3, "argb", 0, RowPacking::kUnpacked);
    // A 16-byte row with two-byte counts, paired with the next case to show that both count sizes
    // are accepted for planes at the same row length.
    direct32("Direct32PlanesTwoByteCounts", 4, 3, 4, 3, "planes", 2, RowPacking::kPlanes);
    // rowBytes 16: QuickDraw writes one-byte counts.
    direct32("Direct32PlanesOneByteCounts", 4, 3, 4, 3, "planes", 1, RowPacking::kPlanes);
    // Four components put 24 bytes in a row instead of 18. The alpha plane has to be passed over,
    // as the expected pixels hold three channels only.
    direct32("Direct32AlphaPlaneSkipped", 6, 3, 4, 4, "planes", 1, RowPacking::kPlanes);
    // rowBytes 280: two-byte counts.
    direct32("Direct32AlphaPlaneWide", 70, 2, 4, 4, "planes", 2, RowPacking::kPlanes);
    // Five 16-bit pixels make 10 bytes, enough for packing. The next case has three, 6 bytes, and
    // stays raw with the same packing type.
    direct16("Direct16WordRuns", 5, 3, 3, 1, RowPacking::kWordRuns);
    direct16("Direct16ShortRowsUnpacked", 3, 2, 3, 0, RowPacking::kUnpacked);  // rowBytes 6
    // A 10-byte row kept raw by packing type 1, so the length alone does not decide.
    direct16("Direct16Unpacked", 5, 2, 1, 0, RowPacking::kUnpacked);
    return cases;
}

// GoogleTest finds this by the argument's type and prints the name in a failure message instead of
// a dump of the object's bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class BitmapRecordCases : public ::testing::TestWithParam<RecordCase> {};

// Parses the record twice, once with bytes behind it to check the measured length and once from a
// block of its own size. The second result is then decoded into a PlainImage and into a CImage,
// whose rows and palettes are checked against the same source.
TEST_P(BitmapRecordCases, ParsesMeasuresAndDecodesTheSource) {
    const RecordCase& c = GetParam();
    const std::vector<uint8_t> body = BitmapRecordBody(c.spec);
    // Data after the record must not count towards it.
    std::vector<uint8_t> withTail = body;
    // The tail starts with 0x00FF, the end-of-picture opcode, as could follow in a real picture. A
    // parser that measured to the end of its data would report a length 4 bytes too long.
    withTail.insert(withTail.end(), {0x00, 0xFF, 0x12, 0x34});

    BitmapKind kind;
    ASSERT_TRUE(BitmapKindOf(c.spec.opcode, 2, kind));
    BitmapRecord rec;
    ASSERT_EQ(ParseBitmapRecord(ByteReader(withTail.data(), withTail.size()), kind, rec), BitmapParse::kOk);
    EXPECT_EQ(rec.length, body.size());
    EXPECT_EQ(rec.packing, c.packing);
    // Raw rows and rows without the pad have no counts, so the field says nothing for them and is
    // not compared.
    if (c.packing != RowPacking::kUnpacked && c.packing != RowPacking::kDroppedPad) {
        EXPECT_EQ(rec.chunkCountBytes, c.countBytes);
    }
    EXPECT_EQ(rec.bounds.Width(), c.source.width);
    EXPECT_EQ(rec.bounds.Height(), c.source.height);

    // Exactly the record's bytes: parsing and decoding stay inside them.
    BitmapRecord exact;
    ASSERT_EQ(ParseBitmapRecord(ByteReader(body.data(), body.size()), kind, exact), BitmapParse::kOk);
    PlainImage image;
    // The null last argument means that no mask is wanted; these opcodes carry no region.
    ASSERT_EQ(DecodeBitmapRecord(ByteReader(body.data(), body.size()), exact, kManyPixels, image, nullptr),
              BitmapDecode::kDecoded);
    ASSERT_EQ(image.width, c.source.width);
    ASSERT_EQ(image.height, c.source.height);
    ASSERT_EQ(image.bytesPerPixel, c.source.bytesPerPixel);
    EXPECT_EQ(image.pixels, c.source.pixels);

    // The image's own rows: bottom-up, blue first, rows padded to 4 bytes with zeros;
    // the same palette.
    {
        // Rounds a row up to a multiple of 4: 9 indexed pixels take 12 bytes, 5 RGB pixels take 15
        // bytes padded to 16.
        const size_t stride = (static_cast<size_t>(c.source.width * c.source.bytesPerPixel) + 3) / 4 * 4;
        const size_t height = static_cast<size_t>(c.source.height);
        std::vector<uint8_t> expected(stride * height, 0);
        for (int y = 0; y < c.source.height; ++y)
            for (int x = 0; x < c.source.width; ++x)
                for (int k = 0; k < c.source.bytesPerPixel; ++k) {
                    // Turns red, green, blue into blue, green, red: k = 0 takes channel 2, k = 2
                    // takes channel 0. In a 5 x 3 RGB image the top row starts at byte 2 * 16 =
                    // 32, its first blue at 32 and its first red at 34.
                    const int from = c.source.bytesPerPixel == 3 ? 2 - k : k;
                    expected[(height - 1 - static_cast<size_t>(y)) * stride +
                             static_cast<size_t>(x * c.source.bytesPerPixel + k)] = c.source.At(x, y, from);
                }
        CImage into;
        // The leading :: picks the function that fills a CImage. The plain name in this namespace
        // is the helper from picttest, which fills a PlainImage.
        ASSERT_EQ(::DecodeBitmapRecord(ByteReader(body.data(), body.size()), exact, kManyPixels, into, nullptr),
                  BitmapDecode::kDecoded);
        ASSERT_EQ(static_cast<size_t>(into.Stride()), stride);
        const std::vector<uint8_t> rows(into.Pixels(), into.Pixels() + into.PixelBytes());
        // Compares whole rows, so padding bytes that were not cleared fail as well.
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(into.Width(), c.source.width);
        EXPECT_EQ(into.Height(), c.source.height);
        EXPECT_EQ(into.Indexed(), c.source.bytesPerPixel == 1);
        EXPECT_EQ(into.PaletteSize(), image.paletteSize);
        // Both outputs must agree entry by entry; the values themselves are checked against the
        // spec further down.
        for (int i = 0; i < image.paletteSize; ++i) {
            EXPECT_EQ(into.Palette()[static_cast<size_t>(i)].red, image.palette[i][0]) << i;
            EXPECT_EQ(into.Palette()[static_cast<size_t>(i)].green, image.palette[i][1]) << i;
            EXPECT_EQ(into.Palette()[static_cast<size_t>(i)].blue, image.palette[i][2]) << i;
        }
        EXPECT_EQ(BitmapIsDirect(exact), c.source.bytesPerPixel == 3);
    }

    // A 1-bit pixel map has two entries as well but takes its colours from its table, so the count
    // alone is not enough to pick this branch. In a BitMap a 0 bit is white and a 1 bit black.
    if (c.paletteEntries == 2 && !c.spec.pixMap) {
        ASSERT_GE(image.paletteSize, 2);
        EXPECT_EQ((std::array<uint8_t, 3>{image.palette[0][0], image.palette[0][1], image.palette[0][2]}),
                  (std::array<uint8_t, 3>{255, 255, 255}));
        EXPECT_EQ((std::array<uint8_t, 3>{image.palette[1][0], image.palette[1][1], image.palette[1][2]}),
                  (std::array<uint8_t, 3>{0, 0, 0}));
    } else if (c.paletteEntries > 0) {
        // The palette may be larger than the record's table, so only a lower bound is required
        // before the entries are read.
        ASSERT_GE(image.paletteSize, c.paletteEntries);
        for (int i = 0; i < c.paletteEntries; ++i) {
            const ColourEntry& e = c.spec.colours[static_cast<size_t>(i)];
            // An image palette holds 8-bit channels, the high byte of each 16-bit component: blue
            // 0x4D77 must come out as 0x4D.
            EXPECT_EQ(image.palette[i][0], e.red >> 8) << "entry " << i;
            EXPECT_EQ(image.palette[i][1], e.green >> 8) << "entry " << i;
            EXPECT_EQ(image.palette[i][2], e.blue >> 8) << "entry " << i;
        }
    }
}

// The case name becomes the suffix of the test name. GoogleTest needs these to be unique and made
// of letters, digits and underscores, so new cases must be named that way.
INSTANTIATE_TEST_SUITE_P(Kinds, BitmapRecordCases, ::testing::ValuesIn(RecordCases()),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

// The direct opcodes exist only from version 2 on, so the same number is known or unknown
// depending on the version passed in.
TEST(BitmapKind, OpcodesAndVersions) {
    struct Case {
        uint16_t opcode;
        int version;
        bool known;
        BitmapKind kind;
    };
    const Case cases[] = {
        {0x0090, 2, true, BitmapKind::kBitsRect},       {0x0091, 2, true, BitmapKind::kBitsRgn},
        {0x0098, 2, true, BitmapKind::kPackBitsRect},   {0x0099, 2, true, BitmapKind::kPackBitsRgn},
        {0x009A, 2, true, BitmapKind::kDirectBitsRect}, {0x009B, 2, true, BitmapKind::kDirectBitsRgn},
        {0x0090, 1, true, BitmapKind::kBitsRect},       {0x0099, 1, true, BitmapKind::kPackBitsRgn},
        {0x009A, 1, false, {}},                         {0x009B, 1, false, {}},
        {0x0092, 2, false, {}},                         {0x8200, 2, false, {}},
        {0x0000, 2, false, {}},
    };
    for (const Case& c : cases) {
        // Given a value up front so that the variable is never read unset; it is compared only for
        // known opcodes, and the table's {} for the others is a filler.
        BitmapKind kind = BitmapKind::kBitsRect;
        EXPECT_EQ(BitmapKindOf(c.opcode, c.version, kind), c.known) << std::hex << c.opcode << " v" << c.version;
        if (c.known) {
            EXPECT_EQ(kind, c.kind) << std::hex << c.opcode;
        }
    }
}

// ---- Mask regions -------------------------------------------------------------

std::vector<uint8_t> Inside(const std::vector<std::string>& rows) {
    // One byte per cell, rows joined top-down, the layout RegionMask keeps in `inside`: "##.."
    // becomes 1, 1, 0, 0.
    std::vector<uint8_t> out;
    for (const std::string& row : rows)
        for (char ch : row) out.push_back(ch == '#' ? 1 : 0);
    return out;
}

// The drawing in `expected` covers `area`, not the region's own box: its first character is the
// pixel at the area's left and top. All rows must be equally long, as the test takes the width
// from the first.
struct RegionCase {
    const char* name;
    std::vector<uint8_t> region;
    BitmapRectangle area;
    std::vector<std::string> expected;  // '#' inside
};

std::vector<RegionCase> RegionCases() {
    const PictRect box{0, 0, 4, 4};
    // An L: rows 0-1 columns 0-1, rows 2-3 columns 0-3.
    const std::vector<RegionLine> ell = {{0, {0, 2}}, {2, {2, 4}}, {4, {0, 4}}};
    // A ring: a 4 x 4 square with a hole at rows 1-2, columns 1-2.
    const std::vector<RegionLine> ring = {{0, {0, 4}}, {1, {1, 3}}, {3, {1, 3}}, {4, {0, 4}}};
    std::vector<uint8_t> damaged = ScanLineRegion(box, {{0, {0, 2}}, {2, {2}}});  // a lone point on line 2
    // Rectangles are top, left, bottom, right. With the area at (1, 1), the L's row 1 shows only
    // column 1, giving "#...", and row 2 shows columns 1-3, giving "###.". The last two cases have
    // a size field of 4, below the 10-byte header, and a size of 10 with only 4 bytes present;
    // both give an empty mask.
    return {
        {"Rectangle", RectRegion({1, 1, 3, 4}), {0, 0, 4, 5}, {".....", ".###.", ".###.", "....."}},
        {"RectangleClippedToArea", RectRegion({-5, -5, 2, 2}), {0, 0, 3, 3}, {"##.", "##.", "..."}},
        {"ScanLinesEll", ScanLineRegion(box, ell), {0, 0, 4, 4}, {"##..", "##..", "####", "####"}},
        {"ScanLinesRing", ScanLineRegion(box, ring), {0, 0, 4, 4}, {"####", "#..#", "#..#", "####"}},
        {"ScanLinesAreaOffset", ScanLineRegion(box, ell), {1, 1, 5, 5}, {"#...", "###.", "###.", "...."}},
        {"DamagedLineKeepsLinesBefore", damaged, {0, 0, 4, 4}, {"##..", "##..", "##..", "##.."}},
        {"SizeBelowHeaderIsEmpty", {0, 4, 0, 0, 0, 0, 0, 2, 0, 2}, {0, 0, 2, 2}, {"..", ".."}},
        {"CutInsideBoxIsEmpty", {0, 10, 0, 0}, {0, 0, 1, 2}, {".."}},
    };
}

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

class RegionDecoding : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionDecoding, InsideAsDrawn) {
    const RegionCase& c = GetParam();
    RegionMask mask;
    // Damaged and cut regions return true as well: false is kept for areas that are empty or
    // exceed the limit.
    ASSERT_TRUE(DecodeRegion(ByteReader(c.region.data(), c.region.size()), c.area, kManyPixels, mask));
    // The mask keeps only the part of the area inside the region's bounding box.
    EXPECT_GE(mask.area.top, c.area.top);
    EXPECT_GE(mask.area.left, c.area.left);
    EXPECT_LE(mask.area.bottom, c.area.bottom);
    EXPECT_LE(mask.area.right, c.area.right);
    // Asks about every pixel of the area, including those outside mask.area, where Inside has to
    // answer false by itself because no bytes are stored for them.
    for (int y = 0; y < static_cast<int>(c.expected.size()); ++y)
        for (int x = 0; x < static_cast<int>(c.expected[0].size()); ++x)
            EXPECT_EQ(mask.Inside(c.area.left + x, c.area.top + y), c.expected[y][x] == '#') << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Regions, RegionDecoding, ::testing::ValuesIn(RegionCases()),
                         [](const ::testing::TestParamInfo<RegionCase>& info) { return info.param.name; });

TEST(Region, EmptyOrTooLargeAreaRefusedWithoutAllocating) {
    const std::vector<uint8_t> region = RectRegion({0, 0, 4, 4});
    RegionMask mask;
    // Bottom equals top, so the area has no rows and is refused.
    EXPECT_FALSE(DecodeRegion(ByteReader(region.data(), region.size()), {0, 0, 0, 4}, kManyPixels, mask));
    EXPECT_TRUE(mask.inside.empty());
    // 4 x 4 is 16 pixels: a limit of 15 refuses it and the call below with 16 accepts it, so the
    // limit is inclusive.
    EXPECT_FALSE(DecodeRegion(ByteReader(region.data(), region.size()), {0, 0, 4, 4}, 15, mask));
    EXPECT_TRUE(mask.inside.empty());
    EXPECT_TRUE(DecodeRegion(ByteReader(region.data(), region.size()), {0, 0, 4, 4}, 16, mask));

    // The bounding box bounds the mask: a vast destination with a small region is
    // cheap, a vast region over it is refused.
    ASSERT_TRUE(DecodeRegion(ByteReader(region.data(), region.size()), {-30000, -30000, 30000, 30000}, 16, mask));
    // The destination is 60000 x 60000, yet only its overlap with the 4 x 4 region is stored and
    // counted against the limit of 16.
    EXPECT_EQ(mask.inside.size(), 16u);
    EXPECT_TRUE(mask.Inside(3, 3));
    // Right and bottom are exclusive, so column 4 is already outside.
    EXPECT_FALSE(mask.Inside(4, 3));
    EXPECT_FALSE(mask.Inside(-29999, 0));
    const std::vector<uint8_t> vast = RectRegion({-30000, -30000, 30000, 30000});
    // 60000 * 60000 is 3,600,000,000, above the limit of 2^31 and too large for a signed 32-bit
    // product, which would turn negative and pass. The count has to be made in 64 bits.
    EXPECT_FALSE(DecodeRegion(ByteReader(vast.data(), vast.size()), {-30000, -30000, 30000, 30000}, int64_t{1} << 31,
                              mask));
    // The mask still held 16 bytes from the successful call above, so a refused call must clear it
    // and not just leave it alone.
    EXPECT_TRUE(mask.inside.empty());
    // A region beside the destination: nothing inside.
    ASSERT_TRUE(DecodeRegion(ByteReader(region.data(), region.size()), {10, 10, 20, 20}, kManyPixels, mask));
    EXPECT_TRUE(mask.inside.empty());
    EXPECT_FALSE(mask.Inside(15, 15));
}

// The Rgn kinds: the region lies between the mode and the rows; it is skipped by its
// size and decoded over the destination.
TEST(BitmapRecordMask, RgnKindsSkipAndDecodeTheirRegion) {
    // The region uses the coordinates of the destination, not of the source: it is the L again,
    // moved to row 10, column 20. A decoder that placed the mask by the bounds at (0, 0) would
    // find nothing inside.
    const PictRect dst{10, 20, 14, 24};
    const std::vector<uint8_t> region = ScanLineRegion({10, 20, 14, 24}, {{10, {20, 22}}, {12, {22, 24}}, {14, {20, 24}}});
    const Source indexed = IndexedSource(4, 4, 8);
    const Source direct = RgbSource(4, 4);
    std::vector<BitmapRecordSpec> specs;
    for (uint16_t opcode : {uint16_t{0x0091}, uint16_t{0x0099}}) {
        BitmapRecordSpec spec = IndexedSpec(opcode, indexed, 8, true);
        spec.bounds = Bounds(indexed);
        // Rows of 4 bytes, raw for 0x0091 and in chunks with one-byte counts for 0x0099.
        spec.data = IndexedRows(indexed, 8, 4, opcode == 0x0091 ? 0 : 1);
        specs.push_back(spec);
    }
    BitmapRecordSpec directSpec = DirectSpec(0x009B, direct, 32, 4, 3);
    directSpec.data = DirectRows(direct, "planes", 1, false);
    specs.push_back(directSpec);

    // Taken by value, since each round fills in the rectangles and the region in its own copy.
    for (BitmapRecordSpec spec : specs) {
        spec.rectsGiven = true;
        spec.srcRect = spec.bounds;
        spec.dstRect = dst;
        spec.region = region;
        const std::vector<uint8_t> body = BitmapRecordBody(spec);
        BitmapKind kind;
        ASSERT_TRUE(BitmapKindOf(spec.opcode, 2, kind));
        BitmapRecord rec;
        ASSERT_EQ(ParseBitmapRecord(ByteReader(body.data(), body.size()), kind, rec), BitmapParse::kOk)
            << std::hex << spec.opcode;
        EXPECT_TRUE(rec.hasMask);
        // The mask size includes the region's own two-byte size field, so it equals the number of
        // bytes to step over to reach the rows.
        EXPECT_EQ(rec.maskSize, static_cast<int32_t>(region.size()));
        EXPECT_EQ(rec.length, body.size());
        EXPECT_EQ(rec.dstRect.top, 10);
        EXPECT_EQ(rec.dstRect.right, 24);
        PlainImage image;
        RegionMask mask;
        ASSERT_EQ(DecodeBitmapRecord(ByteReader(body.data(), body.size()), rec, kManyPixels, image, &mask),
                  BitmapDecode::kDecoded);
        EXPECT_EQ(image.pixels, spec.opcode == 0x009B ? direct.pixels : indexed.pixels) << std::hex << spec.opcode;
        // The region's box equals the destination here, so clipping leaves the mask area as large
        // as the destination.
        EXPECT_EQ(mask.area.left, 20);
        EXPECT_EQ(mask.area.bottom, 14);
        EXPECT_EQ(mask.inside, Inside({"##..", "##..", "####", "####"})) << std::hex << spec.opcode;
    }
}

// A destination far larger than the pixel limit costs nothing when its region is
// small; a region as large as the destination is refused before anything is built.
TEST(BitmapRecordMask, RegionBoundsTheMaskNotTheDestination) {
    const Source s = IndexedSource(4, 4, 8);
    BitmapRecordSpec spec = IndexedSpec(0x0099, s, 8, true);
    spec.bounds = Bounds(s);
    spec.data = IndexedRows(s, 8, 4, 1);
    spec.rectsGiven = true;
    spec.srcRect = spec.bounds;
    spec.dstRect = {-32000, -32000, 32000, 32000};
    BitmapKind kind;
    ASSERT_TRUE(BitmapKindOf(0x0099, 2, kind));
    for (bool vast : {false, true}) {
        spec.region = vast ? RectRegion({-32000, -32000, 32000, 32000}) : RectRegion({0, 0, 4, 4});
        const std::vector<uint8_t> body = BitmapRecordBody(spec);
        BitmapRecord rec;
        ASSERT_EQ(ParseBitmapRecord(ByteReader(body.data(), body.size()), kind, rec), BitmapParse::kOk);
        PlainImage image;
        RegionMask mask;
        // The limit of 100 applies to image and mask alike. The image has 16 pixels and fits both
        // times; the mask has 16 with the small region and 64000 * 64000 with the vast one.
        const BitmapDecode result = DecodeBitmapRecord(ByteReader(body.data(), body.size()), rec, 100, image, &mask);
        if (vast) {
            EXPECT_EQ(result, BitmapDecode::kTooLarge);
            // The image would have fitted, but it is left empty because the mask does not: both
            // sizes are checked before either is built.
            EXPECT_TRUE(image.pixels.empty());
            EXPECT_TRUE(mask.inside.empty());
        } else {
            ASSERT_EQ(result, BitmapDecode::kDecoded);
            EXPECT_EQ(image.pixels, s.pixels);
            EXPECT_EQ(mask.inside, Inside({"####", "####", "####", "####"}));
            EXPECT_FALSE(mask.Inside(-1, 0));
        }
    }
}

// ---- Records no picture holds, records the data cuts short ----------------------

struct FailureCase {
    const char* name;
    BitmapRecordSpec spec;
    // Counted from the start of the record body, which begins after the opcode.
    size_t cutTo;  // 0: the whole record
    BitmapParse expected;
};

std::vector<FailureCase> FailureCases() {
    // 9 pixels at 8 bits give 10-byte rows, so `good` is an ordinary packed record that each case
    // spoils in one respect.
    const Source s = IndexedSource(9, 3, 8);
    BitmapRecordSpec good = IndexedSpec(0x0098, s, 8, true);
    good.data = IndexedRows(s, 8, RowBytesOf(9, 8), 1);
    const size_t whole = BitmapRecordBody(good).size();

    std::vector<FailureCase> cases;
    // Copies `good`, applies the change and stores the outcome to expect, so changes do not add up
    // from case to case.
    auto with = [&](const char* name, auto change, size_t cutTo, BitmapParse expected) {
        BitmapRecordSpec spec = good;
        change(spec);
        cases.push_back({name, spec, cutTo, expected});
    };
    auto same = [](BitmapRecordSpec&) {};
    with("Depth3", [](BitmapRecordSpec& sp) { sp.pixelSize = 3; }, 0, BitmapParse::kImpossible);
    // Pixels of 16 bits are direct colour and have no table to index, so the depth is impossible
    // under an indexed opcode.
    with("Depth16Indexed", [](BitmapRecordSpec& sp) { sp.pixelSize = 16; }, 0, BitmapParse::kImpossible);
    // The reverse: the depth stays 8 while the opcode promises direct pixels of 16 or 32 bits.
    with("DirectDepth8", [](BitmapRecordSpec& sp) { sp.opcode = 0x009A; }, 0, BitmapParse::kImpossible);
    with("EmptyBounds", [](BitmapRecordSpec& sp) { sp.bounds.right = sp.bounds.left; }, 0, BitmapParse::kImpossible);
    // The top is 5, so the bottom becomes 4 and the height -1.
    with("InvertedBounds", [](BitmapRecordSpec& sp) { sp.bounds.bottom = sp.bounds.top - 1; }, 0,
         BitmapParse::kImpossible);
    // Nine one-byte pixels do not fit in 8 bytes.
    with("RowBytesTooSmall", [](BitmapRecordSpec& sp) { sp.rowBytes = 8; }, 0, BitmapParse::kImpossible);
    with("RegionSizeBelowTen", [](BitmapRecordSpec& sp) {
        sp.opcode = 0x0099;
        // The size field says 8, less than the 10 bytes that a size and a bounding box take.
        sp.region = {0, 8, 0, 0, 0, 0, 0, 1};
    }, 0, BitmapParse::kImpossible);
    with("CutInFixedFields", same, 20, BitmapParse::kCutShort);
    // 54 bytes come before the first colour entry and an entry takes 8, so the data ends after 100
    // of the 256 entries.
    with("CutInColourTable", same, 54 + 8 * 100, BitmapParse::kCutShort);
    // All 256 entries are there, then 10 bytes: the whole source rectangle and 2 bytes of the
    // destination.
    with("CutInRects", same, 54 + 8 * 256 + 10, BitmapParse::kCutShort);
    // A single missing byte at the end is enough to count as cut short.
    with("CutInLastRow", same, whole - 1, BitmapParse::kCutShort);
    with("RegionPastData", [](BitmapRecordSpec& sp) {
        sp.opcode = 0x0099;
        // The size field says 0x7FF0, or 32752 bytes, while 10 are there. Such a size is possible
        // in itself, so the answer is kCutShort and not kImpossible.
        sp.region = {0x7F, 0xF0, 0, 0, 0, 0, 0, 1, 0, 1};
        sp.data.clear();
    }, 0, BitmapParse::kCutShort);
    return cases;
}

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class BitmapRecordFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BitmapRecordFailures, RefusedOrCutShort) {
    const FailureCase& c = GetParam();
    std::vector<uint8_t> body = BitmapRecordBody(c.spec);
    // Cutting happens after the whole record is built, so its fields still describe the full one.
    if (c.cutTo != 0) body.resize(c.cutTo);
    BitmapKind kind;
    ASSERT_TRUE(BitmapKindOf(c.spec.opcode, 2, kind));
    BitmapRecord rec;
    EXPECT_EQ(ParseBitmapRecord(ByteReader(body.data(), body.size()), kind, rec), c.expected);
    // Decoding what was read never fails, and never reads past the data.
    if (rec.bounds.Width() > 0 && rec.bounds.Height() > 0) {
        // kDecoded tells that an image was made, not that all its rows were present; only the
        // parse result tells that.
        PlainImage image;
        EXPECT_EQ(DecodeBitmapRecord(ByteReader(body.data(), body.size()), rec, kManyPixels, image, nullptr),
                  BitmapDecode::kDecoded);
    }
}

INSTANTIATE_TEST_SUITE_P(Records, BitmapRecordFailures, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A record's rows as the image's block holds them (bottom-up, `stride` bytes a row),
// `count` bytes.
std::vector<uint8_t> BmpRowsOf(const std::vector<uint8_t>& body, const BitmapRecord& rec, size_t count,
                               int32_t stride) {
    CImage into;
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_EQ(::DecodeBitmapRecord(ByteReader(body.data(), body.size()), rec, kManyPixels, into, nullptr),
              BitmapDecode::kDecoded);
    EXPECT_EQ(into.Stride(), stride);
    EXPECT_EQ(static_cast<size_t>(into.PixelBytes()), count);
    return std::vector<uint8_t>(into.Pixels(), into.Pixels() + into.PixelBytes());
}

// A record cut short decodes the rows it holds; rows the data does not reach stay 0.
TEST(BitmapRecordDamage, RowsPastTheDataStayZero) {
    const Source s = IndexedSource(9, 6, 8);
    BitmapRecordSpec spec = IndexedSpec(0x0098, s, 8, true);
    spec.data = IndexedRows(s, 8, RowBytesOf(9, 8), 1);
    std::vector<uint8_t> body = BitmapRecordBody(spec);
    // Keep the first three rows only.
    std::vector<uint8_t> threeRows = IndexedRows(Source{9, 3, 1, {s.pixels.begin(), s.pixels.begin() + 27}}, 8,
                                                 RowBytesOf(9, 8), 1);
    // Works because rows are packed one by one: the chunks of the first three rows are the same
    // bytes in both blocks, so the length of `threeRows` is where the third row ends in the full
    // record.
    body.resize(body.size() - spec.data.size() + threeRows.size());
    BitmapKind kind;
    ASSERT_TRUE(BitmapKindOf(0x0098, 2, kind));
    BitmapRecord rec;
    // The parser fills in `rec` even when it reports a cut, and the decoding below depends on
    // that.
    EXPECT_EQ(ParseBitmapRecord(ByteReader(body.data(), body.size()), kind, rec), BitmapParse::kCutShort);
    PlainImage image;
    ASSERT_EQ(DecodeBitmapRecord(ByteReader(body.data(), body.size()), rec, kManyPixels, image, nullptr),
              BitmapDecode::kDecoded);
    // 27 bytes are three rows of 9 pixels; the other three rows bring it to 54 and must be zero.
    std::vector<uint8_t> expected(s.pixels.begin(), s.pixels.begin() + 27);
    expected.resize(54, 0);
    EXPECT_EQ(image.pixels, expected);

    // In BMP rows (bottom-up, stride 12): the three top rows are the last three.
    const std::vector<uint8_t> rows = BmpRowsOf(body, rec, 12 * 6, 12);
    std::vector<uint8_t> expectedRows(12 * 6, 0);
    // Row 0 goes to byte 5 * 12 = 60, row 2 to byte 36, and bytes 0 to 35 stay zero for the
    // missing rows.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) expectedRows[static_cast<size_t>((5 - y) * 12 + x)] = s.At(x, y);
    EXPECT_EQ(rows, expectedRows);
}

TEST(BitmapRecordDamage, DirectRowCutInsideAPixelKeepsItsChannels) {
    // 32-bit rows without the pad: the data stops one byte into the second row's
    // third pixel, so that pixel has only its red.
    const Source s = RgbSource(4, 2);
    BitmapRecordSpec spec = DirectSpec(0x009A, s, 32, 2, 3);
    spec.data = DirectRows(s, "rgb", 0, false);
    std::vector<uint8_t> body = BitmapRecordBody(spec);
    // Keeps the first row of 4 * 3 = 12 bytes and 7 bytes of the second: two whole pixels and one
    // byte.
    body.resize(body.size() - spec.data.size() + 12 + 7);
    BitmapKind kind;
    ASSERT_TRUE(BitmapKindOf(0x009A, 2, kind));
    BitmapRecord rec;
    (void)ParseBitmapRecord(ByteReader(body.data(), body.size()), kind, rec);
    ASSERT_EQ(rec.packing, RowPacking::kDroppedPad);
    PlainImage image;
    ASSERT_EQ(DecodeBitmapRecord(ByteReader(body.data(), body.size()), rec, kManyPixels, image, nullptr),
              BitmapDecode::kDecoded);
    // 12 + 7 = 19 bytes must come through unchanged, the rest of the 24 stay zero.
    std::vector<uint8_t> rgb(s.pixels.begin(), s.pixels.begin() + 19);
    rgb.resize(24, 0);
    EXPECT_EQ(image.pixels, rgb);

    const std::vector<uint8_t> rows = BmpRowsOf(body, rec, 2 * 12, 12);
    std::vector<uint8_t> expected(2 * 12, 0);
    // The complete top row is the second one in the block, so it starts at byte 12. A row of four
    // RGB pixels needs no padding.
    for (int x = 0; x < 4; ++x)
        for (int k = 0; k < 3; ++k) expected[static_cast<size_t>(12 + 3 * x + k)] = s.At(x, 0, 2 - k);
    for (int x = 0; x < 2; ++x)
        for (int k = 0; k < 3; ++k) expected[static_cast<size_t>(3 * x + k)] = s.At(x, 1, 2 - k);
    // Byte 8. The bytes before it, blue and green of the same pixel, stay zero, so the partial
    // pixel is neither dropped nor stored with its red in the first place.
    expected[3 * 2 + 2] = s.At(2, 1, 0);  // red only, in the third byte of a BMP pixel
    EXPECT_EQ(rows, expected);
}

TEST(BitmapRecordLimits, TooLargeAllocatesNothing) {
    const Source s = IndexedSource(9, 3, 8);
    BitmapRecordSpec spec = IndexedSpec(0x0098, s, 8, true);
    spec.data = IndexedRows(s, 8, RowBytesOf(9, 8), 1);
    const std::vector<uint8_t> body = BitmapRecordBody(spec);
    BitmapKind kind;
    ASSERT_TRUE(BitmapKindOf(0x0098, 2, kind));
    BitmapRecord rec;
    ASSERT_EQ(ParseBitmapRecord(ByteReader(body.data(), body.size()), kind, rec), BitmapParse::kOk);
    PlainImage image;
    // The image has 9 * 3 = 27 pixels, so 26 refuses it and 27 just lets it through. The padding
    // in the 10-byte rows does not count.
    EXPECT_EQ(DecodeBitmapRecord(ByteReader(body.data(), body.size()), rec, 26, image, nullptr), BitmapDecode::kTooLarge);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(DecodeBitmapRecord(ByteReader(body.data(), body.size()), rec, 27, image, nullptr), BitmapDecode::kDecoded);
    // The widest bounds a record can hold.
    rec.bounds = {-32768, -32768, 32767, 32767};
    // 65535 * 65535 is 4,294,836,225, above the limit of 2^31. Computed in signed 32 bits it would
    // wrap to -131071 and pass as small, and a width of 65535 does not fit in 16 bits either.
    EXPECT_EQ(DecodeBitmapRecord(ByteReader(body.data(), body.size()), rec, int64_t{1} << 31, image, nullptr),
              BitmapDecode::kTooLarge);
}

}  // namespace

namespace {

// A version-1 picture: one-byte opcodes, a BitMap record straight after the
// signature, OpEndPic right after the rows (no padding).
TEST(BitmapRecordVersion1, BitMapAfterOneByteOpcode) {
    // 64 pixels at 1 bit make rows of 8 bytes, the value passed to IndexedRows below, which is
    // just long enough for packing.
    const Source s = IndexedSource(64, 3, 1);
    BitmapRecordSpec spec = IndexedSpec(0x0098, s, 1, false);
    spec.data = IndexedRows(s, 1, 8, 1);
    testsupport::PictPrefix prefix;
    // Without the 512-byte header the picture starts at byte 0: 2 bytes of size, 8 of frame, then
    // the version at 10 and 11 and the first opcode at 12.
    prefix.macHeader = false;
    prefix.version = 1;
    prefix.frame = Bounds(s);
    testsupport::PictWriter w(prefix);
    w.Bitmap(spec).End();
    const std::vector<uint8_t>& file = w.Bytes();
    ASSERT_GE(file.size(), 14u);
    EXPECT_EQ(file[10], 0x11);
    EXPECT_EQ(file[11], 0x01);
    EXPECT_EQ(file[12], 0x98);

    BitmapKind kind;
    // The opcode is a single byte here, and widening it to 16 bits gives the same number as in
    // version 2.
    ASSERT_TRUE(BitmapKindOf(file[12], 1, kind));
    BitmapRecord rec;
    // The record starts at the odd offset 13, which version 1 allows because it does not align
    // opcodes to words.
    ASSERT_EQ(ParseBitmapRecord(ByteReader(file.data() + 13, file.size() - 13), kind, rec), BitmapParse::kOk);
    EXPECT_FALSE(rec.pixMap);
    EXPECT_EQ(rec.packing, RowPacking::kPackBits);
    // 0xFF directly behind the record confirms the measured length from outside: one byte more or
    // less and another byte would be read here.
    EXPECT_EQ(file[13 + rec.length], 0xFF);
    EXPECT_EQ(13 + rec.length + 1, file.size());
    PlainImage image;
    // The reader gets exactly the measured length, so decoding has to manage without the end
    // opcode.
    ASSERT_EQ(DecodeBitmapRecord(ByteReader(file.data() + 13, rec.length), rec, kManyPixels, image, nullptr),
              BitmapDecode::kDecoded);
    EXPECT_EQ(image.pixels, s.pixels);
}

}  // namespace
