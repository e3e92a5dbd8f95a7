// The first version's pixel map (DecodeFirstVersionPixMap), record by record:
// chunk-count widths, runs, colour tables, 16-bit expansion, planes, short and damaged
// data. Records are copied into blocks of
// exactly their length, so any read past the picture data trips the sanitizer build.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "bmp/bmp_file.h"
#include "pict/bitmap_record.h"
#include "pict/decode_pict.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/pict_writer.h"

namespace {

// The first version's reading of a record given from its opcode (two bytes), as the
// dispatch hands it over for a scan made by hand.
inline int32_t DecodeFirstVersion(const uint8_t* record, int32_t length, int32_t bits, CImage& image) {
    const ByteReader body = length > 2 ? ByteReader(record + 2, static_cast<size_t>(length - 2)) : ByteReader();
    return DecodeFirstVersionPixMap(body, nullptr, bits, image);
}

using picttest::BgrAt;
using picttest::IndexAt;
using testsupport::AppendChunk;
using testsupport::ColourEntry;
using testsupport::DirectBitsRectSpec;
using testsupport::LiteralRun8;
using testsupport::PackBits16;
using testsupport::PackBits8;
using testsupport::PackBitsRectSpec;
using testsupport::PictWriter;
using testsupport::RepeatRun16;
using testsupport::RepeatRun8;
using testsupport::Rgb555;

constexpr uint8_t kFill = 0xCD;  // what a reused buffer might hold

// The record alone: from its opcode to the end of what was written.
std::vector<uint8_t> RecordOf(PictWriter& w, size_t at) {
    return std::vector<uint8_t>(w.Bytes().begin() + static_cast<std::ptrdiff_t>(at), w.Bytes().end());
}

std::vector<uint8_t> IndexedRecord(int width, int height, const std::vector<ColourEntry>& colours,
                                   const std::vector<uint8_t>& packed, int32_t tableSizeField = -1) {
    PictWriter w;
    const size_t at = w.Offset();
    PackBitsRectSpec pm;
    pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    pm.colours = colours;
    pm.tableSizeField = tableSizeField;
    pm.packedData = packed;
    w.PackBitsRect(pm);
    return RecordOf(w, at);
}

std::vector<uint8_t> DirectRecord(int bits, int width, int height, const std::vector<uint8_t>& packed,
                                  uint16_t planes = 3) {
    PictWriter w;
    const size_t at = w.Offset();
    DirectBitsRectSpec pm;
    pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    pm.pixelSize = static_cast<uint16_t>(bits);
    pm.componentCount = planes;
    pm.packedData = packed;
    w.DirectBitsRect(pm);
    return RecordOf(w, at);
}

// Unpacks into a buffer filled with kFill, sized and laid out as the dispatch does.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& record, int bits, int width, int height,
                            size_t recordLength = SIZE_MAX) {
    CImage image;
    EXPECT_TRUE(image.Reset(bits == 8 ? PixelFormat::kIndexed8 : PixelFormat::kBgr24, width, height));
    std::memset(image.Pixels(), kFill, static_cast<size_t>(image.PixelBytes()));
    for (PaletteEntry& e : image.Palette()) e = PaletteEntry{kFill, kFill, kFill};
    const size_t n = recordLength < record.size() ? recordLength : record.size();
    std::vector<uint8_t> exact(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n));
    exact.shrink_to_fit();
    DecodeFirstVersion(exact.empty() ? record.data() : exact.data(), static_cast<int32_t>(n), bits, image);
    return BmpFileBytes(image);
}

std::vector<ColourEntry> GreyTable(int entries) {
    std::vector<ColourEntry> t;
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<uint16_t>((255 - i) * 0x101);
        t.push_back({static_cast<uint16_t>(i), v, v, v});
    }
    return t;
}

// Deterministic picture content, never kFill.
uint8_t Pattern(int x, int y, int salt = 0) {
    uint8_t v = static_cast<uint8_t>((x * 7 + y * 13 + salt * 31) & 0xFF);
    return v == kFill ? 0x11 : v;
}

std::vector<std::vector<uint8_t>> IndexRows(int width, int height) {
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows[static_cast<size_t>(y)].push_back(Pattern(x / 3, y));  // some repeats
    return rows;
}

void ExpectIndexRows(const std::vector<uint8_t>& bmp, const std::vector<std::vector<uint8_t>>& rows, int width) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(IndexAt(bmp, x, static_cast<int>(y)), rows[y][static_cast<size_t>(x)]) << x << "," << y;
}

// The bytes of the BMP that are padding of each row.
void ExpectPaddingCleared(const std::vector<uint8_t>& bmp, int rowBytes) {
    const int32_t stride = picttest::BmpStride(bmp);
    for (int32_t r = 0; r < picttest::BmpHeight(bmp); ++r)
        for (int32_t i = rowBytes; i < stride; ++i)
            ASSERT_EQ(bmp[static_cast<size_t>(picttest::BmpPixelOffset(bmp) + r * stride + i)], 0);
}

TEST(UnpackHeaders, IndexedLayout) {
    const auto rows = IndexRows(5, 3);
    const auto bmp = Unpack(IndexedRecord(5, 3, GreyTable(256), testsupport::PackedIndexedRows(rows, 1)), 8, 5, 3);
    ASSERT_EQ(bmp.size(), 1102u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(LoadLE32(&bmp[2]), 1102u);
    EXPECT_EQ(LoadLE32(&bmp[6]), 0u);
    EXPECT_EQ(LoadLE32(&bmp[10]), 1078u);
    EXPECT_EQ(LoadLE32(&bmp[14]), 40u);
    EXPECT_EQ(LoadLE32(&bmp[18]), 5u);
    EXPECT_EQ(LoadLE32(&bmp[22]), 3u);
    EXPECT_EQ(LoadLE16(&bmp[26]), 1u);
    EXPECT_EQ(LoadLE16(&bmp[28]), 8u);
    for (int off : {30, 34, 38, 42, 50}) EXPECT_EQ(LoadLE32(&bmp[static_cast<size_t>(off)]), 0u) << off;
    EXPECT_EQ(LoadLE32(&bmp[46]), 256u);
    ExpectIndexRows(bmp, rows, 5);
    ExpectPaddingCleared(bmp, 5);
}

TEST(UnpackHeaders, DirectLayoutIs24Bit) {
    for (int bits : {16, 24, 32}) {
        const std::vector<uint8_t> packed = bits == 16 ? testsupport::Packed16Rows({{1, 2, 3, 4, 5}}, 1)
                                                       : testsupport::PackedPlaneRows({std::vector<uint8_t>(15, 9)});
        const auto bmp = Unpack(DirectRecord(bits, 5, 3, packed), bits, 5, 3);
        ASSERT_EQ(bmp.size(), 102u) << bits;
        EXPECT_EQ(LoadLE32(&bmp[2]), 102u);
        EXPECT_EQ(LoadLE32(&bmp[10]), 54u);
        EXPECT_EQ(LoadLE16(&bmp[28]), 24u);
        EXPECT_EQ(LoadLE32(&bmp[46]), 0u);
        // Rows the data does not reach, and all padding, are cleared: no byte keeps kFill.
        for (size_t i = 54; i < bmp.size(); ++i) ASSERT_NE(bmp[i], kFill) << bits << " at " << i;
        ExpectPaddingCleared(bmp, 15);
    }
}

TEST(UnpackIndexed, ColourEntryUsesHighBytesAndIgnoresIndexValue) {
    std::vector<ColourEntry> table = GreyTable(256);
    table[0] = {5, 0xFF00, 0x8000, 0x0000};
    table[1] = {0, 0x12FF, 0x3401, 0x5680};
    const auto bmp = Unpack(IndexedRecord(4, 1, table, testsupport::PackedIndexedRows({{0, 1, 0, 1}}, 1)), 8, 4, 1);
    const uint8_t entry0[4] = {0x00, 0x80, 0xFF, 0x00};
    const uint8_t entry1[4] = {0x56, 0x34, 0x12, 0x00};
    EXPECT_EQ(std::memcmp(&bmp[54], entry0, 4), 0);
    EXPECT_EQ(std::memcmp(&bmp[58], entry1, 4), 0);
    EXPECT_EQ(IndexAt(bmp, 0, 0), 0);
    EXPECT_EQ(IndexAt(bmp, 1, 0), 1);
}

// The table holds size + 1 entries; the rest of the palette is 0 and the pixel data
// follows the table, whatever its size.
TEST(UnpackIndexed, ShortColourTablesAreReadAsStored) {
    for (int entries : {1, 2, 100, 106, 193, 255, 256}) {
        const auto rows = IndexRows(9, 4);
        auto fitted = rows;
        for (auto& row : fitted)
            for (auto& v : row) v = static_cast<uint8_t>(v % entries);
        const auto bmp =
            Unpack(IndexedRecord(9, 4, GreyTable(entries), testsupport::PackedIndexedRows(fitted, 1)), 8, 9, 4);
        ExpectIndexRows(bmp, fitted, 9);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* p = &bmp[static_cast<size_t>(54 + 4 * i)];
            const uint8_t grey = i < entries ? static_cast<uint8_t>(255 - i) : 0;
            ASSERT_EQ(p[0], grey) << entries << " entry " << i;
            ASSERT_EQ(p[1], grey);
            ASSERT_EQ(p[2], grey);
            ASSERT_EQ(p[3], 0);
        }
    }
}

TEST(UnpackIndexed, FullTablePixelDataStartsAt2122) {
    std::vector<uint8_t> record = IndexedRecord(3, 1, GreyTable(256), {});
    ASSERT_EQ(record.size(), 2122u);
    AppendChunk(record, LiteralRun8({7, 8, 9}), 1);
    const auto bmp = Unpack(record, 8, 3, 1);
    EXPECT_EQ(IndexAt(bmp, 0, 0), 7);
    EXPECT_EQ(IndexAt(bmp, 2, 0), 9);
}

TEST(UnpackIndexed, TableLongerThan256KeepsTheFirst256AndSkipsTheRest) {
    std::vector<ColourEntry> table = GreyTable(256);
    for (int i = 0; i < 44; ++i) table.push_back({0, 0x0100, 0x0100, 0x0100});
    const auto bmp = Unpack(IndexedRecord(2, 1, table, testsupport::PackedIndexedRows({{4, 250}}, 1)), 8, 2, 1);
    EXPECT_EQ(bmp[54 + 4 * 255], 0);  // grey 255 - 255
    EXPECT_EQ(bmp[54 + 4 * 4], 251);
    EXPECT_EQ(IndexAt(bmp, 0, 0), 4);
    EXPECT_EQ(IndexAt(bmp, 1, 0), 250);
}

// The chunk-count width: QuickDraw's (two bytes once the row length exceeds 250)
// is read first, the other width when the first does not read every row whole. Rows
// of these lengths are read one way only, so a picture packed with either width
// decodes, also where the width rule of the first version of this program and the
// row length disagree (8 bits 251 to 255 wide, 16 bits 126 and 127, 32 bits of 1
// to 62). chunk_count_width_test.cpp has the cases the data alone cannot settle.
struct CountCase {
    int bits;
    int width;
};

class ChunkCountWidth : public testing::TestWithParam<CountCase> {};

// Rows with runs of 8 equal items, so that even a wide row packs into a chunk that a
// one-byte count could hold, and the wrong count width can be written too.
std::vector<uint8_t> PackRows(int bits, int width, int height, int countBytes, std::vector<uint8_t>& expectBmpRow0) {
    std::vector<uint8_t> packed;
    expectBmpRow0.clear();
    for (int y = 0; y < height; ++y) {
        if (bits == 8) {
            std::vector<uint8_t> row;
            for (int x = 0; x < width; ++x) row.push_back(Pattern(x / 8, y));
            AppendChunk(packed, PackBits8(row), countBytes);
            if (y == 0) expectBmpRow0 = row;
        } else if (bits == 16) {
            std::vector<uint16_t> row;
            for (int x = 0; x < width; ++x) row.push_back(Rgb555(unsigned(x / 8), unsigned(y), unsigned(x / 8 + y)));
            AppendChunk(packed, PackBits16(row), countBytes);
            if (y == 0)
                for (int x = 0; x < width; ++x)
                    for (int c : {(x / 8 + y) & 31, y & 31, (x / 8) & 31}) expectBmpRow0.push_back(static_cast<uint8_t>(c << 3));
        } else {
            std::vector<uint8_t> planes;
            for (int k = 0; k < 3; ++k)
                for (int x = 0; x < width; ++x) planes.push_back(Pattern(x / 8, y, k));
            AppendChunk(packed, PackBits8(planes), countBytes);
            if (y == 0)
                for (int x = 0; x < width; ++x)
                    for (int k = 2; k >= 0; --k) expectBmpRow0.push_back(Pattern(x / 8, y, k));
        }
    }
    return packed;
}

std::vector<uint8_t> TopRow(const std::vector<uint8_t>& bmp, int rowBytes) {
    const size_t start = static_cast<size_t>(picttest::BmpPixelOffset(bmp) +
                                             (picttest::BmpHeight(bmp) - 1) * picttest::BmpStride(bmp));
    return std::vector<uint8_t>(bmp.begin() + static_cast<std::ptrdiff_t>(start),
                                bmp.begin() + static_cast<std::ptrdiff_t>(start) + rowBytes);
}

TEST_P(ChunkCountWidth, DecodesWithEitherCountSize) {
    const CountCase c = GetParam();
    const int height = 3;
    const int rowBytes = c.bits == 8 ? c.width : 3 * c.width;
    for (int countBytes : {1, 2}) {
        std::vector<uint8_t> expect;
        const std::vector<uint8_t> packed = PackRows(c.bits, c.width, height, countBytes, expect);
        const std::vector<uint8_t> record = c.bits == 8 ? IndexedRecord(c.width, height, GreyTable(256), packed)
                                                        : DirectRecord(c.bits, c.width, height, packed);
        const auto bmp = Unpack(record, c.bits, c.width, height);
        EXPECT_EQ(TopRow(bmp, rowBytes), expect) << "count bytes " << countBytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, ChunkCountWidth,
                         testing::Values(CountCase{8, 200}, CountCase{8, 250}, CountCase{8, 251}, CountCase{8, 255},
                                         CountCase{8, 256}, CountCase{16, 100}, CountCase{16, 125},
                                         CountCase{16, 126}, CountCase{16, 127}, CountCase{16, 128},
                                         CountCase{32, 1}, CountCase{32, 62}, CountCase{32, 63},
                                         CountCase{32, 300}, CountCase{24, 1}));

TEST(UnpackRuns, FlagMinus128Repeats129Times) {
    {  // 8 bits
        std::vector<uint8_t> chunk = RepeatRun8(-128, 7);
        const auto lit = LiteralRun8({9});
        chunk.insert(chunk.end(), lit.begin(), lit.end());
        std::vector<uint8_t> packed;
        AppendChunk(packed, chunk, 1);
        const auto bmp = Unpack(IndexedRecord(131, 1, GreyTable(256), packed), 8, 131, 1);
        for (int x = 0; x < 129; ++x) ASSERT_EQ(IndexAt(bmp, x, 0), 7) << x;
        EXPECT_EQ(IndexAt(bmp, 129, 0), 9);
        EXPECT_EQ(IndexAt(bmp, 130, 0), 0);
    }
    {  // 16 bits: one 2-byte item stands for 129
        std::vector<uint8_t> packed;
        AppendChunk(packed, RepeatRun16(-128, 0x7FFF), 2);
        const auto bmp = Unpack(DirectRecord(16, 130, 1, packed), 16, 130, 1);
        for (int x = 0; x < 129; ++x) ASSERT_EQ(BgrAt(bmp, x, 0)[0], 0xF8) << x;
        EXPECT_EQ(BgrAt(bmp, 129, 0)[0], 0);
    }
    {  // 32 bits: one run fills a whole 129-pixel plane
        std::vector<uint8_t> chunk = RepeatRun8(-128, 0x10);
        for (uint8_t v : {uint8_t{0x20}, uint8_t{0x30}}) {
            const auto run = RepeatRun8(-128, v);
            chunk.insert(chunk.end(), run.begin(), run.end());
        }
        std::vector<uint8_t> packed;
        AppendChunk(packed, chunk, 2);
        const auto bmp = Unpack(DirectRecord(32, 129, 1, packed), 32, 129, 1);
        for (int x = 0; x < 129; ++x) {
            ASSERT_EQ(BgrAt(bmp, x, 0)[2], 0x10) << x;
            ASSERT_EQ(BgrAt(bmp, x, 0)[1], 0x20);
            ASSERT_EQ(BgrAt(bmp, x, 0)[0], 0x30);
        }
    }
}

TEST(Unpack16, ComponentsGoToTheHighBits) {
    struct Case {
        uint16_t v;
        uint8_t b, g, r;
    };
    const Case cases[] = {
        {0x7FFF, 0xF8, 0xF8, 0xF8}, {0x8000, 0, 0, 0},         {0x001F, 0xF8, 0, 0},
        {0x03E0, 0, 0xF8, 0},       {0x7C00, 0, 0, 0xF8},      {0xFFFF, 0xF8, 0xF8, 0xF8},
        {Rgb555(1, 2, 3), 3 << 3, 2 << 3, 1 << 3},
    };
    std::vector<uint16_t> row;
    for (const Case& c : cases) row.push_back(c.v);
    const int width = static_cast<int>(row.size());
    const auto bmp = Unpack(DirectRecord(16, width, 1, testsupport::Packed16Rows({row}, 1)), 16, width, 1);
    for (int x = 0; x < width; ++x) {
        const uint8_t* px = BgrAt(bmp, x, 0);
        EXPECT_EQ(px[0], cases[x].b) << std::hex << cases[x].v;
        EXPECT_EQ(px[1], cases[x].g) << std::hex << cases[x].v;
        EXPECT_EQ(px[2], cases[x].r) << std::hex << cases[x].v;
    }
}

TEST(Unpack16, WholePictureFromTheWriterDecodesExactly) {
    const int width = 150, height = 7;  // two-byte counts
    std::vector<std::vector<uint16_t>> rows(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[static_cast<size_t>(y)].push_back(
                static_cast<uint16_t>(x < 40 ? Rgb555(31, 0, unsigned(y)) : (x * 977 + y * 131) & 0xFFFF));
    const auto bmp = Unpack(DirectRecord(16, width, height, testsupport::Packed16Rows(rows, 2)), 16, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint16_t v = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
            const uint8_t* px = BgrAt(bmp, x, y);
            ASSERT_EQ(px[0], (v & 31) << 3);
            ASSERT_EQ(px[1], ((v >> 5) & 31) << 3);
            ASSERT_EQ(px[2], ((v >> 10) & 31) << 3);
        }
    }
    ExpectPaddingCleared(bmp, 3 * width);
}

std::vector<std::vector<uint8_t>> PlaneRows(int width, int height, int planes) {
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int k = 0; k < planes; ++k)
            for (int x = 0; x < width; ++x) rows[static_cast<size_t>(y)].push_back(Pattern(x, y, k + 1));
    return rows;
}

TEST(Unpack32, ThreePlanesOneChunkPerRow) {
    const int width = 7, height = 4;
    const auto rows = PlaneRows(width, height, 3);
    const auto bmp = Unpack(DirectRecord(32, width, height, testsupport::PackedPlaneRows(rows)), 32, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* px = BgrAt(bmp, x, y);
            ASSERT_EQ(px[2], Pattern(x, y, 1));  // red
            ASSERT_EQ(px[1], Pattern(x, y, 2));  // green
            ASSERT_EQ(px[0], Pattern(x, y, 3));  // blue
        }
    ExpectPaddingCleared(bmp, 3 * width);
}

TEST(Unpack32, PlanesSplitOverSeveralChunks) {
    const int width = 6, height = 2;
    std::vector<uint8_t> packed;
    for (int y = 0; y < height; ++y)
        for (int k = 0; k < 3; ++k) {
            std::vector<uint8_t> plane;
            for (int x = 0; x < width; ++x) plane.push_back(Pattern(x, y, k));
            // A plane in two chunks of 4 and 2 bytes.
            AppendChunk(packed, PackBits8({plane.begin(), plane.begin() + 4}), 2);
            AppendChunk(packed, PackBits8({plane.begin() + 4, plane.end()}), 2);
        }
    const auto bmp = Unpack(DirectRecord(32, width, height, packed), 32, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(BgrAt(bmp, x, y)[2 - k], Pattern(x, y, k)) << x << y << k;
}

TEST(Unpack24, StoredInPlanesLike32) {
    const int width = 4, height = 3;
    const auto rows = PlaneRows(width, height, 3);
    const auto bmp = Unpack(DirectRecord(24, width, height, testsupport::PackedPlaneRows(rows)), 24, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(BgrAt(bmp, x, y)[2], Pattern(x, y, 1));
            ASSERT_EQ(BgrAt(bmp, x, y)[0], Pattern(x, y, 3));
        }
}

TEST(UnpackExtraItems, PaddingByteIsDroppedAndNextRowStartsAfterChunk) {
    const std::vector<std::vector<uint8_t>> rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    const auto bmp = Unpack(IndexedRecord(5, 2, GreyTable(256), testsupport::PackedIndexedRows(rows, 1)), 8, 5, 2);
    ExpectIndexRows(bmp, rows, 5);
    ExpectPaddingCleared(bmp, 5);  // the sixth byte is not stored in the padding

    // 16 bits: an extra item is dropped the same way.
    const auto bmp16 = Unpack(DirectRecord(16, 2, 2, testsupport::Packed16Rows({{0x7C00, 0x7C00, 0x001F},
                                                                                 {0x001F, 0x03E0, 0x7FFF}},
                                                                                1)),
                              16, 2, 2);
    EXPECT_EQ(BgrAt(bmp16, 1, 0)[2], 0xF8);
    EXPECT_EQ(BgrAt(bmp16, 0, 1)[0], 0xF8);
    EXPECT_EQ(BgrAt(bmp16, 1, 1)[1], 0xF8);
    ExpectPaddingCleared(bmp16, 6);

    // 32 bits: a row complete before its chunk ends drops the rest of the chunk.
    std::vector<uint8_t> packed;
    AppendChunk(packed, PackBits8({1, 2, 3, 4, 5, 6, 99, 98}), 2);
    AppendChunk(packed, PackBits8({11, 12, 13, 14, 15, 16}), 2);
    const auto bmp32 = Unpack(DirectRecord(32, 2, 2, packed), 32, 2, 2);
    EXPECT_EQ(BgrAt(bmp32, 1, 0)[0], 6);
    EXPECT_EQ(BgrAt(bmp32, 0, 1)[2], 11);
    EXPECT_EQ(BgrAt(bmp32, 1, 1)[0], 16);
}

TEST(UnpackShortData, RowsTheDataDoesNotReachStayCleared) {
    const int width = 6, height = 20;
    const auto rows = IndexRows(width, height);
    const std::vector<std::vector<uint8_t>> firstTen(rows.begin(), rows.begin() + 10);
    const auto bmp =
        Unpack(IndexedRecord(width, height, GreyTable(256), testsupport::PackedIndexedRows(firstTen, 1)), 8, width,
               height);
    ExpectIndexRows(bmp, firstTen, width);
    for (int y = 10; y < height; ++y)
        for (int x = 0; x < width; ++x) ASSERT_EQ(IndexAt(bmp, x, y), 0);

    const auto planes = PlaneRows(width, height, 3);
    const std::vector<std::vector<uint8_t>> firstTenPlanes(planes.begin(), planes.begin() + 10);
    const auto bmp32 =
        Unpack(DirectRecord(32, width, height, testsupport::PackedPlaneRows(firstTenPlanes)), 32, width, height);
    for (int y = 10; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(BgrAt(bmp32, x, y)[c], 0);
    EXPECT_EQ(BgrAt(bmp32, 5, 9)[0], Pattern(5, 9, 3));
}

TEST(UnpackShortData, FewerItemsThanTheWidthKeepZeroInTheRest) {
    const auto bmp = Unpack(IndexedRecord(6, 1, GreyTable(256), testsupport::PackedIndexedRows({{5, 6}}, 1)), 8, 6, 1);
    EXPECT_EQ(IndexAt(bmp, 1, 0), 6);
    for (int x = 2; x < 6; ++x) EXPECT_EQ(IndexAt(bmp, x, 0), 0);
}

// Cut the data at every length: nothing is read past the end (the record lies in a
// block of exactly that length), and what came before the cut is kept.
TEST(UnpackShortData, EveryCutKeepsWhatWasDecoded) {
    struct Picture {
        int bits;
        std::vector<uint8_t> record;
    };
    const int width = 9, height = 5;
    std::vector<std::vector<uint16_t>> rows16(height, std::vector<uint16_t>(width, 0x7FFF));
    const Picture pictures[] = {
        {8, IndexedRecord(width, height, GreyTable(40),
                          testsupport::PackedIndexedRows(IndexRows(width, height), 1))},
        {16, DirectRecord(16, width, height, testsupport::Packed16Rows(rows16, 1))},
        {32, DirectRecord(32, width, height, testsupport::PackedPlaneRows(PlaneRows(width, height, 3)))},
    };
    for (const Picture& p : pictures) {
        const auto full = Unpack(p.record, p.bits, width, height);
        for (size_t cut = 0; cut < p.record.size(); ++cut) {
            const auto part = Unpack(p.record, p.bits, width, height, cut);
            ASSERT_EQ(part.size(), full.size());
            // Each pixel byte is either what the full data gives or still cleared.
            const size_t start = static_cast<size_t>(picttest::BmpPixelOffset(full));
            for (size_t i = start; i < full.size(); ++i)
                ASSERT_TRUE(part[i] == full[i] || part[i] == 0) << p.bits << " cut " << cut << " at " << i;
        }
    }
}

TEST(UnpackDamaged, RunLongerThanItsChunkIsCutAtTheChunkEnd) {
    // Row 0: count 2, but the literal run claims 4 items; only the one the chunk holds
    // is kept and row 1 starts where the count says.
    std::vector<uint8_t> packed = {2, 3, 40};
    AppendChunk(packed, LiteralRun8({50, 51, 52}), 1);
    const auto bmp = Unpack(IndexedRecord(3, 2, GreyTable(256), packed), 8, 3, 2);
    EXPECT_EQ(IndexAt(bmp, 0, 0), 40);
    EXPECT_EQ(IndexAt(bmp, 1, 0), 0);
    EXPECT_EQ(IndexAt(bmp, 0, 1), 50);
    EXPECT_EQ(IndexAt(bmp, 2, 1), 52);
}

TEST(UnpackDamaged, CountPastTheEndKeepsTheRowsBefore) {
    std::vector<uint8_t> packed;
    AppendChunk(packed, LiteralRun8({1, 2}), 1);
    packed.push_back(200);  // a count of 200 with only 2 bytes behind it
    packed.push_back(1);
    packed.push_back(9);
    const auto bmp = Unpack(IndexedRecord(2, 3, GreyTable(256), packed), 8, 2, 3);
    EXPECT_EQ(IndexAt(bmp, 1, 0), 2);
    EXPECT_EQ(IndexAt(bmp, 0, 1), 9);  // what the cut chunk did carry
    EXPECT_EQ(IndexAt(bmp, 0, 2), 0);
}

TEST(UnpackDamaged, UnknownDepthGivesHeadersAndClearedRows) {
    const auto bmp = Unpack(DirectRecord(32, 4, 2, testsupport::PackedPlaneRows(PlaneRows(4, 2, 3))), 1, 4, 2);
    EXPECT_EQ(LoadLE16(&bmp[28]), 24u);
    for (size_t i = 54; i < bmp.size(); ++i) ASSERT_EQ(bmp[i], 0);
}

// An image whose rows are too short for the depth's pixels (one byte a pixel for
// 32-bit data) gets cleared rows and nothing else.
TEST(UnpackDamaged, StrideTooSmallForTheWidthWritesNoRows) {
    CImage image;
    ASSERT_TRUE(image.Reset(PixelFormat::kIndexed8, 4, 2));
    std::memset(image.Pixels(), kFill, static_cast<size_t>(image.PixelBytes()));
    const auto record = DirectRecord(32, 4, 2, testsupport::PackedPlaneRows(PlaneRows(4, 2, 3)));
    EXPECT_EQ(DecodeFirstVersion(record.data(), static_cast<int32_t>(record.size()), 32, image), 0);
    for (int32_t i = 0; i < image.PixelBytes(); ++i) ASSERT_EQ(image.Pixels()[i], 0);
}

}  // namespace
