// The table-driven bit reader against the reference's byte-at-a-time reader, read by
// read: the same symbols, bits and marker-test results, and the same reader state in
// the record afterwards, on data built to meet every byte rule (stuffed 0xFF 00,
// markers met in the middle of data and after padding, a 0xFF as the very last byte,
// data running out inside a code), with tables whose codes are short, long (past the
// look-up) and damaged (ranges that match codes the list does not hold).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "jpeg/jpeg_bit_reader.h"
#include "jpeg/jpeg_code_skip.h"
#include "tests/jpeg/jpeg_test_streams.h"
#include "tests/reference/reference_band_decoder.h"

namespace {

using jpegtest::DhtTable;

struct TableCase {
    const char* name;
    std::vector<uint8_t> dht;  // one AC table 0
};

std::vector<TableCase> Tables() {
    std::array<uint8_t, 16> longCounts{};
    longCounts[0] = 1;   // 0
    longCounts[8] = 3;   // nine bits
    longCounts[12] = 4;  // thirteen bits
    longCounts[15] = 8;  // sixteen bits: length 16 ends at 0xFFFF
    std::vector<uint8_t> longSymbols;
    for (int i = 0; i < 16; ++i) longSymbols.push_back(static_cast<uint8_t>(0x11 * (i + 1)));
    // More codes of length 2 than two bits hold: the range runs over the all-ones code.
    std::array<uint8_t, 16> overfull{};
    overfull[1] = 6;
    // So many one-bit codes that the codes of ten bits and more run past 16 bits and
    // wrap: their list is no longer one range in order.
    std::array<uint8_t, 16> wrapping{};
    wrapping[0] = 200;
    wrapping[9] = 4;
    wrapping[10] = 4;
    std::vector<uint8_t> wrappingSymbols;
    for (int i = 0; i < 208; ++i) wrappingSymbols.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0x00 : 0x10 * (i % 16) + i % 11));
    return {
        {"short codes", DhtTable(1, 0, {0, 2, 1, 3}, {0x00, 0x01, 0x12, 0x23, 0xF0, 0x05})},
        {"codes past the look-up", DhtTable(1, 0, longCounts, longSymbols)},
        {"overfull length", DhtTable(1, 0, overfull, {0x00, 0x21, 0x32, 0x43, 0x54, 0x65})},
        {"one code", DhtTable(1, 0, {1}, {0x00})},
        {"codes past 16 bits", DhtTable(1, 0, wrapping, wrappingSymbols)},
    };
}

// Byte patterns with the rules' corner cases spread through random data.
std::vector<std::vector<uint8_t>> Streams(std::mt19937& rng) {
    std::vector<std::vector<uint8_t>> out = {
        {},
        {0xFF},
        {0x12, 0xFF},
        {0xFF, 0x00},
        {0xFF, 0xD0, 0xFF, 0xD1, 0x00},
        {0xAB, 0xFF, 0xFF, 0x00, 0xFF, 0xD9},
        {0x7F, 0xFF, 0xD3, 0x35, 0xFF, 0xC4, 0x01, 0xFF, 0xDA, 0xFF},
    };
    const uint8_t specials[] = {0xFF, 0x00, 0xD0, 0xD7, 0xD9, 0xC4, 0xDA, 0xE1, 0x7F, 0xFE};
    for (int n = 0; n < 120; ++n) {
        std::vector<uint8_t> s(rng() % 40);
        for (uint8_t& b : s) {
            const uint32_t r = rng() % 8;
            b = r < 3 ? specials[rng() % std::size(specials)] : static_cast<uint8_t>(rng());
        }
        out.push_back(s);
    }
    return out;
}

struct Pair {
    std::unique_ptr<JpegBandDecoder> dec = std::make_unique<JpegBandDecoder>();
    std::unique_ptr<jpegref::ReferenceBandDecoder> ref = std::make_unique<jpegref::ReferenceBandDecoder>();
    std::unique_ptr<uint8_t[]> data;

    Pair(const std::vector<uint8_t>& dht, const std::vector<uint8_t>& bytes) {
        dec->ParseDht(dht.data(), static_cast<int32_t>(dht.size()));
        ref->ParseDht(dht.data(), static_cast<int32_t>(dht.size()));
        data = std::make_unique<uint8_t[]>(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), data.get());
        for (JpegBandDecoder* d : {static_cast<JpegBandDecoder*>(dec.get()), static_cast<JpegBandDecoder*>(ref.get())}) {
            d->cursor = data.get();
            d->dataEnd = data.get() + bytes.size();
        }
        dec->bitMask = 0;
        dec->currentByte = 0;
        dec->readPastEnd = 0;
        dec->endOfScan = 0;
        ref->bitMask = 0;
        ref->currentByte = 0;
        ref->readPastEnd = 0;
        ref->endOfScan = 0;
    }

    // The record's state as the reference keeps it; of the current byte only the
    // unread bits count.
    void ExpectSameState(const char* where) const {
        const uint8_t unread = static_cast<uint8_t>(ref->bitMask == 0 ? 0 : (ref->bitMask << 1) - 1);
        EXPECT_EQ(dec->cursor - data.get(), ref->cursor - data.get()) << where;
        EXPECT_EQ(dec->bitMask, ref->bitMask) << where;
        EXPECT_EQ(dec->currentByte & unread, ref->currentByte & unread) << where;
        EXPECT_EQ(dec->readPastEnd, ref->readPastEnd) << where;
        EXPECT_EQ(dec->endOfScan, ref->endOfScan) << where;
    }
};

enum class Op { kSymbol, kBits, kMarker };

// Runs the same random reads on both: the record's one-shot reads (a reader taken
// over and handed back every time) or one JpegBitReader kept across all of them, as
// the scan loops do.
void RunBoth(const TableCase& table, const std::vector<uint8_t>& bytes, uint32_t seed, bool persistent) {
    Pair p(table.dht, bytes);
    std::mt19937 rng(seed);
    JpegBitReader reader(*p.dec);
    const uint16_t* lookup = p.dec->LookupFor(p.dec->acLengths[0]);
    for (int step = 0; step < 60 && p.ref->endOfScan == 0; ++step) {
        const uint32_t r = rng() % 10;
        const Op op = r < 5 ? Op::kSymbol : r < 8 ? Op::kBits : Op::kMarker;
        if (op == Op::kSymbol) {
            uint16_t refCode = 0;
            int refLength = -1;
            const int expected = p.ref->ReadSymbol(p.ref->acLengths[0], p.ref->acCodes[0], &refCode, &refLength);
            if (persistent) {
                reader.Need32();
                const HuffSymbol s = reader.Symbol(p.dec->acLengths[0], p.dec->acCodes[0], lookup);
                EXPECT_EQ(s.length == 0 ? -1 : s.symbol, expected) << table.name << " step " << step;
                EXPECT_EQ(s.length, refLength) << table.name << " step " << step;
                if (refLength > 0) {
                    EXPECT_EQ(s.code, refCode) << table.name << " step " << step;
                }
                EXPECT_EQ(reader.PastEnd(), p.ref->readPastEnd != 0) << table.name << " step " << step;
            } else {
                uint16_t code = 0;
                int length = -1;
                EXPECT_EQ(p.dec->ReadSymbol(p.dec->acLengths[0], p.dec->acCodes[0], &code, &length), expected)
                    << table.name << " step " << step;
                EXPECT_EQ(length, refLength) << table.name << " step " << step;
                if (refLength > 0) {
                    EXPECT_EQ(code, refCode) << table.name << " step " << step;
                }
            }
        } else if (op == Op::kBits) {
            const int n = 1 + static_cast<int>(rng() % 16);
            const uint32_t expected = p.ref->ReadRawBits(n);
            if (persistent) {
                reader.Need32();
                EXPECT_EQ(reader.Bits(n), expected) << table.name << " step " << step;
                EXPECT_EQ(reader.PastEnd(), p.ref->readPastEnd != 0) << table.name << " step " << step;
            } else {
                EXPECT_EQ(p.dec->ReadRawBits(n), expected) << table.name << " step " << step;
            }
        } else {
            for (int16_t& v : p.dec->dcPredictor) v = 7;
            for (int16_t& v : p.ref->dcPredictor) v = 7;
            const int expected = p.ref->MarkerAfterBlock();
            const int got = persistent ? reader.MarkerAfterBlock(*p.dec) : p.dec->MarkerAfterBlock();
            EXPECT_EQ(got, expected) << table.name << " step " << step;
            EXPECT_EQ(p.dec->dcPredictor[1], p.ref->dcPredictor[1]) << table.name << " step " << step;
            EXPECT_EQ(p.dec->endOfScan, p.ref->endOfScan) << table.name << " step " << step;
        }
        if (persistent) reader.WriteBack(*p.dec);
        p.ExpectSameState(table.name);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(BitReader, EveryReadMatchesTheReferenceReader) {
    std::mt19937 rng(20261220);
    const auto streams = Streams(rng);
    for (const TableCase& table : Tables()) {
        for (size_t i = 0; i < streams.size(); ++i) {
            for (bool persistent : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "stream " << i << (persistent ? " kept reader" : " one-shot"));
                RunBoth(table, streams[i], static_cast<uint32_t>(i * 7919 + 1), persistent);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// The look-ups settle exactly what matching one length at a time settles: for every
// 16-bit pattern, the same symbol and length from the table and from the walk, and
// the coefficient look-up the same code and magnitude bits.
TEST(BitReader, LookUpAgreesWithMatchingBitByBit) {
    for (const TableCase& table : Tables()) {
        JpegBandDecoder dec{};
        dec.ParseDht(table.dht.data(), static_cast<int32_t>(table.dht.size()));
        int settled = 0;
        for (uint32_t bits = 0; bits < 0x10000; ++bits) {
            const HuffSymbol slow = MatchCode(dec.acLengths[0], dec.acCodes[0], bits, 16);
            const uint16_t entry = dec.acLookup[0][bits >> (16 - kHuffLookupBits)];
            if (entry == 0) {
                ASSERT_TRUE(slow.length == 0 || slow.length > kHuffLookupBits) << table.name << " " << bits;
                continue;
            }
            ++settled;
            ASSERT_EQ(entry >> 9, slow.length) << table.name << " " << bits;
            ASSERT_EQ(static_cast<int>(entry & 0x1FF) - 1, slow.symbol) << table.name << " " << bits;
        }
        EXPECT_GT(settled, 0) << table.name;

        // A whole coefficient in one look-up: a code with run and size n >= 1 followed
        // by its n magnitude bits, or a code of size 0 (end of block, a run of zeros),
        // all inside the looked-up bits.
        for (uint32_t v = 0; v < (1u << kHuffLookupBits); ++v) {
            const uint32_t bits = v << (16 - kHuffLookupBits);
            const HuffSymbol slow = MatchCode(dec.acLengths[0], dec.acCodes[0], bits, 16);
            const int size = slow.symbol & 15;
            const bool whole = slow.length != 0 && slow.symbol >= 0 && slow.length + size <= kHuffLookupBits;
            const uint32_t entry = dec.acCoefficients[0][v];
            ASSERT_EQ(entry != 0, whole) << table.name << " " << v;
            if (!whole) continue;
            ASSERT_EQ(WholeCode::Length(entry), slow.length) << table.name << " " << v;
            ASSERT_EQ(WholeCode::Symbol(entry), slow.symbol) << table.name << " " << v;
            ASSERT_EQ(WholeCode::Used(entry), slow.length + size) << table.name << " " << v;
            ASSERT_EQ(WholeCode::Size(entry), size) << table.name << " " << v;
            // The end of block passes every position; any other code its run.
            if (slow.symbol == 0) {
                ASSERT_GT(WholeCode::Advance(entry), 63) << table.name << " " << v;
            } else {
                ASSERT_EQ(WholeCode::Advance(entry), slow.symbol >> 4) << table.name << " " << v;
            }
            if (size == 0) {
                ASSERT_EQ(WholeCode::Value(entry), 0) << table.name << " " << v;
                continue;
            }
            const uint32_t magnitude = (bits >> (16 - slow.length - size)) & ((1u << size) - 1);
            // The value by the sign rule worked by hand: a leading 0 bit stands for
            // magnitude - (2^size - 1).
            const int32_t value = (magnitude >> (size - 1)) != 0 ? static_cast<int32_t>(magnitude)
                                                                 : static_cast<int32_t>(magnitude) - ((1 << size) - 1);
            ASSERT_EQ(WholeCode::Value(entry), value) << table.name << " " << v;
        }
    }
}


// Block after block, the skip walk ends each block where the reference's block copy
// (code by code, a bit at a time) ends it: same cursor, bits and marker results, for
// every table case as the AC table with DC tables of short and of long codes, on
// random data with stuffed bytes and markers. Compared while every code matched and
// no bit came from beyond the data (past that the copy check gives the band up).
TEST(BitReader, SkipWalkEndsBlocksWhereTheReferenceDoes) {
    std::array<uint8_t, 16> longDc{};
    longDc[1] = 3;   // two bits
    longDc[10] = 4;  // eleven bits: with magnitude bits past the window
    longDc[13] = 5;  // fourteen bits: past the window itself
    const std::vector<std::vector<uint8_t>> dcTables = {
        DhtTable(0, 0, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
        DhtTable(0, 0, longDc, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
    };
    std::mt19937 rng(7741);
    int comparedBlocks = 0;
    int steppedWindows = 0;
    for (const TableCase& table : Tables()) {
        for (const std::vector<uint8_t>& dcTable : dcTables) {
            std::vector<uint8_t> dht = dcTable;
            dht.insert(dht.end(), table.dht.begin(), table.dht.end());
            for (int n = 0; n < 150; ++n) {
                std::vector<uint8_t> bytes(rng() % 200);
                for (uint8_t& b : bytes) {
                    const uint32_t r = rng() % 16;
                    // Mostly zero bits (short codes, long runs), some stuffed 0xFF 00
                    // and markers.
                    b = r < 6 ? static_cast<uint8_t>(rng() & rng() & rng()) : r < 7 ? 0xFF : static_cast<uint8_t>(rng());
                }
                Pair p(dht, bytes);
                p.ref->spectralStart = p.dec->spectralStart = 0;
                p.ref->spectralEnd = p.dec->spectralEnd = 63;
                const auto skip = std::make_unique<CodeSkipTables>();
                BlockTables tables = BlockTablesOf(*p.dec, 0, 0);
                tables.dcSkip = skip->Dc(*p.dec, 0);
                tables.acSkip = skip->Ac(*p.dec, 0);
                for (uint32_t w = 0; w < (1u << kCodeSkipBits); ++w) steppedWindows += tables.acSkip[w] != 0;
                JpegBitReader reader(*p.dec);
                for (int block = 0; block < 40 && p.ref->endOfScan == 0; ++block) {
                    WholeCodesCheck use;
                    WalkBlockCodes(reader, tables, true, 63, use);
                    const int got = reader.MarkerAfterBlock(*p.dec);
                    const int expected = p.ref->CopyBlock(0, 0) ? 1 : 0;
                    if (!use.whole || p.ref->readPastEnd != 0) break;
                    ASSERT_EQ(got, expected) << table.name << " stream " << n << " block " << block;
                    reader.WriteBack(*p.dec);
                    p.ExpectSameState(table.name);
                    if (::testing::Test::HasFailure()) return;
                    ++comparedBlocks;
                }
            }
        }
    }
    EXPECT_GT(comparedBlocks, 1000);
    EXPECT_GT(steppedWindows, 0);
}

}  // namespace
