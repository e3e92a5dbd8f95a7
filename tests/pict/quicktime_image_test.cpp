// The QuickTime codecs other than JPEG, each fed records built by hand (raw pixels
// whose colours are worked out below), by an independent writer (PNG files from
// ImageMagick), and the corpus records as Mac software wrote them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/byte_span.h"
#include "base/decoded_image.h"
#include "pict/mac_palettes.h"
#include "pict/quicktime_image.h"
#include "png/png_reader.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/rpza_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

void PutU16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void PutU32(Bytes& b, size_t at, uint32_t v) {
    PutU16(b, at, v >> 16);
    PutU16(b, at + 2, v & 0xFFFF);
}

// An image description laid out field by field; `tail` (a colour table, atoms)
// follows the 86 fixed bytes and is counted in idSize.
Bytes MakeDescription(uint32_t codec, int32_t width, int32_t height, int32_t depth, int32_t clutId, size_t dataSize,
                      const Bytes& tail = {}) {
    Bytes d(kImageDescriptionFixedSize + tail.size(), 0);
    PutU32(d, 0, static_cast<uint32_t>(d.size()));
    PutU32(d, 4, codec);
    PutU16(d, 32, static_cast<uint32_t>(width));
    PutU16(d, 34, static_cast<uint32_t>(height));
    PutU32(d, 36, 0x00480000);  // 72 dpi
    PutU32(d, 40, 0x00480000);
    PutU32(d, 44, static_cast<uint32_t>(dataSize));
    PutU16(d, 48, 1);  // frame count
    PutU16(d, 82, static_cast<uint32_t>(depth));
    PutU16(d, 84, static_cast<uint32_t>(clutId & 0xFFFF));
    for (size_t i = 0; i < tail.size(); ++i) d[kImageDescriptionFixedSize + i] = tail[i];
    return d;
}

struct Decoded {
    std::optional<QuickTimeDecodeResult> result;  // none until decoded
    DecodedImage image;
};

Decoded Decode(const Bytes& description, const Bytes& data) {
    Decoded out;
    ImageDescription desc;
    EXPECT_TRUE(ReadImageDescription(ByteReader(description.data(), description.size()), desc));
    out.result = DecodeQuickTimeImage(desc, ByteSpan{description.data(), static_cast<int32_t>(description.size())},
                                      ByteSpan{data.data(), static_cast<int32_t>(data.size())}, out.image);
    return out;
}

Rgb PixelAt(const DecodedImage& image, int32_t x, int32_t y) {
    const uint8_t* p = image.Row(y) + int64_t{x} * image.bytesPerPixel;
    if (image.bytesPerPixel == 1) return {image.palette[*p][0], image.palette[*p][1], image.palette[*p][2]};
    return {p[0], p[1], p[2]};
}

// Every pixel of a decoded image against the expected colours, row by row.
void ExpectPixels(const DecodedImage& image, int32_t width, int32_t height, const std::vector<Rgb>& expected) {
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(expected.size(), static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgb got = PixelAt(image, x, y);
            const Rgb& want = expected[static_cast<size_t>(y) * width + x];
            EXPECT_EQ(got, want) << "pixel " << x << "," << y;
        }
    }
}

constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};
constexpr Rgb kBlack{0x00, 0x00, 0x00};

struct RawCase {
    const char* name;
    int32_t depth;
    int32_t width;
    int32_t height;
    Bytes data;
    std::vector<Rgb> expected;
    int32_t bytesPerPixel;
};

// Each case's colours worked by hand from the documented layouts: rows start on
// even bytes; 16-bit pixels are x-RRRRR-GGGGG-BBBBB with each component in the high
// bits of its byte; 24-bit RGB; 32-bit ARGB with alpha dropped; indexed pixels fill
// bytes from the high bits and use the system table of their depth; the grey
// formats (depth 32 + bits) run from white at 0 to black.
const RawCase kRawCases[] = {
    {"rgb24_rows_padded_to_even", 24, 3, 2,
     {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xEE,  // row 0 and its pad byte
      0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xEE},
     {{0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}, {0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}},
     3},
    {"rgb24_written_without_pad", 24, 3, 2,
     {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90},
     {{0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}, {0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}},
     3},
    {"argb32_alpha_dropped", 32, 2, 1, {0x00, 0x12, 0x34, 0x56, 0xFF, 0xAB, 0xCD, 0xEF}, {{0x12, 0x34, 0x56}, {0xAB, 0xCD, 0xEF}}, 3},
    {"rgb555_high_bit_ignored", 16, 2, 2,
     {0x7C, 0x00, 0x03, 0xE0,  // pure red, pure green
      0x80, 0x1F, 0x84, 0x21},  // blue with the high bit set, 1-1-1 with the high bit set
     {{0xF8, 0, 0}, {0, 0xF8, 0}, {0, 0, 0xF8}, {0x08, 0x08, 0x08}},
     3},
    {"indexed8_system_table", 8, 4, 1, {0, 35, 215, 255},
     // 0 white; 35 = cube (5,0,0) red; 215 first of the red ramp (EE); 255 black
     {kWhite, {0xFF, 0, 0}, {0xEE, 0, 0}, kBlack},
     1},
    {"indexed8_cube_and_grey_ramp", 8, 3, 1, {1, 214, 254, 0},  // pad byte after 3 pixels
     // 1 = (5,5,4) FFFFCC; 214 = (0,0,1) 000033, the last of the cube; 254 the last grey, 111111
     {{0xFF, 0xFF, 0xCC}, {0, 0, 0x33}, {0x11, 0x11, 0x11}},
     1},
    {"indexed4_system_table", 4, 3, 1, {0x1F, 0x30},
     // indices 1 yellow, 15 black, 3 red
     {{0xFC, 0xF3, 0x05}, kBlack, {0xDD, 0x08, 0x06}},
     1},
    {"indexed2", 2, 5, 1, {0x1B, 0x00}, {kWhite, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, kBlack, kWhite}, 1},
    {"indexed1_two_rows", 1, 10, 2, {0xA5, 0x80, 0x00, 0x40},
     {kBlack, kWhite, kBlack, kWhite, kWhite, kBlack, kWhite, kBlack, kBlack, kWhite,
      kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack},
     1},
    {"grey8", 40, 3, 1, {0x00, 0x80, 0xFF, 0x00}, {kWhite, {0x7F, 0x7F, 0x7F}, kBlack}, 1},
    {"grey4", 36, 4, 1, {0x0F, 0x15}, {kWhite, kBlack, {0xEE, 0xEE, 0xEE}, {0xAA, 0xAA, 0xAA}}, 1},
    {"grey1", 33, 3, 1, {0x40, 0x00}, {kWhite, kBlack, kWhite}, 1},
};

class RawDepths : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawDepths, DecodesHandWorkedPixels) {
    const RawCase& c = GetParam();
    const Decoded d = Decode(MakeDescription(kCodecRaw, c.width, c.height, c.depth, -1, c.data.size()), c.data);
    ASSERT_EQ(d.result, kQtDecoded);
    EXPECT_EQ(d.image.bytesPerPixel, c.bytesPerPixel);
    ExpectPixels(d.image, c.width, c.height, c.expected);
}

INSTANTIATE_TEST_SUITE_P(QuickTimeRaw, RawDepths, ::testing::ValuesIn(kRawCases),
                         [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// A colour table of the given (value, r, g, b) entries as an image description
// carries it after its fixed fields; device tables place entries by position.
Bytes ColourTable(const std::vector<std::array<uint16_t, 4>>& entries, bool device) {
    Bytes t(8 + 8 * entries.size(), 0);
    PutU16(t, 4, device ? 0x8000 : 0);
    PutU16(t, 6, static_cast<uint32_t>(entries.size() - 1));
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t k = 0; k < 4; ++k) PutU16(t, 8 + 8 * i + 2 * k, entries[i][k]);
    return t;
}

TEST(QuickTimeRaw, IndexedPixelsUseTheDescriptionsOwnTable) {
    // Entries placed by their value field: index 5 is a dark teal, index 0 orange.
    const Bytes table = ColourTable({{5, 0x1234, 0x5678, 0x9ABC}, {0, 0xFF00, 0x8000, 0x0000}}, false);
    const Bytes data = {0x05, 0x00};
    const Decoded d = Decode(MakeDescription(kCodecRaw, 2, 1, 8, 0, data.size(), table), data);
    ASSERT_EQ(d.result, kQtDecoded);
    ExpectPixels(d.image, 2, 1, {{0x12, 0x56, 0x9A}, {0xFF, 0x80, 0x00}});

    // A device table: entries by position whatever their value says.
    const Bytes device = ColourTable({{9, 0x1100, 0x2200, 0x3300}, {9, 0x4400, 0x5500, 0x6600}}, true);
    const Bytes data2 = {0x01, 0x00};
    const Decoded d2 = Decode(MakeDescription(kCodecRaw, 2, 1, 8, 0, data2.size(), device), data2);
    ASSERT_EQ(d2.result, kQtDecoded);
    ExpectPixels(d2.image, 2, 1, {{0x44, 0x55, 0x66}, {0x11, 0x22, 0x33}});

    // clutId 0 with the table cut short: the system table stands in.
    Bytes cut = MakeDescription(kCodecRaw, 2, 1, 8, 0, data.size(), table);
    cut.resize(cut.size() - 4);
    const Decoded d3 = Decode(cut, Bytes{35, 0});
    ASSERT_EQ(d3.result, kQtDecoded);
    ExpectPixels(d3.image, 2, 1, {{0xFF, 0, 0}, kWhite});
}

TEST(QuickTimeRaw, ClutIdNamesASystemTable) {
    struct Case {
        const char* name;
        int32_t depth;
        int32_t clutId;
        Bytes data;
        std::vector<Rgb> expected;
    };
    const Case cases[] = {
        // 40: the 8-bit grey ramp, on an 8-bit image.
        {"grey ramp 40", 8, 40, {0x00, 0xFF}, {kWhite, kBlack}},
        // 4: the 16-colour table; indices it does not have are black.
        {"16 colours on 8 bits", 8, 4, {1, 20}, {{0xFC, 0xF3, 0x05}, kBlack}},
        // 8: the 256-colour table, its first 16 entries reached by 4-bit pixels:
        // 1 = cube (5,5,4) FFFFCC, 15 = 0 * 36 + 2 * 6 + 3, cube (5,3,2) FF9966.
        {"256 colours on 4 bits", 4, 8, {0x1F, 0x00}, {{0xFF, 0xFF, 0xCC}, {0xFF, 0x99, 0x66}}},
        // 36: the 4-bit grey ramp on a 1-bit image: white and the next grey.
        {"grey ramp 36 on 1 bit", 1, 36, {0x40, 0x00}, {kWhite, {0xEE, 0xEE, 0xEE}}},
        // An ID that names no system table: the table of the image's depth.
        {"unknown ID 300", 8, 300, {35, 0}, {{0xFF, 0, 0}, kWhite}},
    };
    for (const Case& c : cases) {
        const int32_t width = static_cast<int32_t>(c.expected.size());
        const Decoded d = Decode(MakeDescription(kCodecRaw, width, 1, c.depth, c.clutId, c.data.size()), c.data);
        ASSERT_EQ(d.result, kQtDecoded) << c.name;
        SCOPED_TRACE(c.name);
        ExpectPixels(d.image, width, 1, c.expected);
    }
}

TEST(QuickTimeRaw, RefusesWhatDoesNotFormTheDescribedImage) {
    struct Case {
        const char* name;
        uint32_t codec;
        int32_t width, height, depth;
        size_t dataBytes;
        QuickTimeDecodeResult expected;
    };
    const Case cases[] = {
        {"one byte short of the unpadded rows", kCodecRaw, 3, 2, 24, 17, kQtDataDamaged},
        {"no data", kCodecRaw, 3, 2, 24, 0, kQtDataDamaged},
        {"zero width", kCodecRaw, 0, 2, 24, 16, kQtDataDamaged},
        {"zero height", kCodecRaw, 2, 0, 24, 16, kQtDataDamaged},
        {"depth 12 is no raw layout", kCodecRaw, 2, 2, 12, 16, kQtDataDamaged},
        {"grey with 16 bits is no raw layout", kCodecRaw, 2, 2, 48, 16, kQtDataDamaged},
        {"65535 x 65535 is refused before allocating", kCodecRaw, 65535, 65535, 32, 16, kQtTooLarge},
        {"another codec", FourCC('r', 'l', 'e', ' '), 2, 2, 24, 16, kQtCodecNotSupported},
        {"rpza data without its chunk header", kCodecRpza, 4, 4, 16, 16, kQtDataDamaged},
        {"jpeg goes to the band decoder", kCodecJpeg, 2, 2, 24, 16, kQtCodecNotSupported},
    };
    for (const Case& c : cases) {
        const Bytes data(c.dataBytes, 0x55);
        const Decoded d = Decode(MakeDescription(c.codec, c.width, c.height, c.depth, -1, c.dataBytes), data);
        EXPECT_EQ(d.result, c.expected) << c.name;
        EXPECT_TRUE(d.image.pixels.empty()) << c.name;
        EXPECT_EQ(d.image.width, 0) << c.name;
    }
    // The caller's pixel limit, not only the default, bounds what is decoded.
    const Bytes data(3 * 2 * 4, 0x55);
    const Bytes description = MakeDescription(kCodecRaw, 3, 2, 32, -1, data.size());
    ImageDescription desc;
    ASSERT_TRUE(ReadImageDescription(ByteReader(description.data(), description.size()), desc));
    const ByteSpan descriptionSpan{description.data(), static_cast<int32_t>(description.size())};
    const ByteSpan dataSpan{data.data(), static_cast<int32_t>(data.size())};
    DecodedImage image;
    EXPECT_EQ(DecodeQuickTimeImage(desc, descriptionSpan, dataSpan, image, 5), kQtTooLarge) << "6 pixels over 5";
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(DecodeQuickTimeImage(desc, descriptionSpan, dataSpan, image, 6), kQtDecoded) << "6 pixels within 6";
}

// The colour table of the first packed 8- or 4-bit pixel map of a picture file,
// found by its opcode and fields (rowBytes with the pixel-map flag, the pixel size
// at +32 from the opcode's data): what Mac software stored as the system table.
std::vector<Rgb> FirstPixMapTable(const Bytes& file, int32_t pixelSize) {
    for (size_t i = 0; i + 2 + 56 < file.size(); i += 2) {
        if (file[i] != 0x00 || file[i + 1] != 0x98 || !(file[i + 2] & 0x80)) continue;
        const size_t fields = i + 2;
        if ((file[fields + 32] << 8 | file[fields + 33]) != pixelSize) continue;
        const size_t entries = (size_t{file[fields + 52]} << 8 | file[fields + 53]) + 1;
        if (fields + 54 + 8 * entries > file.size()) break;
        std::vector<Rgb> table;
        for (size_t e = 0; e < entries; ++e) {
            const uint8_t* p = &file[fields + 54 + 8 * e];
            table.push_back({p[2], p[4], p[6]});
        }
        return table;
    }
    return {};
}

TEST(MacPalettes, SystemTablesAreTheTablesOfPicturesSavedOnAMac) {
    struct Case {
        const char* file;
        int32_t bits;
    };
    const Case cases[] = {
        {"ms_MyPicture256Color_PICT15445.pict", 8},
        {"gp_GliderPRO.rsrc_PICT1000.pict", 8},
        {"ms_MyPicture16Color_PICT14151.pict", 4},
        {"ms_IconMachine_PICT201.pict", 4},
    };
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "corpus not found (set VEXO_CORPUS): system tables unchecked";
    for (const Case& c : cases) {
        const std::string path = testsupport::CorpusFile(c.file);
        ASSERT_FALSE(path.empty()) << c.file << " missing from the corpus";
        const std::vector<Rgb> table = FirstPixMapTable(testsupport::ReadFileBytes(path), c.bits);
        uint8_t palette[256][3] = {};
        const int32_t count = StandardMacPalette(c.bits, palette);
        ASSERT_EQ(table.size(), static_cast<size_t>(count)) << c.file;
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(table[i], (Rgb{palette[i][0], palette[i][1], palette[i][2]})) << c.file << " entry " << i;
    }
    uint8_t palette[256][3] = {};
    EXPECT_EQ(StandardMacPalette(3, palette), 0);
    EXPECT_EQ(MacGreyRamp(16, palette), 0);
}

using picttest::FindQuickTimeRecord;
using FoundRecord = picttest::QuickTimeRecord;

TEST(QuickTimeCorpus, RawRecordOfTmU2) {
    const std::string path = testsupport::CorpusFile("tm_u2.pict");
    if (path.empty()) GTEST_SKIP() << "corpus file tm_u2.pict not found (set VEXO_CORPUS): raw record unchecked";
    FoundRecord record;
    ASSERT_TRUE(FindQuickTimeRecord(testsupport::ReadFileBytes(path), record));
    // 160 x 159 at 24 bits in 76,320 bytes: rows of 480 bytes, which are even
    // already, so the pad rule and the data agree.
    ASSERT_EQ(record.data.size(), 160u * 159u * 3u);
    const Decoded d = Decode(record.description, record.data);
    ASSERT_EQ(d.result, kQtDecoded);
    ASSERT_EQ(d.image.width, 160);
    ASSERT_EQ(d.image.height, 159);
    // Corners read from the file's bytes: the first three bytes of the data and the
    // last three.
    EXPECT_EQ(PixelAt(d.image, 0, 0), (Rgb{0xCA, 0xC8, 0xC4}));
    const size_t n = record.data.size();
    EXPECT_EQ(PixelAt(d.image, 159, 158), (Rgb{record.data[n - 3], record.data[n - 2], record.data[n - 1]}));
    EXPECT_EQ(PixelAt(d.image, 1, 1), (Rgb{record.data[483], record.data[484], record.data[485]}));
}

// PNG images: files ImageMagick writes from its built-in rose, decoded by us and by
// ImageMagick, pixel for pixel.
struct PngCase {
    const char* name;
    const char* options;  // between the source and the PNG file
    bool sixteenBit;      // expected values: the high byte of ImageMagick's 16-bit decode (big-endian)
};
const PngCase kPngCases[] = {
    {"rgb8", "-define png:color-type=2", false},
    {"palette", "-colors 16 -define png:color-type=3", false},
    {"grey8", "-colorspace Gray -define png:color-type=0", false},
    {"grey1", "-monochrome -define png:bit-depth=1 -define png:color-type=0", false},
    {"rgba_alpha_dropped", "-alpha set -channel A -fx 'i/w' +channel -define png:color-type=6", false},
    {"interlaced", "-interlace PNG -define png:color-type=2", false},
    {"rgb16", "-depth 16 -define png:color-type=2", true},
};

class PngImages : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngImages, DecodeAsImageMagickDecodes) {
    const PngCase& c = GetParam();
    if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed: PNG unchecked";
    testsupport::TempDir dir;
    const std::string png = dir.File("x.png");
    const std::string rgb = dir.File("x.rgb");
    ASSERT_EQ(testsupport::RunCommand("convert rose: -resize '13x9!' " + std::string(c.options) + " '" + png + "'"), 0);
    ASSERT_EQ(testsupport::RunCommand("convert '" + png + "' -alpha off -endian MSB -depth " + (c.sixteenBit ? "16" : "8") +
                                      " 'rgb:" + rgb + "'"),
              0);
    const Bytes data = testsupport::ReadFileBytes(png);
    const Bytes samples = testsupport::ReadFileBytes(rgb);
    const size_t step = c.sixteenBit ? 2 : 1;
    ASSERT_EQ(samples.size(), 13u * 9u * 3u * step);
    std::vector<Rgb> expected;
    for (size_t i = 0; i < samples.size(); i += 3 * step)
        expected.push_back({samples[i], samples[i + step], samples[i + 2 * step]});

    const Decoded d = Decode(MakeDescription(kCodecPng, 13, 9, 32, -1, data.size()), data);
    ASSERT_EQ(d.result, kQtDecoded);
    EXPECT_EQ(d.image.bytesPerPixel, 3);
    ExpectPixels(d.image, 13, 9, expected);
}

INSTANTIATE_TEST_SUITE_P(QuickTimePng, PngImages, ::testing::ValuesIn(kPngCases),
                         [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG signature and IHDR chunk (8-bit RGB) and nothing after it: enough for the
// header to be read, no pixels at all.
Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    b.resize(b.size() + 13 + 4, 0);
    PutU32(b, 16, width);
    PutU32(b, 20, height);
    b[24] = 8;  // bit depth
    b[25] = 2;  // truecolour
    PutU32(b, 29, Crc32(&b[12], 17));
    return b;
}

TEST(QuickTimePng, RefusesDamagedAndOversizedImages) {
    if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed: PNG unchecked";
    testsupport::TempDir dir;
    ASSERT_EQ(testsupport::RunCommand("convert rose: -resize '13x9!' '" + dir.File("x.png") + "'"), 0);
    const Bytes png = testsupport::ReadFileBytes(dir.File("x.png"));
    ASSERT_GT(png.size(), 100u);

    Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    Bytes badCrc = png;
    badCrc[png.size() / 2] ^= 0x5A;  // inside the image data: its CRC no longer holds
    Bytes notPng = png;
    notPng[1] = 'Q';
    struct Case {
        const char* name;
        Bytes data;
        int32_t width, height;
        QuickTimeDecodeResult expected;
    };
    const Case cases[] = {
        {"cut in half", cut, 13, 9, kQtDataDamaged},
        {"a changed byte in the image data", badCrc, 13, 9, kQtDataDamaged},
        {"no PNG signature", notPng, 13, 9, kQtDataDamaged},
        {"not the size the description gives", png, 9, 13, kQtDataDamaged},
        {"header of 60000 x 60000 pixels", PngHeaderOnly(60000, 60000), 60000, 60000, kQtTooLarge},
        {"header of 3 x 2 and no pixels", PngHeaderOnly(3, 2), 3, 2, kQtDataDamaged},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(MakeDescription(kCodecPng, c.width, c.height, 24, -1, c.data.size()), c.data);
        EXPECT_EQ(d.result, c.expected) << c.name;
        EXPECT_TRUE(d.image.pixels.empty()) << c.name;
    }

    // The reader's own limit, below what this header announces: refused before the
    // pixels are allocated.
    DecodedImage out;
    EXPECT_EQ(ReadPng(png.data(), png.size(), 13 * 9 - 1, out), PngReadResult::tooLarge);
    EXPECT_EQ(ReadPng(png.data(), png.size(), 13 * 9, out), PngReadResult::ok);
    EXPECT_EQ(out.width, 13);
    EXPECT_EQ(ReadPng(png.data(), 0, 13 * 9, out), PngReadResult::damaged);
    EXPECT_TRUE(out.pixels.empty());
}

TEST(QuickTimeCorpus, PngRecordOfTmQtPng) {
    const std::string path = testsupport::CorpusFile("tm_qt_png.pict");
    if (path.empty()) GTEST_SKIP() << "corpus file tm_qt_png.pict not found (set VEXO_CORPUS): PNG record unchecked";
    if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed: PNG unchecked";
    FoundRecord record;
    ASSERT_TRUE(FindQuickTimeRecord(testsupport::ReadFileBytes(path), record));
    // The description is far longer than its fixed fields (atoms follow them).
    EXPECT_EQ(record.description.size(), 2142u);
    const Decoded d = Decode(record.description, record.data);
    ASSERT_EQ(d.result, kQtDecoded);

    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("x.png"), record.data);
    ASSERT_EQ(testsupport::RunCommand("convert '" + dir.File("x.png") + "' -alpha off -depth 8 'rgb:" +
                                      dir.File("x.rgb") + "'"),
              0);
    const Bytes samples = testsupport::ReadFileBytes(dir.File("x.rgb"));
    ASSERT_EQ(samples.size(), 500u * 662u * 3u);
    std::vector<Rgb> expected;
    for (size_t i = 0; i < samples.size(); i += 3) expected.push_back({samples[i], samples[i + 1], samples[i + 2]});
    ExpectPixels(d.image, 500, 662, expected);
}

// The Apple Video record of a Mac icon editor's artwork against ffmpeg's decode of
// the same stream, and the whole path from the file gives that image.
TEST(QuickTimeCorpus, RpzaRecordOfMsArtIcon2) {
    const std::string path = testsupport::CorpusFile("ms_art_icon2_PICT27684.pict");
    if (path.empty()) GTEST_SKIP() << "corpus file ms_art_icon2_PICT27684.pict not found (set VEXO_CORPUS): unchecked";
    if (!testsupport::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: Apple Video record unchecked";
    FoundRecord record;
    ASSERT_TRUE(FindQuickTimeRecord(testsupport::ReadFileBytes(path), record));
    ImageDescription desc;
    ASSERT_TRUE(ReadImageDescription(ByteReader(record.description.data(), record.description.size()), desc));
    char name[5];
    CodecName(desc.codec, name);
    EXPECT_STREQ(name, "rpza");
    ASSERT_EQ(desc.width, 76);
    ASSERT_EQ(desc.height, 76);
    const Decoded d = Decode(record.description, record.data);
    ASSERT_EQ(d.result, kQtDecoded);

    testsupport::TempDir dir;
    picttest::Rgb expected;
    expected.width = 76;
    expected.height = 76;
    ASSERT_TRUE(testsupport::ReferenceRpzaDecode(dir.path(), record.data, 76, 76, expected.rgb));
    std::vector<Rgb> pixels;
    for (size_t i = 0; i + 2 < expected.rgb.size(); i += 3)
        pixels.push_back({expected.rgb[i], expected.rgb[i + 1], expected.rgb[i + 2]});
    ExpectPixels(d.image, 76, 76, pixels);

    const picttest::DecodedPicture picture = picttest::ScanAndDecodeFile(path);
    ASSERT_EQ(picture.scan, kScanOk);
    picttest::ExpectSamePixels(picttest::BmpToRgb(picture.bmp), expected);
}

// The whole path, file to picture: the QuickTime record's image is the picture.
// tm_u2's against the raw bytes of its record, tm_qt_png's against ImageMagick's
// decode of the PNG inside it.
TEST(QuickTimeCorpus, PicturesOfRawAndPngRecordsAreTheirImages) {
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "corpus not found (set VEXO_CORPUS): pictures unchecked";
    if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed: PNG unchecked";
    for (const char* name : {"tm_u2.pict", "tm_qt_png.pict"}) {
        SCOPED_TRACE(name);
        const std::string path = testsupport::CorpusFile(name);
        ASSERT_FALSE(path.empty()) << name << " missing from the corpus";
        FoundRecord record;
        ASSERT_TRUE(FindQuickTimeRecord(testsupport::ReadFileBytes(path), record));
        ImageDescription desc;
        ASSERT_TRUE(ReadImageDescription(ByteReader(record.description.data(), record.description.size()), desc));

        picttest::Rgb expected;
        expected.width = desc.width;
        expected.height = desc.height;
        if (desc.codec == kCodecRaw) {
            expected.rgb = record.data;
        } else {
            testsupport::TempDir dir;
            testsupport::WriteFileBytes(dir.File("x.png"), record.data);
            ASSERT_EQ(testsupport::RunCommand("convert '" + dir.File("x.png") + "' -alpha off -depth 8 'rgb:" +
                                              dir.File("x.rgb") + "'"),
                      0);
            expected.rgb = testsupport::ReadFileBytes(dir.File("x.rgb"));
        }
        ASSERT_EQ(expected.rgb.size(), static_cast<size_t>(desc.width) * desc.height * 3);

        const picttest::DecodedPicture picture = picttest::ScanAndDecodeFile(path);
        ASSERT_EQ(picture.scan, kScanOk);
        ASSERT_FALSE(picture.bmp.empty());
        picttest::ExpectSamePixels(picttest::BmpToRgb(picture.bmp), expected);
    }
}

}  // namespace
