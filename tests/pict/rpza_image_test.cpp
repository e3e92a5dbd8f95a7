// Apple Video ('rpza') frames: small streams worked by hand from the documented
// layout, streams ffmpeg's encoder wrote from ImageMagick images, and streams built
// here with every opcode kind, each compared pixel for pixel with ffmpeg's decode.
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/byte_span.h"
#include "base/decoded_image.h"
#include "pict/quicktime_image.h"
#include "pict/rpza_image.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/rpza_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A stream: the chunk header with its length filled in by Finish().
class Stream {
public:
    Stream() : m_bytes{0xE1, 0, 0, 0} {}
    Stream& Byte(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    Stream& Word(uint16_t v) { return Byte(static_cast<uint8_t>(v >> 8)).Byte(static_cast<uint8_t>(v)); }
    Bytes Finish() const {
        Bytes b = m_bytes;
        const size_t n = b.size();
        b[1] = static_cast<uint8_t>(n >> 16);
        b[2] = static_cast<uint8_t>(n >> 8);
        b[3] = static_cast<uint8_t>(n);
        return b;
    }

private:
    Bytes m_bytes;
};

QuickTimeDecodeResult Decode(const Bytes& stream, int32_t width, int32_t height, DecodedImage& out) {
    return DecodeRpza(width, height, ByteSpan{stream.data(), static_cast<int32_t>(stream.size())}, out);
}

// Our pixels as RGB bytes row by row, for comparing with a reference decode.
Bytes RgbOf(const DecodedImage& image) {
    EXPECT_EQ(image.bytesPerPixel, 3);
    return image.pixels;
}

void ExpectSameRgb(const Bytes& got, const Bytes& want, int32_t width) {
    ASSERT_EQ(got.size(), want.size());
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); i += 3) {
        if (got[i] == want[i] && got[i + 1] == want[i + 1] && got[i + 2] == want[i + 2]) continue;
        if (++differing <= 5) {
            const size_t pixel = i / 3;
            ADD_FAILURE() << "pixel " << pixel % static_cast<size_t>(width) << "," << pixel / static_cast<size_t>(width)
                          << ": ours " << int{got[i]} << " " << int{got[i + 1]} << " " << int{got[i + 2]}
                          << ", reference " << int{want[i]} << " " << int{want[i + 1]} << " " << int{want[i + 2]};
        }
    }
    EXPECT_EQ(differing, 0u);
}

using Rgb = std::array<uint8_t, 3>;
Bytes Pixels(const std::vector<Rgb>& rgb) {
    Bytes b;
    for (const Rgb& p : rgb) b.insert(b.end(), p.begin(), p.end());
    return b;
}

struct HandCase {
    const char* name;
    int32_t width;
    int32_t height;
    Bytes stream;
    std::vector<Rgb> expected;
};

constexpr Rgb kRed{0xFF, 0, 0};
constexpr Rgb kGreen{0, 0xFF, 0};
constexpr Rgb kBlue{0, 0, 0xFF};
constexpr Rgb kBlack{0, 0, 0};

// Worked from the documented layout. Components expand from 5 bits by repeating
// their high bits (31 is 255, 10 is 82, 20 is 165). The blends of a four-colour
// block with A = red 31 and B = blue 31 are (11 * 31) / 32 = 10 and (21 * 31) / 32 =
// 20 of each, rounded down; index 0 is B, 3 is A.
std::vector<HandCase> HandCases() {
    return {
        {"fill run over two blocks clipped to 5 x 3", 5, 3, Stream().Byte(0xA1).Word(0x7C00).Finish(),
         std::vector<Rgb>(15, kRed)},
        {"skipped block stays black, next filled", 8, 1, Stream().Byte(0x80).Byte(0xA0).Word(0x83E0).Finish(),
         {kBlack, kBlack, kBlack, kBlack, kGreen, kGreen, kGreen, kGreen}},
        {"four colours B, blends, A from the leftmost pixel", 4, 2,
         Stream().Byte(0xC0).Word(0x7C00).Word(0x001F).Byte(0x1B).Byte(0xE4).Byte(0).Byte(0).Finish(),
         {kBlue, {82, 0, 165}, {165, 0, 82}, kRed, kRed, {165, 0, 82}, {82, 0, 165}, kBlue}},
        {"one four-colour block of a colour word pair (B flagged)", 4, 1,
         Stream().Word(0x7C00).Word(0x801F).Byte(0x1B).Byte(0).Byte(0).Byte(0).Finish(),
         {kBlue, {82, 0, 165}, {165, 0, 82}, kRed}},
        {"sixteen colours row by row, flag bits ignored, clipped to 2 x 2", 2, 2,
         Stream()
             .Word(0x7C00).Word(0x03E0).Word(0x001F).Word(0x001F)
             .Word(0x0421).Word(0xFFFF).Word(0x001F).Word(0x001F)
             .Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0)
             .Finish(),
         {kRed, kGreen, {8, 8, 8}, {255, 255, 255}}},
        {"a run longer than the blocks left ends the frame", 4, 4, Stream().Byte(0xBF).Word(0x001F).Finish(),
         std::vector<Rgb>(16, kBlue)},
        {"bytes after the chunk's length are not read", 4, 1,
         [] {
             Bytes b = Stream().Byte(0xA0).Word(0x001F).Finish();
             b.push_back(0xE0);  // an opcode with no meaning, outside the chunk
             return b;
         }(),
         std::vector<Rgb>(4, kBlue)},
    };
}

TEST(Rpza, DecodesHandWorkedStreams) {
    for (const HandCase& c : HandCases()) {
        SCOPED_TRACE(c.name);
        DecodedImage out;
        ASSERT_EQ(Decode(c.stream, c.width, c.height, out), kQtDecoded);
        ASSERT_EQ(out.width, c.width);
        ASSERT_EQ(out.height, c.height);
        ExpectSameRgb(RgbOf(out), Pixels(c.expected), c.width);
    }
}

TEST(Rpza, DamagedStreamsAreRefused) {
    const Bytes good = Stream().Byte(0xA3).Word(0x7C00).Finish();  // 4 blocks of 8 x 8
    Bytes badTag = good;
    badTag[0] = 0xE2;
    Bytes shortLength = good;
    shortLength[3] = 3;
    const Bytes cut(good.begin(), good.end() - 1);
    struct Case {
        const char* name;
        Bytes stream;
    };
    const Case cases[] = {
        {"not the chunk tag", badTag},
        {"chunk length below its header", shortLength},
        {"fill colour cut short", cut},
        {"header only", Stream().Finish()},
        {"fewer blocks than the frame holds", Stream().Byte(0xA2).Word(0x7C00).Finish()},
        {"undocumented opcode kind 0xE0", Stream().Byte(0xE3).Word(0x7C00).Finish()},
        {"four-colour run missing a block's indices",
         Stream().Byte(0xC3).Word(1).Word(2).Byte(0).Byte(0).Byte(0).Byte(0).Finish()},
        {"sixteen colours cut after ten", [] {
             Stream s;
             for (int i = 0; i < 10; ++i) s.Word(0x0421);
             return s.Finish();
         }()},
        {"chunk length beyond the data, blocks missing", [] {
             Bytes b = Stream().Byte(0xA0).Word(0x7C00).Finish();
             b[3] = 0x40;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        DecodedImage out;
        EXPECT_EQ(Decode(c.stream, 8, 8, out), kQtDataDamaged) << c.name;
        EXPECT_TRUE(out.pixels.empty()) << c.name;
    }
    DecodedImage out;
    EXPECT_EQ(Decode(good, 8, 8, out), kQtDecoded);
}

// A stream with every opcode kind, colours and indices at random (fixed seed): runs
// of skipped, filled and four-colour blocks, single four-colour blocks and
// sixteen-colour blocks, over a frame that is no multiple of 4 either way.
Bytes RandomStream(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    auto colour = [&] { return static_cast<uint16_t>(rng() & 0x7FFF); };
    const int64_t blocks = int64_t{(width + 3) / 4} * ((height + 3) / 4);
    Stream s;
    int64_t drawn = 0;
    while (drawn < blocks) {
        const int64_t left = blocks - drawn;
        int32_t run = static_cast<int32_t>(rng() % 32) + 1;
        if (run > left) run = static_cast<int32_t>(left);
        switch (rng() % 5) {
            case 0:
                run = run > 3 ? 3 : run;
                s.Byte(static_cast<uint8_t>(0x80 | (run - 1)));
                break;
            case 1:
                s.Byte(static_cast<uint8_t>(0xA0 | (run - 1))).Word(colour());
                break;
            case 2:
                s.Byte(static_cast<uint8_t>(0xC0 | (run - 1))).Word(colour()).Word(colour());
                for (int32_t i = 0; i < 4 * run; ++i) s.Byte(static_cast<uint8_t>(rng()));
                break;
            case 3:
                run = 1;
                s.Word(colour()).Word(static_cast<uint16_t>(0x8000 | colour()));
                for (int i = 0; i < 4; ++i) s.Byte(static_cast<uint8_t>(rng()));
                break;
            default:
                run = 1;
                for (int i = 0; i < 16; ++i) s.Word(colour());
                break;
        }
        drawn += run;
    }
    return s.Finish();
}

TEST(RpzaReference, StreamsWithEveryOpcodeDecodeAsFfmpegDecodes) {
    if (!testsupport::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: Apple Video unchecked against it";
    testsupport::TempDir dir;
    struct Case {
        int32_t width, height;
        uint32_t seed;
    };
    for (const Case& c : {Case{61, 38, 1}, Case{64, 64, 2}, Case{3, 5, 3}, Case{130, 9, 4}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Bytes stream = RandomStream(c.width, c.height, c.seed);
        Bytes reference;
        ASSERT_TRUE(testsupport::ReferenceRpzaDecode(dir.path(), stream, c.width, c.height, reference));
        DecodedImage out;
        ASSERT_EQ(Decode(stream, c.width, c.height, out), kQtDecoded);
        ExpectSameRgb(RgbOf(out), reference, c.width);
    }
}

// Images ImageMagick draws, encoded by ffmpeg (its thresholds chosen to bring out
// fills and four-colour blocks besides the sixteen-colour ones).
struct EncodedCase {
    const char* name;
    int32_t width, height;
    const char* image;    // ImageMagick arguments before the output file
    const char* options;  // ffmpeg encoder options
};
const EncodedCase kEncodedCases[] = {
    {"gradient", 37, 23, "-size 37x23 gradient:red-blue", ""},
    {"plasma", 37, 23, "-seed 7 -size 37x23 plasma:", "-sixteen_color_thresh 24"},
    {"flat_areas", 21, 13,
     "-size 21x13 xc:'#336699' -fill '#cc2200' -draw 'rectangle 3,2 12,9'",
     "-sixteen_color_thresh 24 -start_one_color_thresh 6 -continue_one_color_thresh 6"},
    {"noise", 9, 7, "-seed 5 -size 9x7 xc: +noise Random", ""},
};

class RpzaEncoded : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(RpzaEncoded, DecodesAsFfmpegDecodes) {
    const EncodedCase& c = GetParam();
    if (!testsupport::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: Apple Video unchecked against it";
    if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed: no source image";
    testsupport::TempDir dir;
    const std::string png = dir.File("x.png");
    const std::string mov = dir.File("x.mov");
    ASSERT_EQ(testsupport::RunCommand("convert " + std::string(c.image) + " '" + png + "'"), 0);
    ASSERT_TRUE(testsupport::EncodeRpzaMovie(png, c.options, mov));
    const Bytes movie = testsupport::ReadFileBytes(mov);
    Bytes stream;
    ASSERT_TRUE(testsupport::FirstMovieSample(movie, stream));
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(stream[0], 0xE1);
    Bytes reference;
    ASSERT_TRUE(testsupport::DecodeMovieRgb(mov, reference));

    DecodedImage out;
    ASSERT_EQ(Decode(stream, c.width, c.height, out), kQtDecoded);
    ExpectSameRgb(RgbOf(out), reference, c.width);
}

INSTANTIATE_TEST_SUITE_P(Rpza, RpzaEncoded, ::testing::ValuesIn(kEncodedCases),
                         [](const ::testing::TestParamInfo<EncodedCase>& info) { return std::string(info.param.name); });

// The whole path: a picture file holding an Apple Video record (built by the test
// writer around a stream with every opcode) gives the stream's image.
TEST(RpzaReference, PictureOfARecordIsItsImage) {
    if (!testsupport::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: Apple Video unchecked against it";
    testsupport::TempDir dir;
    const int32_t width = 61, height = 38;
    testsupport::CompressedBand band;
    band.jpeg = RandomStream(width, height, 5);
    band.width = width;
    band.height = height;
    band.codec = "rpza";
    const testsupport::CompressedPict pict = testsupport::BuildCompressedPict({width, height, {band}});
    testsupport::WriteFileBytes(dir.File("x.pict"), pict.bytes);

    picttest::Rgb expected;
    expected.width = width;
    expected.height = height;
    ASSERT_TRUE(testsupport::ReferenceRpzaDecode(dir.path(), band.jpeg, width, height, expected.rgb));
    const picttest::DecodedPicture picture = picttest::ScanAndDecodeFile(dir.File("x.pict"));
    ASSERT_EQ(picture.scan, kScanOk);
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    picttest::ExpectSamePixels(picttest::BmpToRgb(picture.bmp), expected);
}

}  // namespace
