// Output Huffman tables of the band joiner: codes taken from a decoder table,
// canonical codes of a DHT table, and optimal tables from symbol counts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_join_tables.h"

namespace {

// The luminance DC table of T.81 Annex K.3.
const uint8_t kLumaDcBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kLumaDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

HuffSpec LumaDcSpec() {
    HuffSpec spec{};
    std::memcpy(spec.bits, kLumaDcBits, sizeof kLumaDcBits);
    std::memcpy(spec.values, kLumaDcValues, sizeof kLumaDcValues);
    spec.count = 12;
    return spec;
}

// Sum of 2^(16 - length) over all codes: below 2^16 when some pattern, in particular
// the all-ones one, is left free.
uint64_t KraftSum(const HuffSpec& spec) {
    uint64_t sum = 0;
    for (int length = 1; length <= 16; ++length) sum += uint64_t{spec.bits[length]} << (16 - length);
    return sum;
}

int CodeCount(const HuffSpec& spec) {
    int n = 0;
    for (int length = 1; length <= 16; ++length) n += spec.bits[length];
    return n;
}

TEST(JoinTables, CanonicalCodesOfTheStandardDcTable) {
    HuffEncodeTable table;
    BuildEncodeTableFromSpec(LumaDcSpec(), table);
    // Annex K.3, Table K.3: category 0 is 00, 1 is 010, 5 is 110, 6 is 1110, 11 is 111111110.
    EXPECT_EQ(table.size[0], 2);
    EXPECT_EQ(table.code[0], 0b00);
    EXPECT_EQ(table.size[1], 3);
    EXPECT_EQ(table.code[1], 0b010);
    EXPECT_EQ(table.size[5], 3);
    EXPECT_EQ(table.code[5], 0b110);
    EXPECT_EQ(table.size[6], 4);
    EXPECT_EQ(table.code[6], 0b1110);
    EXPECT_EQ(table.size[11], 9);
    EXPECT_EQ(table.code[11], 0b111111110);
    EXPECT_EQ(table.size[12], 0);
}

TEST(JoinTables, DecoderTableGivesTheSameCodesAsTheSegment) {
    std::vector<uint8_t> dht = {0x00};
    dht.insert(dht.end(), kLumaDcBits + 1, kLumaDcBits + 17);
    dht.insert(dht.end(), kLumaDcValues, kLumaDcValues + 12);
    JpegBandDecoder dec{};
    dec.ParseDht(dht.data(), static_cast<int32_t>(dht.size()));
    HuffEncodeTable fromDecoder;
    BuildEncodeTable(dec.dcLengths[0], dec.dcCodes[0], 16, fromDecoder);
    HuffEncodeTable fromSpec;
    BuildEncodeTableFromSpec(LumaDcSpec(), fromSpec);
    for (int s = 0; s < 256; ++s) {
        EXPECT_EQ(fromDecoder.size[s], fromSpec.size[s]) << "symbol " << s;
        if (fromSpec.size[s] != 0) {
            EXPECT_EQ(fromDecoder.code[s], fromSpec.code[s]) << "symbol " << s;
        }
    }
}

TEST(JoinTables, ZeroedTableWritesNothing) {
    JpegBandDecoder dec{};
    HuffEncodeTable table;
    BuildEncodeTable(dec.acLengths[2], dec.acCodes[2], 256, table);
    SymbolCounts counts{};
    EXPECT_TRUE(TableCoversCounts(table, counts));
    counts.count[0] = 1;
    EXPECT_FALSE(TableCoversCounts(table, counts));
}

TEST(JoinTables, OptimalTableOfTwoSymbols) {
    // Counts 10 and 5 plus the reserved slot: the frequent symbol gets a 1-bit code,
    // the other a 2-bit one, and the all-ones pattern 11 stays free.
    SymbolCounts counts{};
    counts.count[0x00] = 5;
    counts.count[0x11] = 10;
    HuffSpec spec;
    BuildOptimalSpec(counts, spec);
    EXPECT_EQ(spec.count, 2);
    EXPECT_EQ(spec.bits[1], 1);
    EXPECT_EQ(spec.bits[2], 1);
    EXPECT_EQ(spec.values[0], 0x11);
    EXPECT_EQ(spec.values[1], 0x00);
    HuffEncodeTable table;
    BuildEncodeTableFromSpec(spec, table);
    EXPECT_EQ(table.code[0x11], 0b0);
    EXPECT_EQ(table.code[0x00], 0b10);
}

TEST(JoinTables, OptimalTableOfOneSymbolAndOfNone) {
    SymbolCounts one{};
    one.count[7] = 123;
    HuffSpec spec;
    BuildOptimalSpec(one, spec);
    ASSERT_EQ(spec.count, 1);
    EXPECT_EQ(spec.values[0], 7);
    EXPECT_EQ(spec.bits[1], 1);  // code 0; the pattern 1 is left free

    SymbolCounts none{};
    BuildOptimalSpec(none, spec);
    ASSERT_EQ(spec.count, 1);
    EXPECT_EQ(spec.values[0], 0);
}

TEST(JoinTables, OptimalTablesStayWithinSixteenBits) {
    // Fibonacci counts build the deepest possible tree (every merge takes the
    // previous one); 40 symbols would need codes of 40 bits without the limit.
    SymbolCounts counts{};
    uint64_t a = 1;
    uint64_t b = 1;
    for (int s = 0; s < 40; ++s) {
        counts.count[s] = a;
        const uint64_t next = a + b;
        a = b;
        b = next;
    }
    // And every other symbol once, as a full AC table can have.
    for (int s = 40; s < 256; ++s) counts.count[s] = 1;
    HuffSpec spec;
    BuildOptimalSpec(counts, spec);
    EXPECT_EQ(spec.count, 256);
    EXPECT_EQ(CodeCount(spec), 256);
    EXPECT_LT(KraftSum(spec), uint64_t{1} << 16);
    HuffEncodeTable table;
    BuildEncodeTableFromSpec(spec, table);
    EXPECT_TRUE(TableCoversCounts(table, counts));
    for (int s = 0; s < 256; ++s) {
        EXPECT_GE(table.size[s], 1);
        EXPECT_LE(table.size[s], 16);
        EXPECT_NE(table.code[s], (1u << table.size[s]) - 1) << "all-ones code for symbol " << s;
    }
    // More frequent symbols never get longer codes.
    EXPECT_LE(table.size[39], table.size[20]);
    EXPECT_LE(table.size[20], table.size[100]);
}

TEST(JoinTables, OptimalTableIsNoWorseThanTheStandardOne) {
    // Counts shaped like a photo's DC categories: the optimal table never costs more
    // bits than the standard table for the counts it was built from.
    SymbolCounts counts{};
    const uint64_t shape[12] = {900, 1200, 1500, 1300, 800, 400, 150, 40, 9, 2, 1, 0};
    for (int s = 0; s < 12; ++s) counts.count[s] = shape[s];
    HuffSpec spec;
    BuildOptimalSpec(counts, spec);
    HuffEncodeTable optimal;
    HuffEncodeTable standard;
    BuildEncodeTableFromSpec(spec, optimal);
    BuildEncodeTableFromSpec(LumaDcSpec(), standard);
    uint64_t optimalBits = 0;
    uint64_t standardBits = 0;
    for (int s = 0; s < 12; ++s) {
        optimalBits += counts.count[s] * optimal.size[s];
        standardBits += counts.count[s] * standard.size[s];
    }
    EXPECT_LE(optimalBits, standardBits);
    EXPECT_EQ(optimal.size[11], 0);  // never counted, never given a code
    EXPECT_LT(KraftSum(spec), uint64_t{1} << 16);
}

TEST(JoinTables, DhtTableBytes) {
    uint8_t out[17 + 256];
    const size_t n = WriteDhtTable(1, 1, LumaDcSpec(), out);
    ASSERT_EQ(n, 17u + 12u);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(0, std::memcmp(out + 1, kLumaDcBits + 1, 16));
    EXPECT_EQ(0, std::memcmp(out + 17, kLumaDcValues, 12));
}

}  // namespace
