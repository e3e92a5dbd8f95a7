// The decode dispatch: layouts and lengths, the buffer reuse rule, band counts, and
// the compressed branch's headers and cleared rows.
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "base/bmp_image.h"
#include "pict/decode_pict.h"
#include "pict/pict_scan_steps.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/pict_writer.h"

namespace {

using testsupport::DirectBitsRectSpec;
using testsupport::PackBitsRectSpec;
using testsupport::PictWriter;

constexpr uint8_t kFill = 0xCD;

std::vector<uint8_t> PixelMap(int bits, int width, int height) {
    PictWriter w;
    const size_t at = w.Offset();
    if (bits == 8) {
        PackBitsRectSpec pm;
        pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        pm.colours.resize(256);
        std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(width, 3));
        pm.packedData = testsupport::PackedIndexedRows(rows, testsupport::ChunkCountBytes(8, width));
        w.PackBitsRect(pm);
    } else {
        DirectBitsRectSpec pm;
        pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        pm.pixelSize = static_cast<uint16_t>(bits);
        if (bits == 16) {
            std::vector<std::vector<uint16_t>> rows(static_cast<size_t>(height), std::vector<uint16_t>(width, 0x7FFF));
            pm.packedData = testsupport::Packed16Rows(rows, testsupport::ChunkCountBytes(16, width));
        } else {
            std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(3 * width, 0x40));
            pm.packedData = testsupport::PackedPlaneRows(rows);
        }
        w.DirectBitsRect(pm);
    }
    w.End();
    return std::vector<uint8_t>(w.Bytes().begin() + static_cast<std::ptrdiff_t>(at), w.Bytes().end());
}

// Compressed-picture records as the walk reads them: each record's length field
// counts the 154 fixed bytes after it plus the data, and 526 bytes lie between records.
std::vector<uint8_t> CompressedRecords(const std::vector<int>& dataSizes) {
    PictWriter w;
    const size_t at = w.Offset();
    for (size_t i = 0; i < dataSizes.size(); ++i) {
        const auto dataSize = static_cast<uint32_t>(dataSizes[i]);
        const size_t start = w.Offset();
        w.U16(0x8200).U32(154 + dataSize);
        while (w.Offset() < start + 118) w.U8(0);
        w.U32(dataSize);
        while (w.Offset() < start + 160) w.U8(0);
        for (uint32_t k = 0; k < dataSize; ++k) w.U8(0xAB);
        if (i + 1 < dataSizes.size()) w.Raw(std::vector<uint8_t>(526, 0));
    }
    w.End();
    return std::vector<uint8_t>(w.Bytes().begin() + static_cast<std::ptrdiff_t>(at), w.Bytes().end());
}

struct Decoded {
    uint8_t* image = nullptr;
    int32_t capacity = 0;
    int32_t length = -1;
    int32_t bands = -1;
    ~Decoded() { FreeBuffer(image, capacity); }
};

// The scan of a picture whose first record is at 0: a pixel map when it is one of
// the two pixel-map opcodes, compressed otherwise.
PictScan ScanOf(const std::vector<uint8_t>& picture, int bits, int width, int height) {
    PictScan scan;
    const bool pixelMap = picture.size() >= 2 && picture[0] == 0x00 && (picture[1] == 0x98 || picture[1] == 0x9A);
    scan.kind = pixelMap ? PictKind::kPixelMap : PictKind::kCompressed;
    scan.bits = bits;
    scan.width = width;
    scan.height = height;
    scan.offset = 0;
    scan.length = static_cast<int32_t>(picture.size());
    return scan;
}

void Decode(const std::vector<uint8_t>& picture, int bits, int width, int height, Decoded& d) {
    const PictDecode decoded = DecodePict(picture.data(), ScanOf(picture, bits, width, height), d.image, d.capacity);
    d.length = decoded.imageLength;
    d.bands = decoded.bandCount;
}

TEST(DecodePict, LayoutLengths) {
    struct Case {
        int bits, width, height;
        int32_t length;
        uint16_t bmpBits;
    };
    const Case cases[] = {
        {8, 5, 3, 1078 + 24, 8},  {16, 5, 3, 54 + 48, 24}, {32, 5, 3, 54 + 48, 24},
        {24, 5, 3, 54 + 48, 24},  {8, 4, 1, 1078 + 4, 8},  {32, 4, 2, 54 + 24, 24},
    };
    for (const Case& c : cases) {
        Decoded d;
        Decode(PixelMap(c.bits, c.width, c.height), c.bits, c.width, c.height, d);
        EXPECT_EQ(d.length, c.length) << c.bits << " " << c.width;
        EXPECT_EQ(d.capacity, c.length);
        EXPECT_EQ(d.bands, 0);
        ASSERT_NE(d.image, nullptr);
        EXPECT_EQ(LoadLE32(d.image + 2), static_cast<uint32_t>(c.length));
        EXPECT_EQ(LoadLE16(d.image + 28), c.bmpBits);
    }
}

TEST(DecodePict, CompressedPicture640x480) {
    Decoded d;
    d.capacity = 54 + 1920 * 480;
    d.image = new uint8_t[static_cast<size_t>(d.capacity)];
    std::fill(d.image, d.image + d.capacity, kFill);
    Decode(CompressedRecords({100}), 24, 640, 480, d);
    EXPECT_EQ(d.length, 54 + 1920 * 480);
    EXPECT_EQ(d.bands, 1);
    EXPECT_EQ(d.image[0], 'B');
    EXPECT_EQ(LoadLE32(d.image + 2), static_cast<uint32_t>(d.length));
    EXPECT_EQ(LoadLE32(d.image + 10), 54u);
    EXPECT_EQ(LoadLE32(d.image + 18), 640u);
    EXPECT_EQ(LoadLE32(d.image + 22), 480u);
    EXPECT_EQ(LoadLE16(d.image + 28), 24u);
    // No byte keeps what the reused block held: rows are cleared until bands fill them.
    for (int32_t i = 0; i < d.length; ++i)
        if (d.image[i] == kFill) FAIL() << "undefined byte at " << i;
}

TEST(DecodePict, BandCountIsTheNumberOfRecordsWalked) {
    for (const std::vector<int>& sizes : {std::vector<int>{10}, {10, 2000}, {1, 1, 1}}) {
        Decoded d;
        Decode(CompressedRecords(sizes), 24, 16, 16, d);
        EXPECT_EQ(d.bands, static_cast<int32_t>(sizes.size()));
    }
    // A picture length of 2 or less walks no record.
    Decoded d;
    const std::vector<uint8_t> opcodeOnly = {0x82, 0x00};
    Decode(opcodeOnly, 24, 16, 16, d);
    EXPECT_EQ(d.bands, 0);
    EXPECT_EQ(d.length, 54 + 48 * 16);
}

TEST(DecodePict, CompressedPictureAlwaysGetsThe24BitLayout) {
    Decoded d;
    Decode(CompressedRecords({10}), 8, 5, 3, d);
    EXPECT_EQ(d.length, 102);
    EXPECT_EQ(LoadLE16(d.image + 28), 24u);
}

TEST(DecodePict, BufferReuseRule) {
    const std::vector<uint8_t> big = PixelMap(32, 40, 30);
    const std::vector<uint8_t> small = PixelMap(8, 5, 3);
    Decoded d;
    Decode(big, 32, 40, 30, d);
    const int32_t bigLength = 54 + 120 * 30;
    ASSERT_EQ(d.capacity, bigLength);
    uint8_t* const block = d.image;

    // A smaller picture keeps the block and its capacity; only the length changes.
    Decode(small, 8, 5, 3, d);
    EXPECT_EQ(d.image, block);
    EXPECT_EQ(d.capacity, bigLength);
    EXPECT_EQ(d.length, 1102);

    // A larger one than the capacity gets a block of exactly its size.
    const std::vector<uint8_t> bigger = PixelMap(32, 50, 40);
    Decode(bigger, 32, 50, 40, d);
    EXPECT_EQ(d.capacity, 54 + 152 * 40);
    EXPECT_EQ(d.length, d.capacity);
}

TEST(DecodePict, RefusedSizesAllocateNothing) {
    struct Case {
        int bits, width, height;
    };
    for (const Case& c : {Case{8, 0, 3}, Case{32, 5, 0}, Case{16, -1, 3}, Case{24, 65535, 65535}}) {
        Decoded d;
        Decode(PixelMap(8, 2, 2), c.bits, c.width, c.height, d);
        EXPECT_EQ(d.image, nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(d.capacity, 0);
        EXPECT_EQ(d.length, 0);
        EXPECT_EQ(d.bands, 0);
    }
}

// A picture drawn in strips whose data ends early: the rows of the strips that are
// whole are reached, a strip cut short and those after it are not.
TEST(DecodePict, StripsCutShortReachTheRowsOfTheWholeOnes) {
    testsupport::PictPrefix prefix;
    prefix.frame = {0, 0, 6, 8};
    PictWriter w(prefix);
    w.Clip(0, 0, 6, 8);
    std::vector<size_t> stripAt;
    for (int16_t top = 0; top < 6; top += 2) {
        testsupport::BitmapRecordSpec strip;
        strip.opcode = 0x0090;
        strip.pixMap = false;
        strip.bounds = {top, 0, static_cast<int16_t>(top + 2), 8};
        strip.pixelSize = 1;
        strip.data = {0xAA, 0x00, 0x55, 0x00};
        stripAt.push_back(w.Offset());
        w.Bitmap(strip);
    }
    w.End();
    struct Case {
        size_t keep;  // bytes of the file kept
        int32_t rows;
    } const cases[] = {
        {w.Size(), 6},                 // whole
        {stripAt[2] + 30, 4},          // inside the third strip's rows
        {stripAt[2], 4},               // just before the third strip
        {stripAt[1] + 10, 2},          // inside the second strip's rectangles
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes(w.Bytes().begin(), w.Bytes().begin() + static_cast<std::ptrdiff_t>(c.keep));
        PictScan scan;
        ASSERT_EQ(ScanPict(bytes.data(), static_cast<int32_t>(bytes.size()), scan), kScanOk) << c.keep;
        EXPECT_EQ(scan.width, 8);
        EXPECT_EQ(scan.height, 6);
        uint8_t* image = nullptr;
        int32_t capacity = 0;
        const PictDecode decoded = DecodePict(bytes.data(), scan, image, capacity);
        EXPECT_GT(decoded.imageLength, 0) << c.keep;
        EXPECT_EQ(decoded.rowsExpected, 6) << c.keep;
        EXPECT_EQ(decoded.rowsReached, c.rows) << c.keep;
        FreeBuffer(image, capacity);
    }
}

// One all-black 8 x 8 BitMap whose bounds are the frame: drawn with other source or
// destination rectangles it is composed (on white, the rest of the frame white), not
// given back whole. Which pixels are black is worked out from the rectangles.
TEST(DecodePict, AWholeSizeImageDrawnInPartOrElsewhereIsComposed) {
    struct Case {
        const char* name;
        testsupport::PictRect src, dst;  // {top, left, bottom, right}
        int blackTop, blackLeft;         // black: rows and columns from these to 8
        int blackBottom, blackRight;
    } const cases[] = {
        {"whole over the frame", {0, 0, 8, 8}, {0, 0, 8, 8}, 0, 0, 8, 8},
        {"its top-left quarter in place", {0, 0, 4, 4}, {0, 0, 4, 4}, 0, 0, 4, 4},
        {"moved down and right, clipped", {0, 0, 8, 8}, {4, 2, 12, 10}, 4, 2, 8, 8},
    };
    for (const Case& c : cases) {
        testsupport::PictPrefix prefix;
        prefix.frame = {0, 0, 8, 8};
        PictWriter w(prefix);
        w.Clip(0, 0, 8, 8);
        testsupport::BitmapRecordSpec b;
        b.opcode = 0x0090;
        b.pixMap = false;
        b.bounds = {0, 0, 8, 8};
        b.pixelSize = 1;
        b.rectsGiven = true;
        b.srcRect = c.src;
        b.dstRect = c.dst;
        for (int row = 0; row < 8; ++row) b.data.insert(b.data.end(), {0xFF, 0x00});
        w.Bitmap(b);
        w.End();
        PictScan scan;
        ASSERT_EQ(ScanPict(w.Bytes().data(), static_cast<int32_t>(w.Size()), scan), kScanOk) << c.name;
        ASSERT_EQ(scan.width, 8) << c.name;
        ASSERT_EQ(scan.height, 8) << c.name;
        uint8_t* image = nullptr;
        int32_t capacity = 0;
        const PictDecode decoded = DecodePict(w.Bytes().data(), scan, image, capacity);
        ASSERT_GT(decoded.imageLength, 0) << c.name;
        const picttest::Rgb rgb = picttest::BmpToRgb(std::vector<uint8_t>(image, image + decoded.imageLength));
        FreeBuffer(image, capacity);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool black = y >= c.blackTop && y < c.blackBottom && x >= c.blackLeft && x < c.blackRight;
                const uint8_t* px = rgb.rgb.data() + (static_cast<size_t>(y) * 8 + x) * 3;
                EXPECT_EQ(px[0], black ? 0 : 255) << c.name << " at " << x << "," << y;
            }
        }
    }
}

// The depth shown for a picture: a QuickTime picture of a codec other than JPEG
// shows its image description's depth (QuickTime's grey depths 33 to 40 are 1 to 8
// bits of grey); JPEG bands and pixel maps show the scan's depth.
TEST(ShownDepth, IsTheImageDescriptionsForQuickTimeImagesOtherThanJpeg) {
    struct Case {
        const char* name;
        uint32_t codec;
        int32_t depth;
        int32_t shown;
    } const cases[] = {
        {"raw 24", kCodecRaw, 24, 24},    {"raw 32", kCodecRaw, 32, 32},  {"png 8", kCodecPng, 8, 8},
        {"png 1", kCodecPng, 1, 1},       {"rpza 16", kCodecRpza, 16, 16}, {"raw grey 8", kCodecRaw, 40, 8},
        {"raw grey 4", kCodecRaw, 36, 4}, {"raw grey 1", kCodecRaw, 33, 1}, {"no depth", kCodecRaw, 0, 24},
        {"jpeg", kCodecJpeg, 32, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictScan scan;
        scan.kind = PictKind::kCompressed;
        scan.bits = 24;
        scan.offset = 600;
        PictImageRecord first;
        first.kind = ImageRecordKind::kQuickTime;
        first.offset = 600;
        first.quickTime.description.codec = c.codec;
        first.quickTime.description.depth = c.depth;
        PictImageRecord fallback;  // a bitmap for readers without QuickTime, before it
        fallback.offset = 500;
        fallback.depth = 1;
        scan.records = {fallback, first};
        EXPECT_EQ(ShownDepth(scan), c.shown);
    }
    PictScan pixelMap;
    pixelMap.bits = 16;
    EXPECT_EQ(ShownDepth(pixelMap), 16);
}

}  // namespace
