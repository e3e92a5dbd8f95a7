// DecodeBand end to end: differential tests against libjpeg-turbo in every layout,
// hand-built streams for restart jumps and early ends, band placement and clipping
// inside the picture's pixel rows.
#include <cstring>

#include <gtest/gtest.h>

#include "tests/jpeg/jpeg_test_streams.h"
#include "tests/support/jpeg_oracle.h"

namespace {

using jpegtest::BitWriter;
using jpegtest::Picture;

// Against libjpeg-turbo's accurate integer IDCT without fancy upsampling, the
// decoder's fixed-point arithmetic (unrounded luminance, chroma in 1/32 steps)
// stays within 2 levels per channel; its mean error is about 0.4 levels on photo
// content and at most about 0.75 on tiny or flat bands, where one channel's
// rounding can differ by 1 everywhere. Measured with the faults put in on
// purpose: a swapped chroma channel gives means of 47-85, two zig-zag entries
// swapped 5-14, rows one off 2-3 (its least on flat content), so 1.0 separates.
constexpr int kMaxLevels = 2;
constexpr double kMaxMean = 1.0;

using Layout = oracle::NamedSampling;
constexpr const auto& kLayouts = oracle::kBandSamplings;

oracle::Difference DecodeAndCompare(const std::vector<uint8_t>& jpeg, int width, int height, JpegResult* result = nullptr) {
    auto dec = jpegtest::NewDecoder();
    Picture picture(width, height);
    const JpegResult r = jpegtest::DecodeInto(*dec, jpeg, picture);
    if (result != nullptr) *result = r;
    const oracle::DecodeResult ref = oracle::DecodeJpeg(jpeg);
    EXPECT_TRUE(ref.ok) << ref.message;
    return oracle::CompareBmp24(picture.bmp.data(), width, height, ref.image, 0);
}

TEST(JpegMcu, MatchesLibjpegInEveryLayoutSizeAndPattern) {
    const std::pair<int, int> sizes[] = {{16, 16}, {48, 32}, {37, 29}, {100, 20}, {8, 8}, {1, 1}, {17, 9}, {9, 17}};
    const oracle::Pattern patterns[] = {oracle::Pattern::kPhoto, oracle::Pattern::kSaturated, oracle::Pattern::kFlat,
                                        oracle::Pattern::kGrey, oracle::Pattern::kNoise};
    int cases = 0;
    for (const Layout& layout : kLayouts) {
        for (const auto& [w, h] : sizes) {
            for (const oracle::Pattern pattern : patterns) {
                for (const int restart : {0, 1, 3}) {
                    oracle::EncodeOptions options;
                    options.sampling = layout.sampling;
                    options.restartInterval = restart;
                    options.quality = 50 + (cases % 6) * 10;  // 50 … 100
                    options.optimize = cases % 2 == 1;
                    const auto jpeg = oracle::EncodeJpeg(oracle::MakeImage(w, h, pattern, static_cast<uint32_t>(cases)),
                                                         options);
                    JpegResult result = kJpegRefused;  // until the decode says otherwise
                    const oracle::Difference d = DecodeAndCompare(jpeg, w, h, &result);
                    SCOPED_TRACE(::testing::Message() << layout.name << " " << w << "x" << h << " pattern "
                                                      << static_cast<int>(pattern) << " restart " << restart
                                                      << " quality " << options.quality);
                    ASSERT_EQ(result, kJpegOk);
                    EXPECT_EQ(d.pixelsCompared, int64_t{w} * h);
                    EXPECT_LE(d.maxAbs, kMaxLevels);
                    EXPECT_LT(d.mean, kMaxMean);
                    ++cases;
                }
            }
        }
    }
}

// Bands that end in a flat area pack their last blocks into a few bits of the last
// byte, right before FF D9 or a restart marker: the marker test must not take the
// marker as following before the rest of the MCU is read.
TEST(JpegMcu, FlatBandsDecodeTheirLastBlocks) {
    for (const Layout& layout : kLayouts) {
        for (const int restart : {0, 1, 2}) {
            oracle::RgbImage flat;
            flat.width = 16;
            flat.height = 16;
            flat.rgb.assign(16 * 16 * 3, 0);
            for (size_t i = 0; i < flat.rgb.size(); i += 3) {
                flat.rgb[i] = 120;
                flat.rgb[i + 1] = 130;
                flat.rgb[i + 2] = 140;
            }
            oracle::EncodeOptions options;
            options.sampling = layout.sampling;
            options.restartInterval = restart;
            const auto d = DecodeAndCompare(oracle::EncodeJpeg(flat, options), 16, 16);
            EXPECT_LE(d.maxAbs, kMaxLevels) << layout.name << " restart " << restart;
        }
    }
}

TEST(JpegMcu, SaturatedPicturesStayWithinTheBound) {
    for (const Layout& layout : kLayouts) {
        oracle::EncodeOptions options;
        options.sampling = layout.sampling;
        options.quality = 95;
        const auto d = DecodeAndCompare(
            oracle::EncodeJpeg(oracle::MakeImage(64, 48, oracle::Pattern::kSaturated, 3), options), 64, 48);
        EXPECT_LE(d.maxAbs, kMaxLevels) << layout.name;
        EXPECT_LT(d.mean, kMaxMean) << layout.name;
    }
}

TEST(JpegMcu, GreyBandsHaveEqualChannelsAndFlatBlocksGive128) {
    const auto jpeg = oracle::EncodeJpeg(oracle::MakeImage(30, 20, oracle::Pattern::kPhoto), {oracle::Sampling::kGray});
    auto dec = jpegtest::NewDecoder();
    Picture picture(30, 20);
    ASSERT_EQ(jpegtest::DecodeInto(*dec, jpeg, picture), kJpegOk);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const uint8_t* p = picture.At(x, y);
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
        }
    // Hand-built: every block DC 0, no AC.
    jpegtest::Stream s = jpegtest::GreyHeaders(16, 8);
    std::vector<uint8_t> data;
    BitWriter w(data);
    jpegtest::FlatGreyBlock(w);
    jpegtest::FlatGreyBlock(w);
    w.Marker(0xD9);
    s.Raw(data);
    Picture flat(16, 8);
    ASSERT_EQ(jpegtest::DecodeInto(*dec, s.bytes, flat), kJpegOk);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(flat.At(x, y)[1], 128);
}

// Which 8 x 8 grey MCUs of a hand-built band came out bright (DC +15 at quant 8:
// sample 143), flat (128) or black (never output).
std::string McuMap(const Picture& picture, int mcusPerRow, int mcuCount) {
    std::string map;
    for (int i = 0; i < mcuCount; ++i) {
        const uint8_t v = picture.At((i % mcusPerRow) * 8, (i / mcusPerRow) * 8)[0];
        map += v == 0 ? '.' : v == 128 ? 'o' : v == 143 ? '#' : '?';
    }
    return map;
}

// Restart interval 10 over 40 MCUs (5 per row): a restart marker after MCU 23 makes
// the next MCU 30; 24-29 are never output and stay black. Each interval's first
// block carries DC +15 and the others difference 0, so a DC predictor that was not
// reset at the marker would show as a brighter block.
TEST(JpegMcu, EarlyRestartMarkerSkipsToTheNextInterval) {
    jpegtest::Stream s = jpegtest::GreyHeaders(40, 64, 10);
    std::vector<uint8_t> data;
    BitWriter w(data);
    int marker = 0;
    for (const auto& [first, last] : {std::pair{0, 9}, {10, 19}, {20, 23}, {30, 39}}) {
        for (int i = first; i <= last; ++i) {
            if (i == first) {
                jpegtest::BrightGreyBlock(w);
            } else {
                jpegtest::FlatGreyBlock(w);
            }
        }
        w.Marker(last == 39 ? 0xD9 : static_cast<uint8_t>(0xD0 + marker++));
    }
    s.Raw(data);
    auto dec = jpegtest::NewDecoder();
    Picture picture(40, 64);
    ASSERT_EQ(jpegtest::DecodeInto(*dec, s.bytes, picture), kJpegOk);
    // Every block of an interval shows the predictor: +15 from its first block on.
    EXPECT_EQ(McuMap(picture, 5, 40), "##########"
                                      "##########"
                                      "####......"
                                      "##########");
}

TEST(JpegMcu, EarlyEoiLeavesTheRestBlack) {
    jpegtest::Stream s = jpegtest::GreyHeaders(40, 32);  // 20 MCUs
    std::vector<uint8_t> data;
    BitWriter w(data);
    jpegtest::BrightGreyBlock(w);
    for (int i = 1; i <= 5; ++i) jpegtest::FlatGreyBlock(w);
    w.Marker(0xD9);
    s.Raw(data);
    auto dec = jpegtest::NewDecoder();
    Picture picture(40, 32);
    ASSERT_EQ(jpegtest::DecodeInto(*dec, s.bytes, picture), kJpegOk);
    EXPECT_EQ(McuMap(picture, 5, 20), "######..............");
}

TEST(JpegMcu, DataEndingWithoutEoiEndsTheBand) {
    jpegtest::Stream s = jpegtest::GreyHeaders(40, 8);
    std::vector<uint8_t> data;
    BitWriter w(data);
    jpegtest::BrightGreyBlock(w);
    jpegtest::FlatGreyBlock(w);
    w.PadWithOnes();
    s.Raw(data);
    auto dec = jpegtest::NewDecoder();
    Picture picture(40, 8);
    ASSERT_EQ(jpegtest::DecodeInto(*dec, s.bytes, picture), kJpegOk);
    EXPECT_EQ(McuMap(picture, 5, 5), "##...");

    // A libjpeg band cut in half: the first half decodes as libjpeg decodes it.
    auto jpeg = oracle::EncodeJpeg(oracle::MakeImage(64, 64, oracle::Pattern::kPhoto), {});
    jpeg.resize(jpeg.size() / 2);
    Picture cut(64, 64);
    ASSERT_EQ(jpegtest::DecodeInto(*dec, jpeg, cut), kJpegOk);
    const oracle::RgbImage ref = oracle::DecodeJpeg(jpeg).image;
    oracle::RgbImage top = ref;
    top.height = 16;  // the first MCU row is surely complete
    top.rgb.resize(64 * 16 * 3);
    EXPECT_LE(oracle::CompareBmp24(cut.bmp.data(), 64, 64, top, 0).maxAbs, kMaxLevels);
}

TEST(JpegMcu, RefusedBandsWriteNothing) {
    const auto image = oracle::MakeImage(32, 16, oracle::Pattern::kPhoto);
    std::vector<std::vector<uint8_t>> streams;
    streams.push_back(oracle::EncodeJpeg(image, {oracle::Sampling::k411}));  // 4x1
    auto noScan = oracle::EncodeJpeg(image, {});
    noScan.resize(200);
    streams.push_back(noScan);
    streams.push_back({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    streams.push_back({});
    auto sof2 = oracle::EncodeJpeg(image, {});
    for (size_t i = 0; i + 1 < sof2.size(); ++i)
        if (sof2[i] == 0xFF && sof2[i + 1] == 0xC0) sof2[i + 1] = 0xC2;
    streams.push_back(sof2);
    for (const auto& jpeg : streams) {
        auto dec = jpegtest::NewDecoder();
        Picture picture(32, 16, 0x3C);
        EXPECT_EQ(jpegtest::DecodeInto(*dec, jpeg, picture), kJpegRefused);
        for (uint8_t b : picture.bmp) ASSERT_EQ(b, 0x3C);
    }
    // A picture with no pixel rows takes no band.
    auto dec = jpegtest::NewDecoder();
    const auto jpeg = oracle::EncodeJpeg(image, {});
    std::vector<uint8_t> headersOnly(54, 0x3C);
    EXPECT_EQ(dec->DecodeBand(jpeg.data(), static_cast<int32_t>(jpeg.size()), BandTarget{headersOnly.data(), 0, 0, 0},
                              0),
              kJpegRefused);
    for (uint8_t b : headersOnly) ASSERT_EQ(b, 0x3C);
}

// A band goes into the picture's image; the image's bitmap file then has the headers
// of the whole picture, and only the band's rows changed.
TEST(JpegMcu, WritesHeadersForTheWholePicture) {
    const auto jpeg = oracle::EncodeJpeg(oracle::MakeImage(20, 8, oracle::Pattern::kPhoto), {});
    auto dec = jpegtest::NewDecoder();
    CImage image;
    ASSERT_TRUE(image.Reset(PixelFormat::kBgr24, 20, 30));
    std::memset(image.Pixels(), 0x77, static_cast<size_t>(image.PixelBytes()));
    ASSERT_EQ(dec->DecodeBand(jpeg.data(), static_cast<int32_t>(jpeg.size()), ImageBandTarget(image),
                              int64_t{image.Stride()} * 10),
              kJpegOk);
    Picture picture(20, 30, 0x77);
    picture.bmp = BmpFileBytes(image);
    ASSERT_EQ(picture.Length(), 54 + picture.stride * 30);
    EXPECT_EQ(picture.bmp[0], 'B');
    EXPECT_EQ(picture.bmp[1], 'M');
    EXPECT_EQ(LoadLE32(picture.bmp.data() + 2), static_cast<uint32_t>(picture.Length()));
    EXPECT_EQ(LoadLE32(picture.bmp.data() + 10), 54u);
    EXPECT_EQ(LoadLE32(picture.bmp.data() + 18), 20u);
    EXPECT_EQ(LoadLE32(picture.bmp.data() + 22), 30u);
    EXPECT_EQ(LoadLE16(picture.bmp.data() + 28), 24);
    // Only the band's rows (picture rows 12-19) changed.
    for (int y = 0; y < 30; ++y) {
        if (y >= 12 && y < 20) continue;
        for (int i = 0; i < picture.stride; ++i) ASSERT_EQ(picture.bmp[54 + picture.stride * (29 - y) + i], 0x77) << y;
    }
    const auto d = oracle::CompareBmp24(picture.bmp.data(), 20, 30, oracle::DecodeJpeg(jpeg).image, 12);
    EXPECT_LE(d.maxAbs, kMaxLevels);
}

// A band reaching outside the buffer's pixel rows is clipped: its rows inside are
// decoded in place, and nothing outside the target's rows is written (guard bytes
// around the image stay as they were; ASan watches the rest).
TEST(JpegMcu, BandsOutsideTheBufferAreClipped) {
    const auto jpeg = oracle::EncodeJpeg(oracle::MakeImage(24, 32, oracle::Pattern::kPhoto), {});
    const auto ref = oracle::DecodeJpeg(jpeg).image;
    const int stride = 72;
    struct Case {
        int bandOffsetRows;  // band offset = stride * this (may be negative)
        int top;             // picture row of the band's top row, 20-row picture
    } cases[] = {{0, -12}, {-5, -7}, {-12, 0}, {10, -22}, {-40, 28}, {30, -42}};
    for (const Case& c : cases) {
        const int height = 20;
        const int length = 54 + stride * height;
        std::vector<uint8_t> buffer(static_cast<size_t>(length) + 64, 0x99);
        auto dec = jpegtest::NewDecoder();
        const int offset = stride * c.bandOffsetRows;
        ASSERT_EQ(dec->DecodeBand(jpeg.data(), static_cast<int32_t>(jpeg.size()),
                                  BandTarget{buffer.data() + 54, length - 54, 24, height}, offset),
                  kJpegOk);
        for (size_t i = 0; i < 54; ++i) ASSERT_EQ(buffer[i], 0x99);
        for (size_t i = static_cast<size_t>(length); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x99);
        const auto d = oracle::CompareBmp24(buffer.data(), 24, height, ref, c.top);
        EXPECT_LE(d.maxAbs, kMaxLevels) << "offset rows " << c.bandOffsetRows;
        const int visible = std::max(0, std::min(height, c.top + 32) - std::max(0, c.top));
        EXPECT_EQ(d.pixelsCompared, int64_t{visible} * 24);
    }
    // An offset that is no whole number of rows, before the first row: no row
    // touches the bytes before the rows.
    std::vector<uint8_t> buffer(54 + stride * 20, 0x99);
    auto dec = jpegtest::NewDecoder();
    ASSERT_EQ(dec->DecodeBand(jpeg.data(), static_cast<int32_t>(jpeg.size()),
                              BandTarget{buffer.data() + 54, stride * 20, 24, 20}, 10 - 54),
              kJpegOk);
    for (size_t i = 0; i < 54; ++i) ASSERT_EQ(buffer[i], 0x99);
}

// An offset far outside any target (beyond what 32-bit row numbers or 64-bit sums
// over it can hold) places no row: the band is decoded, nothing is written, and the
// undefined-behaviour sanitizer sees no overflow on the way.
TEST(JpegMcu, FarBandOffsetsWriteNothing) {
    const auto jpeg = oracle::EncodeJpeg(oracle::MakeImage(24, 32, oracle::Pattern::kPhoto), {});
    const int64_t stride = 72;
    const int64_t offsets[] = {INT64_MIN,
                               INT64_MIN + 1,
                               -(int64_t{1} << 62),
                               -stride * (int64_t{3} << 31),  // first row 3 * 2^31: not an int32
                               -stride * (int64_t{1} << 32) - 5,
                               int64_t{1} << 40,
                               INT64_MAX};
    for (const int64_t offset : offsets) {
        std::vector<uint8_t> buffer(static_cast<size_t>(stride) * 20, 0x99);
        auto dec = jpegtest::NewDecoder();
        const BandTarget target{buffer.data(), static_cast<int32_t>(buffer.size()), 24, 20};
        int64_t begin = -1, end = -1;
        ASSERT_EQ(dec->PlanBand(jpeg.data(), static_cast<int32_t>(jpeg.size()), target, offset, begin, end), kJpegOk)
            << offset;
        EXPECT_EQ(begin, end) << offset;
        ASSERT_EQ(dec->DecodeBand(jpeg.data(), static_cast<int32_t>(jpeg.size()), target, offset), kJpegOk) << offset;
        for (uint8_t b : buffer) ASSERT_EQ(b, 0x99) << offset;
    }
}

// A band narrower or wider than the picture is laid out with the picture's stride,
// so it lines up with the picture's rows, and is cut at the picture's width.
TEST(JpegMcu, BandsOfAnotherWidthUseThePicturesRows) {
    for (const int bandWidth : {16, 40, 64}) {
        const auto jpeg = oracle::EncodeJpeg(oracle::MakeImage(bandWidth, 16, oracle::Pattern::kPhoto), {});
        auto dec = jpegtest::NewDecoder();
        Picture picture(40, 16, 0x55);
        ASSERT_EQ(jpegtest::DecodeInto(*dec, jpeg, picture), kJpegOk);
        const auto d = oracle::CompareBmp24(picture.bmp.data(), 40, 16, oracle::DecodeJpeg(jpeg).image, 0);
        EXPECT_EQ(d.pixelsCompared, int64_t{std::min(bandWidth, 40)} * 16);
        EXPECT_LE(d.maxAbs, kMaxLevels) << bandWidth;
        EXPECT_LT(d.mean, kMaxMean) << bandWidth;
        for (int y = 0; y < 16; ++y)
            for (int x = bandWidth; x < 40; ++x) ASSERT_EQ(picture.At(x, y)[0], 0) << "cleared right of the band";
    }
}

// A malformed scan header (spectral selection 1..0) makes every block read no bits
// at all; the band's MCUs then all decode to the same blocks, here the zeroed ones
// of a fresh record (grey 128). A frame of 65500 x 65500 (the largest decoders take)
// in a small picture must not make the decoder run through all of its 2^26 MCUs to
// get there.
TEST(JpegMcu, ScansThatReadNothingFillTheVisibleArea) {
    jpegtest::Stream s;
    s.Marker(0xD8).Segment(0xDB, jpegtest::Dqt8(0, 8)).Segment(0xC0, jpegtest::Sof(65500, 65500, {{1, 1, 1, 0}}));
    std::vector<uint8_t> dht = jpegtest::DhtTable(0, 0, {1}, {0});
    const auto ac = jpegtest::DhtTable(1, 0, {1}, {0});
    dht.insert(dht.end(), ac.begin(), ac.end());
    s.Segment(0xC4, dht).Segment(0xDA, jpegtest::Sos({{1, 0, 0}}, 1, 0)).Raw({0x12, 0x34, 0x56});
    auto dec = jpegtest::NewDecoder();
    Picture picture(40, 24);
    ASSERT_EQ(dec->DecodeBand(s.bytes.data(), static_cast<int32_t>(s.bytes.size()), picture.Rows(),
                              -int64_t{picture.stride} * (65500 - 24)),
              kJpegOk);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(picture.At(x, y)[0], 128) << x << "," << y;
}

// One record serves all bands of a picture: a second band decodes correctly after
// a first of another layout, size and table set.
TEST(JpegMcu, OneRecordServesSeveralBands) {
    auto dec = jpegtest::NewDecoder();
    for (const Layout& layout : kLayouts) {
        oracle::EncodeOptions options;
        options.sampling = layout.sampling;
        options.optimize = true;
        options.restartInterval = 2;
        const auto jpeg = oracle::EncodeJpeg(oracle::MakeImage(33, 21, oracle::Pattern::kPhoto, 5), options);
        Picture picture(33, 21);
        ASSERT_EQ(jpegtest::DecodeInto(*dec, jpeg, picture), kJpegOk);
        const auto d = oracle::CompareBmp24(picture.bmp.data(), 33, 21, oracle::DecodeJpeg(jpeg).image, 0);
        EXPECT_LE(d.maxAbs, kMaxLevels) << layout.name;
    }
}

}  // namespace
