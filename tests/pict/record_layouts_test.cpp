// Whole pictures whose records are not the simple case, decoded through the scan and
// the decode dispatch and compared with the source image the test wrote them from:
// run counts whose width the row length decides (32-bit maps narrower than 63
// pixels, rows around 250 bytes), source rectangles inside wider pixel maps, and
// strips drawn smaller than their sources under an extended header.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pict/pict_test_util.h"
#include "tests/support/pict_writer.h"

namespace {

using testsupport::AppendChunk;
using testsupport::BitmapRecordSpec;
using testsupport::ColourEntry;
using testsupport::PackBits8;
using testsupport::PictPrefix;
using testsupport::PictRect;
using testsupport::PictWriter;
using testsupport::QuickDrawCountBytes;

PictRect Rect(int top, int left, int bottom, int right) {
    return PictRect{static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
                    static_cast<int16_t>(right)};
}

// A source image of runs and noise, so that rows pack into runs of both kinds: its
// own pixels are the expected picture.
picttest::Rgb SourceImage(int width, int height, int seed = 0) {
    picttest::Rgb image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k) {
                const bool run = (x / 5 + y + k) % 3 == 0;
                const uint32_t noise = (uint32_t(x) * 2654435761u) ^ (uint32_t(y + seed) * 40503u) ^ (uint32_t(k) * 97u);
                image.rgb[(static_cast<size_t>(y) * width + x) * 3 + k] =
                    static_cast<uint8_t>(run ? 40 * k + y + seed : (noise >> 11) & 0xFF);
            }
    return image;
}

// The image's columns [left, left + width) (of all its rows).
picttest::Rgb Columns(const picttest::Rgb& image, int left, int width) {
    picttest::Rgb out;
    out.width = width;
    out.height = image.height;
    for (int y = 0; y < image.height; ++y)
        out.rgb.insert(out.rgb.end(), image.At(left, y), image.At(left + width, y));
    return out;
}

// 32-bit rows as QuickDraw packs them (packType 4): per row one chunk of the planes,
// alpha first when there are four, then red, green and blue.
std::vector<uint8_t> PlaneRows(const picttest::Rgb& image, int planes, int countBytes) {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < image.height; ++y) {
        std::vector<uint8_t> row;
        if (planes == 4) row.insert(row.end(), static_cast<size_t>(image.width), 0xFF);
        for (int k = 0; k < 3; ++k)
            for (int x = 0; x < image.width; ++x) row.push_back(image.At(x, y)[k]);
        rows.push_back(row);
    }
    return testsupport::PackedPlaneRows(rows, countBytes);
}

BitmapRecordSpec DirectSpec(const PictRect& bounds, int rowBytes, int planes, std::vector<uint8_t> data) {
    BitmapRecordSpec spec;
    spec.opcode = 0x009A;
    spec.rowBytes = static_cast<uint16_t>(rowBytes);
    spec.bounds = bounds;
    spec.packType = 4;
    spec.pixelSize = 32;
    spec.componentCount = static_cast<uint16_t>(planes);
    spec.data = std::move(data);
    return spec;
}

// A picture of these records over `frame`, with or without the 512-byte header.
std::vector<uint8_t> Picture(const PictRect& frame, const std::vector<BitmapRecordSpec>& records,
                             bool macHeader = true) {
    PictPrefix prefix;
    prefix.macHeader = macHeader;
    prefix.frame = frame;
    PictWriter w(prefix);
    w.DefHilite().Clip(frame.top, frame.left, frame.bottom, frame.right);
    for (const BitmapRecordSpec& r : records) w.Bitmap(r).PadToEven();
    w.End();
    return w.Bytes();
}

picttest::Rgb Decode(const std::vector<uint8_t>& file) {
    const picttest::DecodedPicture d = picttest::ScanAndDecodeBytes(file);
    EXPECT_EQ(d.scan, kScanOk);
    if (d.scan != kScanOk || d.bmp.size() < 54) return picttest::Rgb{};
    return picttest::BmpToRgb(d.bmp);
}

// ---- Run counts -------------------------------------------------------------------

// Colour icons: 32-bit maps of a few dozen pixels, whose rows of 4 x width bytes
// (250 or less) carry one-byte counts, with three planes or with alpha.
struct NarrowCase {
    int width;
    int planes;
    bool macHeader;
};

class NarrowDirectMaps : public testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowDirectMaps, DecodeToTheirSourceImage) {
    const NarrowCase c = GetParam();
    const int height = 11;
    const picttest::Rgb source = SourceImage(c.width, height);
    const int rowBytes = 4 * c.width;
    ASSERT_EQ(QuickDrawCountBytes(rowBytes), 1);
    const PictRect bounds = Rect(0, 0, height, c.width);
    const auto file = Picture(bounds, {DirectSpec(bounds, rowBytes, c.planes, PlaneRows(source, c.planes, 1))},
                              c.macHeader);
    picttest::ExpectSamePixels(Decode(file), source);
}

std::vector<NarrowCase> NarrowCases() {
    std::vector<NarrowCase> cases;
    for (int width : {9, 32, 48})
        for (int planes : {3, 4})
            for (bool macHeader : {true, false}) cases.push_back({width, planes, macHeader});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Icons, NarrowDirectMaps, testing::ValuesIn(NarrowCases()),
                         [](const testing::TestParamInfo<NarrowCase>& info) {
                             return "Width" + std::to_string(info.param.width) + "Planes" +
                                    std::to_string(info.param.planes) +
                                    (info.param.macHeader ? "WithHeader" : "NoHeader");
                         });

// Rows around QuickDraw's switch, at 8 bits (the row length field padded past the
// width) and at 32 bits: either count width decodes, read from the data wherever the
// row length rule does not read every row whole.
struct NeighbourCase {
    int bits;
    int width;
    int rowBytes;
    int countBytes;
};

class CountWidthNeighbours : public testing::TestWithParam<NeighbourCase> {};

std::vector<ColourEntry> GreyTable() {
    std::vector<ColourEntry> table;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint16_t>(i * 0x101);
        table.push_back({static_cast<uint16_t>(i), v, v, v});
    }
    return table;
}

// 8-bit rows of the source's red bytes, one chunk each; their expected picture is
// the grey of each index.
std::vector<uint8_t> IndexedRows(const picttest::Rgb& source, int countBytes, picttest::Rgb& expected) {
    std::vector<uint8_t> packed;
    expected = source;
    for (int y = 0; y < source.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < source.width; ++x) {
            const uint8_t v = source.At(x, y)[0];
            row.push_back(v);
            uint8_t* px = expected.rgb.data() + (static_cast<size_t>(y) * source.width + x) * 3;
            px[0] = px[1] = px[2] = v;
        }
        AppendChunk(packed, PackBits8(row), countBytes);
    }
    return packed;
}

BitmapRecordSpec IndexedSpec(const PictRect& bounds, int rowBytes, std::vector<uint8_t> data) {
    BitmapRecordSpec spec;
    spec.opcode = 0x0098;
    spec.rowBytes = static_cast<uint16_t>(rowBytes);
    spec.bounds = bounds;
    spec.pixelSize = 8;
    spec.colours = GreyTable();
    spec.data = std::move(data);
    return spec;
}

TEST_P(CountWidthNeighbours, DecodeToTheirSourceImage) {
    const NeighbourCase c = GetParam();
    const int height = 7;
    const picttest::Rgb source = SourceImage(c.width, height, 3);
    const PictRect bounds = Rect(0, 0, height, c.width);
    if (c.bits == 8) {
        picttest::Rgb expected;
        const auto rows = IndexedRows(source, c.countBytes, expected);
        picttest::ExpectSamePixels(Decode(Picture(bounds, {IndexedSpec(bounds, c.rowBytes, rows)})), expected);
    } else {
        for (int planes : {3, 4}) {
            SCOPED_TRACE(planes);
            const auto rows = PlaneRows(source, planes, c.countBytes);
            picttest::ExpectSamePixels(Decode(Picture(bounds, {DirectSpec(bounds, c.rowBytes, planes, rows)})),
                                       source);
        }
    }
}

std::vector<NeighbourCase> NeighbourCases() {
    std::vector<NeighbourCase> cases;
    for (int countBytes : {1, 2}) {
        for (int rowBytes : {250, 251}) cases.push_back({8, 250, rowBytes, countBytes});
        cases.push_back({8, 251, 252, countBytes});
        for (int rowBytes : {248, 250, 251, 252}) cases.push_back({32, 62, rowBytes, countBytes});
        cases.push_back({32, 63, 252, countBytes});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Switch, CountWidthNeighbours, testing::ValuesIn(NeighbourCases()),
                         [](const testing::TestParamInfo<NeighbourCase>& info) {
                             return "Bits" + std::to_string(info.param.bits) + "Width" +
                                    std::to_string(info.param.width) + "RowBytes" +
                                    std::to_string(info.param.rowBytes) + "Counts" +
                                    std::to_string(info.param.countBytes);
                         });

// A first row that neither width reads whole (a literal run cut short) leaves the row
// length rule's width: one byte at 250, two at 251. The rows after it, packed with
// that width, decode exactly; that is where the switch lies.
TEST(CountWidthSwitch, ADamagedFirstRowKeepsTheRowLengthRule) {
    for (int rowBytes : {250, 251}) {
        SCOPED_TRACE(rowBytes);
        const int width = 250;
        const int height = 6;
        const int countBytes = QuickDrawCountBytes(rowBytes);
        ASSERT_EQ(countBytes, rowBytes == 250 ? 1 : 2);
        // Rows 1 to 5 of the picture are the rows of `below`.
        const picttest::Rgb below = SourceImage(width, height - 1, 5);
        picttest::Rgb expected;
        std::vector<uint8_t> rows;
        AppendChunk(rows, {0x05, 0x07}, countBytes);  // a literal run of 6 with one item
        const std::vector<uint8_t> rest = IndexedRows(below, countBytes, expected);
        rows.insert(rows.end(), rest.begin(), rest.end());
        const PictRect bounds = Rect(0, 0, height, width);
        const picttest::Rgb decoded = Decode(Picture(bounds, {IndexedSpec(bounds, rowBytes, rows)}));
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        for (int y = 1; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(decoded.At(x, y)[0], expected.At(x, y - 1)[0]) << x << "," << y;
    }
}

// ---- Source rectangles inside wider pixel maps -----------------------------------

// A map of 53 columns whose source rectangle is 46 of them, drawn over a frame of
// 46: the picture is those 46 columns, whichever they are, at every depth.
struct SourceColumnsCase {
    const char* name;
    int bits;  // 4, 8, 16 or 32
    int srcLeft;
};

class SourceColumns : public testing::TestWithParam<SourceColumnsCase> {};

// 16-bit rows of the source, 5 bits a component, and the picture they give.
std::vector<uint8_t> WordRows(const picttest::Rgb& source, int countBytes, picttest::Rgb& expected) {
    std::vector<uint8_t> packed;
    expected = source;
    for (int y = 0; y < source.height; ++y) {
        std::vector<uint16_t> row;
        for (int x = 0; x < source.width; ++x) {
            const uint8_t* c = source.At(x, y);
            row.push_back(testsupport::Rgb555(c[0] >> 3, c[1] >> 3, c[2] >> 3));
            uint8_t* px = expected.rgb.data() + (static_cast<size_t>(y) * source.width + x) * 3;
            for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(c[k] >> 3 << 3);
        }
        AppendChunk(packed, testsupport::PackBits16(row), countBytes);
    }
    return packed;
}

TEST_P(SourceColumns, AreThePicture) {
    const SourceColumnsCase c = GetParam();
    const int boundsWidth = 53;
    const int width = 46;
    const int height = 9;
    const picttest::Rgb source = SourceImage(boundsWidth, height, 7);
    const PictRect bounds = Rect(0, 0, height, boundsWidth);
    const PictRect frame = Rect(0, 0, height, width);
    BitmapRecordSpec spec;
    picttest::Rgb expected = source;
    if (c.bits == 8) {
        spec = IndexedSpec(bounds, boundsWidth + 1, IndexedRows(source, 1, expected));
    } else if (c.bits == 4) {
        // Indices of the red bytes' high nibbles, two a byte, in rows of 28 bytes.
        std::vector<uint8_t> rows;
        for (int y = 0; y < height; ++y) {
            std::vector<uint8_t> values;
            for (int x = 0; x < boundsWidth; ++x) {
                const uint8_t v = source.At(x, y)[0] >> 4;
                values.push_back(v);
                uint8_t* px = expected.rgb.data() + (static_cast<size_t>(y) * boundsWidth + x) * 3;
                px[0] = px[1] = px[2] = v;
            }
            AppendChunk(rows, PackBits8(testsupport::PackPixelBits(values, 4, 28)), 1);
        }
        spec = IndexedSpec(bounds, 28, rows);
        spec.pixelSize = 4;
        spec.colours.resize(16);
    } else if (c.bits == 16) {
        spec.opcode = 0x009A;
        spec.bounds = bounds;
        spec.packType = 3;
        spec.pixelSize = 16;
        spec.componentCount = 3;
        spec.data = WordRows(source, 1, expected);
    } else {
        spec = DirectSpec(bounds, 4 * boundsWidth, 3, PlaneRows(source, 3, 2));
    }
    spec.rectsGiven = true;
    spec.srcRect = Rect(0, c.srcLeft, height, c.srcLeft + width);
    spec.dstRect = frame;
    picttest::ExpectSamePixels(Decode(Picture(frame, {spec})), Columns(expected, c.srcLeft, width));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SourceColumns,
                         testing::Values(SourceColumnsCase{"Bits32LeftEdge", 32, 0},
                                         SourceColumnsCase{"Bits32RightEdge", 32, 7},
                                         SourceColumnsCase{"Bits32Inside", 32, 3},
                                         SourceColumnsCase{"Bits16LeftEdge", 16, 0},
                                         SourceColumnsCase{"Bits16RightEdge", 16, 7},
                                         SourceColumnsCase{"Bits16Inside", 16, 3},
                                         SourceColumnsCase{"Bits8LeftEdge", 8, 0},
                                         SourceColumnsCase{"Bits8RightEdge", 8, 7},
                                         SourceColumnsCase{"Bits8Inside", 8, 3},
                                         SourceColumnsCase{"Bits4LeftEdge", 4, 0},
                                         SourceColumnsCase{"Bits4RightEdge", 4, 7},
                                         SourceColumnsCase{"Bits4Inside", 4, 3}),
                         [](const testing::TestParamInfo<SourceColumnsCase>& info) { return info.param.name; });

// Bounds, source and frame all the same: the picture is the whole map, as always.
TEST(SourceColumnsWhole, AMapDrawnWholeIsItsBounds) {
    const picttest::Rgb source = SourceImage(53, 9, 7);
    const PictRect bounds = Rect(0, 0, 9, 53);
    picttest::ExpectSamePixels(Decode(Picture(bounds, {DirectSpec(bounds, 4 * 53, 3, PlaneRows(source, 3, 2))})),
                               source);
}

// ---- Strips under an extended header ----------------------------------------------

// A 144 dpi picture whose frame is 60 x 45 (its header's source rectangle 120 x 90),
// drawn from two strips at `scale` times their destinations. The destinations are in
// the frame's own coordinates or in the header's; either way each source pixel is
// drawn once: the picture is the strips' pixels, the frame's coordinates times the
// scale.
struct StripsCase {
    int scale;
    bool headerCoordinates;  // destinations in the 144 dpi source rectangle
};

class ExtendedHeaderStrips : public testing::TestWithParam<StripsCase> {};

TEST_P(ExtendedHeaderStrips, DrawEachPixelOnce) {
    const StripsCase c = GetParam();
    const int unit = c.headerCoordinates ? 2 : 1;  // destination units per 72 dpi unit
    const int frameWidth = 60 * unit;
    const int frameHeight = 45 * unit;
    const int split = 22 * unit;  // the first strip's destination height
    const int width = frameWidth * c.scale;
    const int height = frameHeight * c.scale;
    const picttest::Rgb source = SourceImage(width, height, 11);

    PictPrefix prefix;
    prefix.frame = Rect(0, 0, 45, 60);
    prefix.headerVersion = 0xFFFE;
    prefix.headerResolution = 144 << 16;
    prefix.headerSourceGiven = true;
    prefix.headerSource = Rect(0, 0, 90, 120);
    PictWriter w(prefix);
    w.DefHilite().Clip(0, 0, static_cast<int16_t>(frameHeight), static_cast<int16_t>(frameWidth));
    const int strips[][2] = {{0, split}, {split, frameHeight}};  // destination rows
    for (const auto& strip : strips) {
        const int top = strip[0] * c.scale;
        const int bottom = strip[1] * c.scale;
        picttest::Rgb part;
        part.width = width;
        part.height = bottom - top;
        part.rgb.assign(source.At(0, top), source.At(0, bottom));
        const PictRect bounds = Rect(top, 0, bottom, width);
        BitmapRecordSpec spec = DirectSpec(bounds, 4 * width, 3, PlaneRows(part, 3, QuickDrawCountBytes(4 * width)));
        spec.rectsGiven = true;
        spec.srcRect = bounds;
        spec.dstRect = Rect(strip[0], 0, strip[1], frameWidth);
        w.Bitmap(spec).PadToEven();
    }
    w.End();
    picttest::ExpectSamePixels(Decode(w.Bytes()), source);
}

INSTANTIATE_TEST_SUITE_P(Scales, ExtendedHeaderStrips,
                         testing::Values(StripsCase{1, false}, StripsCase{2, false}, StripsCase{4, false},
                                         StripsCase{1, true}, StripsCase{2, true}, StripsCase{4, true}),
                         [](const testing::TestParamInfo<StripsCase>& info) {
                             return "Scale" + std::to_string(info.param.scale) +
                                    (info.param.headerCoordinates ? "HeaderCoordinates" : "FrameCoordinates");
                         });

}  // namespace
