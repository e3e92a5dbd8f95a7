#include "pict/packbits_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// PackBits as its definition reads, one item at a time: flag n >= 0 is n + 1 bytes as
// stored, n < 0 one byte standing for 1 - n copies; a literal the chunk cuts short
// keeps the bytes it has, a repeat without its byte ends the chunk. Items at limit
// and beyond are counted only.
int64_t PlainUnpack(const std::vector<uint8_t>& chunk, std::vector<uint8_t>& out, int64_t limit) {
    int64_t x = 0;
    size_t at = 0;
    auto put = [&](uint8_t v) {
        if (x < limit) out[static_cast<size_t>(x)] = v;
        ++x;
    };
    while (at < chunk.size()) {
        const int flag = static_cast<int8_t>(chunk[at++]);
        if (flag >= 0) {
            for (int i = 0; i <= flag && at < chunk.size(); ++i) put(chunk[at++]);
        } else {
            if (at >= chunk.size()) break;
            const uint8_t v = chunk[at++];
            for (int i = 0; i < 1 - flag; ++i) put(v);
        }
    }
    return x;
}

// Chunks of the kinds pictures hold: long literals (photographs), short runs of both
// kinds (drawings), the longest repeats, and ends that cut a run short.
std::vector<uint8_t> MakeChunk(std::mt19937& random, int style) {
    std::vector<uint8_t> chunk;
    const int runs = static_cast<int>(random() % 40);
    for (int r = 0; r < runs; ++r) {
        const bool literal = style == 0 ? random() % 8 != 0 : random() % 2 == 0;
        const int length = style == 2 ? 128 : static_cast<int>(random() % (style == 0 ? 128 : 6)) + 1;
        if (literal) {
            chunk.push_back(static_cast<uint8_t>(length - 1));
            for (int i = 0; i < length; ++i) chunk.push_back(static_cast<uint8_t>(random()));
        } else {
            const int copies = std::min(length + 1, 129);
            chunk.push_back(static_cast<uint8_t>(1 - copies));
            chunk.push_back(static_cast<uint8_t>(random()));
        }
    }
    if (!chunk.empty() && random() % 3 == 0) chunk.resize(random() % chunk.size());
    return chunk;
}

TEST(PackBitsRuns, OneByteItemsMatchAPlainReadingForEveryLimit) {
    std::mt19937 random(20261220);
    constexpr size_t kGuard = 300;
    for (int trial = 0; trial < 3000; ++trial) {
        const int style = trial % 3;
        const std::vector<uint8_t> chunk = MakeChunk(random, style);
        std::vector<uint8_t> wholeRow(8000, 0);
        const int64_t total = PlainUnpack(chunk, wholeRow, static_cast<int64_t>(wholeRow.size()));
        // Limits below, at and past the items the chunk holds, and next to the sizes
        // the fast moves need.
        const int64_t limits[] = {0, 1, 128, 129, 130, total / 2, total - 129, total - 1, total, total + 1, total + 200};
        for (const int64_t limit : limits) {
            if (limit < 0) continue;
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " limit " << limit << " items " << total);
            std::vector<uint8_t> expected(static_cast<size_t>(limit) + kGuard, 0);
            const int64_t expectedItems = PlainUnpack(chunk, expected, limit);
            // Beyond limit the buffer is not ours: marked, it must come back as it was.
            std::vector<uint8_t> out(static_cast<size_t>(limit) + kGuard, 0);
            for (size_t i = static_cast<size_t>(limit); i < out.size(); ++i) out[i] = expected[i] = 0xA5;
            ByteReader reader(chunk.data(), chunk.size());
            EXPECT_EQ(UnpackRuns8Into(reader, out.data(), limit), expectedItems);
            EXPECT_TRUE(reader.AtEnd());
            ASSERT_EQ(out, expected);
            ByteReader counted(chunk.data(), chunk.size());
            EXPECT_EQ(CountRuns8(counted), total);
        }
    }
}

}  // namespace
