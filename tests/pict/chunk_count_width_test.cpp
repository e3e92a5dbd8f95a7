// Chunk counts of 8- and 16-bit rows just below the width switch, where writers
// disagree about one- or two-byte counts: pictures from ImageMagick and netpbm at
// the widths around their switches decode to their source pixels, and pictures
// laid out by each known rule (the width rule, rows over 200 bytes, netpbm's, and
// QuickDraw's row length over 250) decode exactly. Records are unpacked from blocks
// of exactly their length, so the look at the rows both ways cannot read past the
// data unnoticed in the sanitizer build.
#include <string>
#include <vector>

#include <cstring>

#include <gtest/gtest.h>

#include "bmp/bmp_file.h"
#include "base/byte_reader.h"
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

using testsupport::AppendChunk;
using testsupport::ChunkCountBytes;
using testsupport::ColourEntry;
using testsupport::DirectBitsRectSpec;
using testsupport::PackBits16;
using testsupport::PackBits8;
using testsupport::PackBitsRectSpec;
using testsupport::PictWriter;

// ---- Pictures from other software ------------------------------------------------

struct ForeignWidthCase {
    const char* writer;
    int width;
};

const char* const kWriters[] = {"ImageMagick", "ppmtopict"};
const int kForeignWidths[] = {200, 201, 202, 250, 251, 255, 256};

std::vector<ForeignWidthCase> ForeignWidthCases() {
    std::vector<ForeignWidthCase> cases;
    for (const char* writer : kWriters)
        for (int width : kForeignWidths) cases.push_back({writer, width});
    return cases;
}

// Writes {d}/x.pict and {d}/x.ppm from the same quantised image. ImageMagick keeps
// 16-bit colours in the table, so its source pixels come from a 16-bit PPM (high
// bytes); netpbm's come from the 8-bit PPM it packed.
std::string ForeignCommand(const ForeignWidthCase& c) {
    const std::string size = std::to_string(c.width) + "x12!";
    if (std::string(c.writer) == "ImageMagick")
        return "convert rose: -resize '" + size + "' -colors 200 -type Palette -write {d}/x.pict -depth 16 {d}/x.ppm";
    return "convert rose: -resize '" + size + "' {d}/src.ppm && pnmquant 200 {d}/src.ppm > {d}/x.ppm 2>/dev/null && " +
           "ppmtopict {d}/x.ppm > {d}/x.pict 2>/dev/null";
}

// What each writer was measured to do: ImageMagick writes two-byte counts once a row
// exceeds 200 bytes, ppmtopict from width 202.
int MeasuredWriterCountBytes(const ForeignWidthCase& c) {
    const int firstTwoByteWidth = std::string(c.writer) == "ImageMagick" ? 201 : 202;
    return c.width >= firstTwoByteWidth ? 2 : 1;
}

// The count size with which the rows of the file's PackBitsRect, read one chunk per
// row, end exactly at OpEndPic (after an optional pad byte); 0 when neither does.
// Shows that a case really carries the count size it is meant to test.
int CountBytesOfFile(const std::vector<uint8_t>& file, int32_t offset, int32_t height) {
    ByteReader record(file.data() + offset, file.size() - static_cast<size_t>(offset));
    const size_t pixelStart = 56 + 8 * (size_t{record.PeekU16(54)} + 1) + 18;
    for (int countBytes : {1, 2}) {
        ByteReader rows = record;
        rows.SeekTo(pixelStart);
        for (int32_t r = 0; r < height; ++r) rows.Skip(countBytes == 2 ? rows.U16() : rows.U8());
        if (rows.Overrun()) continue;
        if (rows.Offset() % 2 == 1 && rows.PeekU8() == 0) rows.Skip(1);
        if (rows.Remaining() == 2 && rows.PeekU16() == 0x00FF) return countBytes;
    }
    return 0;
}

class ForeignWriterWidths : public testing::TestWithParam<ForeignWidthCase> {};

TEST_P(ForeignWriterWidths, DecodeToTheirSourcePixels) {
    const ForeignWidthCase& c = GetParam();
    const bool netpbm = std::string(c.writer) == "ppmtopict";
    for (const char* program : netpbm ? std::vector<const char*>{"convert", "pnmquant", "ppmtopict"}
                                      : std::vector<const char*>{"convert"})
        if (!testsupport::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";

    testsupport::TempDir dir;
    const std::string command = ForeignCommand(c);
    ASSERT_EQ(testsupport::RunCommand(picttest::ExpandDir(command, dir.path())), 0) << command;

    const picttest::DecodedPicture d = picttest::ScanAndDecodeFile(dir.File("x.pict"));
    ASSERT_EQ(d.scan, kScanOk);
    ASSERT_EQ(d.bits, 8);
    ASSERT_EQ(d.width, c.width);
    EXPECT_EQ(CountBytesOfFile(testsupport::ReadFileBytes(dir.File("x.pict")), d.offset, d.height),
              MeasuredWriterCountBytes(c))
        << "the writer no longer switches where it was measured to";

    picttest::Rgb source;
    ASSERT_TRUE(picttest::ReadPpm(dir.File("x.ppm"), source));
    picttest::ExpectSamePixels(picttest::BmpToRgb(d.bmp), source);
}

INSTANTIATE_TEST_SUITE_P(Widths, ForeignWriterWidths, testing::ValuesIn(ForeignWidthCases()),
                         [](const testing::TestParamInfo<ForeignWidthCase>& info) {
                             return std::string(info.param.writer) + "Width" + std::to_string(info.param.width);
                         });

// ---- Pictures laid out by each known rule -----------------------------------------

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& record, int bits, int width, int height) {
    CImage image;
    EXPECT_TRUE(image.Reset(bits == 8 ? PixelFormat::kIndexed8 : PixelFormat::kBgr24, width, height));
    std::memset(image.Pixels(), 0xCD, static_cast<size_t>(image.PixelBytes()));
    std::vector<uint8_t> exact(record);
    exact.shrink_to_fit();
    DecodeFirstVersion(exact.data(), static_cast<int32_t>(exact.size()), bits, image);
    return BmpFileBytes(image);
}

// Rows mixing runs and noise. With noisyFirstRow, row 0 is all noise, so that its
// chunk is as long as a row can pack (257 bytes at width 255: a two-byte count whose
// high byte is 1); otherwise it starts with a run, to fit a one-byte count.
uint16_t Item(int x, int y, bool noisyFirstRow = false) {
    if (y == 0 ? !noisyFirstRow && x < 8 : (x / 16 + y) % 3 == 0) return static_cast<uint16_t>(y * 5 + x / 16);
    return static_cast<uint16_t>((x * 151 + y * 73 + (x * x) % 29) * 2654435761u >> 7);
}

enum class Rule {
    kWidth,        // 8 bits: two bytes from width 256; 16 bits: from width 128
    kRowOver200,   // two bytes once the row exceeds 200 bytes
    kPpmtopict,    // 8 bits: two bytes from width 202
    kQuickDraw,    // two bytes once the row length (rounded to even) exceeds 250; rows padded to it
};

struct RuleCase {
    int bits;
    int width;
    Rule rule;
};

int EvenRowBytes(const RuleCase& c) { return (c.width * c.bits / 8 + 1) / 2 * 2; }

int CountBytesByRule(const RuleCase& c) {
    switch (c.rule) {
    case Rule::kWidth:
        return ChunkCountBytes(c.bits, c.width);
    case Rule::kRowOver200:
        return c.width * c.bits / 8 > 200 ? 2 : 1;
    case Rule::kPpmtopict:
        return c.width >= 202 ? 2 : 1;
    case Rule::kQuickDraw:
        return EvenRowBytes(c) > 250 ? 2 : 1;
    }
    return 0;
}

std::vector<RuleCase> RuleCases() {
    std::vector<RuleCase> cases;
    for (int width : {200, 201, 202, 250, 251, 255, 256})
        for (Rule rule : {Rule::kWidth, Rule::kRowOver200, Rule::kPpmtopict, Rule::kQuickDraw})
            cases.push_back({8, width, rule});
    for (int width : {100, 101, 125, 126, 127, 128})
        for (Rule rule : {Rule::kWidth, Rule::kRowOver200, Rule::kQuickDraw}) cases.push_back({16, width, rule});
    return cases;
}

std::string RuleName(Rule rule) {
    switch (rule) {
    case Rule::kWidth:
        return "WidthRule";
    case Rule::kRowOver200:
        return "RowOver200";
    case Rule::kPpmtopict:
        return "Ppmtopict";
    case Rule::kQuickDraw:
        return "QuickDraw";
    }
    return "";
}

std::vector<ColourEntry> GreyTable() {
    std::vector<ColourEntry> t;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint16_t>((255 - i) * 0x101);
        t.push_back({static_cast<uint16_t>(i), v, v, v});
    }
    return t;
}

class WriterRules : public testing::TestWithParam<RuleCase> {};

TEST_P(WriterRules, DecodeExactly) {
    const RuleCase c = GetParam();
    const int height = 6;
    const int countBytes = CountBytesByRule(c);
    // QuickDraw packs whole rows of its row length, padding included.
    const int items = c.rule == Rule::kQuickDraw ? EvenRowBytes(c) * 8 / c.bits : c.width;
    const bool noisy = countBytes == 2;
    const auto bounds = testsupport::PictRect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(c.width)};

    PictWriter w;
    const size_t at = w.Offset();
    std::vector<uint8_t> packed;
    if (c.bits == 8) {
        for (int y = 0; y < height; ++y) {
            std::vector<uint8_t> row;
            for (int x = 0; x < items; ++x) row.push_back(static_cast<uint8_t>(Item(x, y, noisy)));
            AppendChunk(packed, PackBits8(row), countBytes);
        }
        PackBitsRectSpec pm;
        pm.bounds = bounds;
        pm.colours = GreyTable();
        pm.packedData = packed;
        w.PackBitsRect(pm);
    } else {
        for (int y = 0; y < height; ++y) {
            std::vector<uint16_t> row;
            for (int x = 0; x < items; ++x) row.push_back(Item(x, y, noisy) & 0x7FFF);
            AppendChunk(packed, PackBits16(row), countBytes);
        }
        DirectBitsRectSpec pm;
        pm.bounds = bounds;
        pm.pixelSize = 16;
        pm.packedData = packed;
        w.DirectBitsRect(pm);
    }
    const std::vector<uint8_t> record(w.Bytes().begin() + static_cast<std::ptrdiff_t>(at), w.Bytes().end());
    const std::vector<uint8_t> bmp = Unpack(record, c.bits, c.width, height);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < c.width; ++x) {
            if (c.bits == 8) {
                ASSERT_EQ(picttest::IndexAt(bmp, x, y), static_cast<uint8_t>(Item(x, y, noisy))) << x << "," << y;
            } else {
                const uint16_t v = Item(x, y, noisy);
                const uint8_t* px = picttest::BgrAt(bmp, x, y);
                ASSERT_EQ(px[0], (v & 0x1F) << 3) << x << "," << y;
                ASSERT_EQ(px[1], ((v >> 5) & 0x1F) << 3) << x << "," << y;
                ASSERT_EQ(px[2], ((v >> 10) & 0x1F) << 3) << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Rules, WriterRules, testing::ValuesIn(RuleCases()),
                         [](const testing::TestParamInfo<RuleCase>& info) {
                             return "Bits" + std::to_string(info.param.bits) + "Width" +
                                    std::to_string(info.param.width) + RuleName(info.param.rule);
                         });

// ---- Readings the data cannot settle --------------------------------------------

std::vector<uint8_t> IndexedRecord(int width, int height, uint16_t rowBytes, const std::vector<uint8_t>& packed) {
    PictWriter w;
    const size_t at = w.Offset();
    PackBitsRectSpec pm;
    pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    pm.rowBytes = rowBytes;
    pm.colours = GreyTable();
    pm.packedData = packed;
    w.PackBitsRect(pm);
    return std::vector<uint8_t>(w.Bytes().begin() + static_cast<std::ptrdiff_t>(at), w.Bytes().end());
}

// Rows of 201 pixels, each the chunk 04 | 80 00 | B9 01 (129 of index 0, 72 of index
// 1). Read with two-byte counts (the row length rule's, at 691), the first count is
// 0x0480 and its 1152 bytes are whole runs giving 691 items, which the row length
// field says too; but the second row does not read whole that way. Only the one-byte
// reading reads every row whole, and it is taken.
TEST(DisputedCountSize, BothReadingsWholeKeepsTheWidthRule) {
    const int width = 201;
    const int height = 240;  // the two-byte reading's first chunk lies inside the data
    std::vector<uint8_t> packed;
    for (int y = 0; y < height; ++y) packed.insert(packed.end(), {0x04, 0x80, 0x00, 0xB9, 0x01});
    const std::vector<uint8_t> bmp = Unpack(IndexedRecord(width, height, 691, packed), 8, width, height);
    for (int y : {0, 1, 120, height - 1})
        for (int x = 0; x < width; ++x) ASSERT_EQ(picttest::IndexAt(bmp, x, y), x < 129 ? 0 : 1) << x << "," << y;
}

// One row of the same bytes, the rest of the data after it: now both readings read
// every row (the one) whole, and the row length rule's two-byte reading is kept. Its
// chunk from the third byte is 00 B9 | 01 04 80 | 00 B9 | ...: the items B9 04 80 over
// and over.
TEST(DisputedCountSize, EveryRowWholeBothWaysKeepsTheRowLengthRule) {
    const int width = 201;
    std::vector<uint8_t> packed;
    for (int i = 0; i < 240; ++i) packed.insert(packed.end(), {0x04, 0x80, 0x00, 0xB9, 0x01});
    const std::vector<uint8_t> bmp = Unpack(IndexedRecord(width, 1, 691, packed), 8, width, 1);
    const uint8_t items[] = {0xB9, 0x04, 0x80};
    for (int x = 0; x < width; ++x) ASSERT_EQ(picttest::IndexAt(bmp, x, 0), items[x % 3]) << x;
}

// A first row that neither reading makes whole (its last run is cut short) leaves the
// row length rule's reading (one byte at 210): the later one-byte rows decode as
// before.
TEST(DisputedCountSize, NeitherReadingWholeKeepsTheWidthRule) {
    const int width = 210;
    const int height = 4;
    std::vector<uint8_t> packed = {0x03, 0x80, 0x07, 0x05};  // a literal run of 6 with no items
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 1; y < height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < width; ++x) row.push_back(static_cast<uint8_t>(Item(x, y)));
        AppendChunk(packed, PackBits8(row), 1);
        rows.push_back(row);
    }
    const std::vector<uint8_t> bmp = Unpack(IndexedRecord(width, height, 0, packed), 8, width, height);
    for (int x = 0; x < width; ++x) ASSERT_EQ(picttest::IndexAt(bmp, x, 0), x < 129 ? 7 : 0) << x;
    for (int y = 1; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(picttest::IndexAt(bmp, x, y), rows[static_cast<size_t>(y - 1)][static_cast<size_t>(x)])
                << x << "," << y;
}

// Two-byte counts whose first chunk runs past the data: the one-byte reading (the row
// length rule's at 230) stays, and nothing past the record is read.
TEST(DisputedCountSize, FirstChunkPastTheDataKeepsTheWidthRule) {
    const int width = 230;
    std::vector<uint8_t> packed = {0x00, 0xF0, 0x80, 0x09};  // a two-byte count of 240, 2 bytes there
    const std::vector<uint8_t> bmp = Unpack(IndexedRecord(width, 2, 0, packed), 8, width, 2);
    // One-byte reading: an empty chunk, then a chunk of 240 holding 80 09 (129 of index 9).
    for (int x = 0; x < width; ++x) ASSERT_EQ(picttest::IndexAt(bmp, x, 0), 0) << x;
    for (int x = 0; x < width; ++x) ASSERT_EQ(picttest::IndexAt(bmp, x, 1), x < 129 ? 9 : 0) << x;
}

}  // namespace
