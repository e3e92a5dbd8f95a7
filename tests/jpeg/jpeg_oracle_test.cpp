// The oracle itself: every sampling it is asked for really lands in the frame
// header, and its decode of its own output stays close to the source picture, so a
// differential test against it means something.
#include <gtest/gtest.h>

#include "tests/support/jpeg_oracle.h"

namespace {

// H and V of the first frame component, and the component count, read from SOF0.
bool FrameSampling(const std::vector<uint8_t>& jpeg, int& components, int& h, int& v) {
    for (size_t i = 2; i + 10 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            components = jpeg[i + 9];
            h = jpeg[i + 11] >> 4;
            v = jpeg[i + 11] & 15;
            return true;
        }
    }
    return false;
}

struct SamplingCase {
    oracle::Sampling sampling;
    int components, h, v;
};

TEST(JpegOracle, EncodesTheRequestedSamplingAndDecodesCloseToTheSource) {
    const SamplingCase cases[] = {
        {oracle::Sampling::k420, 3, 2, 2}, {oracle::Sampling::k422, 3, 2, 1}, {oracle::Sampling::k444, 3, 1, 1},
        {oracle::Sampling::kGray, 1, 1, 1}, {oracle::Sampling::k440, 3, 1, 2}, {oracle::Sampling::k411, 3, 4, 1},
    };
    const oracle::RgbImage source = oracle::MakeImage(53, 37, oracle::Pattern::kPhoto, 3);
    for (const SamplingCase& c : cases) {
        oracle::EncodeOptions options;
        options.sampling = c.sampling;
        options.quality = 95;
        const std::vector<uint8_t> jpeg = oracle::EncodeJpeg(source, options);
        int components = 0, h = 0, v = 0;
        ASSERT_TRUE(FrameSampling(jpeg, components, h, v));
        EXPECT_EQ(components, c.components);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(v, c.v);
        const oracle::DecodeResult decoded = oracle::DecodeJpeg(jpeg);
        ASSERT_TRUE(decoded.ok) << decoded.message;
        EXPECT_EQ(decoded.warnings, 0);
        EXPECT_EQ(decoded.image.width, 53);
        EXPECT_EQ(decoded.image.height, 37);
        if (c.sampling != oracle::Sampling::kGray) {
            EXPECT_LT(oracle::CompareRgb(decoded.image, source).mean, 12.0);
        }
    }
}

TEST(JpegOracle, CountsWarningsOnTruncatedDataAndFailsOnGarbage) {
    const oracle::RgbImage source = oracle::MakeImage(64, 64, oracle::Pattern::kNoise, 5);
    std::vector<uint8_t> jpeg = oracle::EncodeJpeg(source, {});
    jpeg.resize(jpeg.size() / 2);
    const oracle::DecodeResult truncated = oracle::DecodeJpeg(jpeg);
    EXPECT_TRUE(truncated.ok);
    EXPECT_GT(truncated.warnings, 0);
    const std::vector<uint8_t> garbage = {0x12, 0x34, 0x56};
    EXPECT_FALSE(oracle::DecodeJpeg(garbage).ok);
}

TEST(JpegOracle, RestartIntervalIsWritten) {
    oracle::EncodeOptions options;
    options.restartInterval = 3;
    const std::vector<uint8_t> jpeg = oracle::EncodeJpeg(oracle::MakeImage(64, 32, oracle::Pattern::kPhoto), options);
    int restarts = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) ++restarts;
    EXPECT_EQ(restarts, 2);  // 8 MCUs of 16 x 16 in intervals of 3
}

}  // namespace
