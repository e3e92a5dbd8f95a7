// The row pass (DC term, AddCoefficient) and the column pass, exactly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_tables.h"

namespace {

constexpr int32_t kWeights[8] = {22725, 19266, 12873, 4520, -4520, -12873, -19266, -22725};

// samples[x * 8 + y] after the column pass of a block holding one coefficient.
std::array<int32_t, 64> Transform(int k, int32_t value, uint16_t quant) {
    int32_t block[64] = {};
    if (k == 0) {
        JpegBandDecoder::SetDcTerm(block, value, quant);
    } else {
        JpegBandDecoder::AddCoefficient(block, k, value, quant);
    }
    std::array<int32_t, 64> samples{};
    JpegBandDecoder::IdctColumns(block, samples.data());
    return samples;
}

TEST(JpegIdct, DcOnlyGives64EqualSamples) {
    for (const int32_t f : {1, -3, 100, -1024}) {
        const auto s = Transform(0, f, 1);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(s[i], f * (1 << 17)) << "F " << f;
    }
    const auto q = Transform(0, 5, 16);  // F = predictor x quant
    EXPECT_EQ(q[27], 80 * (1 << 17));
}

TEST(JpegIdct, Position1VariesAlongEachRow) {
    const int32_t f = 3;
    const auto s = Transform(1, f, 1);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) ASSERT_EQ(s[x * 8 + y], 8 * f * kWeights[x]) << x << "," << y;
}

TEST(JpegIdct, Position2VariesDownEachColumn) {
    const int32_t f = -2;
    const auto s = Transform(2, f, 1);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) ASSERT_EQ(s[x * 8 + y], 8 * f * kWeights[y]) << x << "," << y;
}

// Positions 4 (1,1), 12 (2,2) and 63 (7,7): the zig-zag table, not k / 8, picks the
// row and column. Expected values follow the two passes' arithmetic by hand.
TEST(JpegIdct, ZigZagPositionsLandInTheirRowAndColumn) {
    struct Case {
        int k, u, v;
    } cases[] = {{4, 1, 1}, {12, 2, 2}, {63, 7, 7}, {5, 0, 2}, {3, 2, 0}, {62, 7, 6}};
    for (const Case& c : cases) {
        ASSERT_EQ(kZigZag[c.k].row, c.u);
        ASSERT_EQ(kZigZag[c.k].column, c.v);
        const int32_t f = 7;
        const auto s = Transform(c.k, f, 1);
        for (int x = 0; x < 8; ++x) {
            // Row u holds F * C[v][x]; the column pass scales it and spreads it with C[u][y].
            const int32_t rowValue = f * kCosine[c.v][x];
            const int32_t scaled = (c.u == 0 || c.u == 4) ? rowValue * 8 : rowValue >> 11;
            for (int y = 0; y < 8; ++y) {
                const int32_t weight = c.u == 0 ? 16384 : kCosine[c.u][y];
                const int32_t expected = (c.u == 0 || c.u == 4) ? scaled * (weight / 16384) : scaled * weight;
                ASSERT_EQ(s[x * 8 + y], expected) << "k " << c.k << " at " << x << "," << y;
            }
        }
    }
}

TEST(JpegIdct, CoefficientsAddUpAndQuantIsApplied) {
    int32_t block[64] = {};
    JpegBandDecoder::SetDcTerm(block, 2, 8);
    JpegBandDecoder::AddCoefficient(block, 1, 3, 4);
    JpegBandDecoder::AddCoefficient(block, 1, -1, 4);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(block[x], 16 * 16384 + 8 * kCosine[1][x]);
    for (int i = 8; i < 64; ++i) EXPECT_EQ(block[i], 0);
}

// The whole transform against the textbook inverse DCT in floating point (test
// only): every basis function within a fraction of a sample.
TEST(JpegIdct, MatchesTheTextbookTransform) {
    for (int k = 0; k < 64; ++k) {
        const int32_t f = 50;
        const auto s = Transform(k, f, 1);
        const int u = kZigZag[k].row, v = kZigZag[k].column;
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 8; ++y) {
                const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
                const double ref = 0.25 * cu * cv * f * std::cos((2 * x + 1) * v * std::numbers::pi / 16) *
                                   std::cos((2 * y + 1) * u * std::numbers::pi / 16);
                ASSERT_NEAR(s[x * 8 + y] / 1048576.0, ref, 0.05) << "k " << k;
            }
        }
    }
}

}  // namespace
