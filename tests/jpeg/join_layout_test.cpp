// MCU geometry and the joined stream's restart intervals.
#include <gtest/gtest.h>

#include "jpeg/jpeg_join_layout.h"
#include "tests/jpeg/join_fixture.h"

namespace {

JpegBandDecoder Frame(int components, int h, int v) {
    JpegBandDecoder dec{};
    dec.componentCount = static_cast<uint8_t>(components);
    dec.samplingH[0] = static_cast<uint8_t>(h);
    dec.samplingV[0] = static_cast<uint8_t>(v);
    for (int c = 1; c < 3; ++c) dec.samplingH[c] = dec.samplingV[c] = 1;
    return dec;
}

TEST(JoinLayout, McuOfEveryAcceptedLayout) {
    struct Case {
        int components, h, v;
        int width, height, blocks;
        std::vector<uint8_t> slots;
    };
    const Case cases[] = {
        {3, 2, 2, 16, 16, 6, {0, 0, 0, 0, 1, 2}},
        {3, 2, 1, 16, 8, 4, {0, 0, 1, 2}},
        {3, 1, 2, 8, 16, 4, {0, 0, 1, 2}},
        {3, 1, 1, 8, 8, 3, {0, 1, 2}},
        {1, 1, 1, 8, 8, 1, {0}},
    };
    for (const Case& c : cases) {
        McuLayout layout;
        ASSERT_TRUE(McuLayoutOf(Frame(c.components, c.h, c.v), layout)) << c.h << "x" << c.v;
        EXPECT_EQ(layout.mcuWidth, c.width);
        EXPECT_EQ(layout.mcuHeight, c.height);
        ASSERT_EQ(layout.blocksPerMcu, c.blocks);
        EXPECT_EQ(std::vector<uint8_t>(layout.blockSlot, layout.blockSlot + c.blocks), c.slots);
    }
    McuLayout layout;
    EXPECT_FALSE(McuLayoutOf(Frame(3, 4, 1), layout));
    EXPECT_FALSE(McuLayoutOf(Frame(1, 2, 2), layout));
    EXPECT_FALSE(McuLayoutOf(Frame(2, 1, 1), layout));
    JpegBandDecoder chroma = Frame(3, 2, 2);
    chroma.samplingH[1] = 2;
    EXPECT_FALSE(McuLayoutOf(chroma, layout));
}

TEST(JoinLayout, CountsAndIntervals) {
    // A band of 640 x 16 with 2x2 luminance sampling: an interval of 40 MCUs.
    EXPECT_EQ(McuCount(640, 16, 16, 16), 40);
    EXPECT_EQ(McuCount(641, 17, 16, 16), 41 * 2);
    EXPECT_EQ(McuCount(0, 16, 16, 16), 0);
    EXPECT_EQ(ChooseRestartInterval(40, 40), 40);
    EXPECT_EQ(ChooseRestartInterval(65535, 5), 65535);
    // Too many MCUs for a DRI segment: the most whole rows that fit.
    EXPECT_EQ(ChooseRestartInterval(65536, 256), 255 * 256);
    EXPECT_EQ(ChooseRestartInterval(250 * 1000, 250), 262 * 250);
    EXPECT_EQ(ChooseRestartInterval(0, 10), 0);
    EXPECT_EQ(NextIntervalStart(0, 40), 40);
    EXPECT_EQ(NextIntervalStart(39, 40), 40);
    EXPECT_EQ(NextIntervalStart(40, 40), 80);
    EXPECT_FALSE(StartsInterval(0, 40));
    EXPECT_TRUE(StartsInterval(80, 40));
    EXPECT_FALSE(StartsInterval(81, 40));
}

TEST(JoinLayout, BandTooLargeForOneIntervalStillJoinsExactly) {
    // Band 0 holds 256 x 257 MCUs, more than a DRI segment can say: the joined stream
    // restarts every 255 MCU rows, inside band 0, and band 1 starts inside an interval
    // with its DC values carried over. libjpeg-turbo sees the bands' pixels exactly.
    oracle::EncodeOptions options;
    options.sampling = oracle::Sampling::kGray;
    options.quality = 75;
    const oracle::RgbImage picture = oracle::MakeImage(2048, 2064, oracle::Pattern::kGrey, 3);
    const auto bands = testsupport::EncodeBands(picture, {2056, 8}, options);
    const auto joined = jointest::JoinWhole(jointest::BuildPict(2048, 2064, bands), 2048, 2064);
    ASSERT_EQ(joined.result, kJoinOk);
    const std::vector<uint8_t> dri = {0xFF, 0xDD, 0x00, 0x04, 0xFF, 0x00};  // 65280
    EXPECT_NE(std::search(joined.bytes.begin(), joined.bytes.end(), dri.begin(), dri.end()), joined.bytes.end());
    const auto decoded = oracle::DecodeJpeg(joined.bytes);
    ASSERT_TRUE(decoded.ok) << decoded.message;
    EXPECT_EQ(decoded.warnings, 0) << decoded.message;
    EXPECT_EQ(oracle::CompareRgb(decoded.image, jointest::StackBandDecodes(bands, 2048)).maxAbs, 0);
}

}  // namespace
