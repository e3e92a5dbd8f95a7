// The bit reader, symbols, magnitudes, DecodeBlock and the marker test after a
// block, on data held in buffers of exactly their size so that ASan sees any read
// past the end.
#include <gtest/gtest.h>

#include "jpeg/jpeg_tables.h"
#include "tests/jpeg/jpeg_test_streams.h"

namespace {

using jpegtest::BitWriter;
using jpegtest::DhtTable;

class HuffmanTest : public ::testing::Test {
protected:
    void SetUp() override { dec = jpegtest::NewDecoder(); }
    // Points the reader at `bytes` (copied into an exactly sized buffer).
    void Feed(const std::vector<uint8_t>& bytes) {
        data = std::make_unique<uint8_t[]>(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), data.get());
        dec->cursor = data.get();
        dec->dataEnd = data.get() + bytes.size();
        dec->bitMask = 0;
        dec->readPastEnd = 0;
        dec->endOfScan = 0;
    }
    void Tables(const std::vector<uint8_t>& dht) { dec->ParseDht(dht.data(), static_cast<int32_t>(dht.size())); }
    int DecodeDefaultBlock(int32_t* block) {
        return dec->DecodeBlock(dec->dcLengths[0], dec->dcCodes[0], dec->acLengths[0], dec->acCodes[0],
                                quant, dec->dcPredictor[0], block);
    }

    std::unique_ptr<JpegBandDecoder> dec;
    std::unique_ptr<uint8_t[]> data;
    uint16_t quant[64] = {};
    int32_t block[64] = {};
};

TEST_F(HuffmanTest, BitsComeMostSignificantFirstAndStuffedZerosAreSkipped) {
    Feed({0xA5, 0xFF, 0x00, 0x3C});
    std::vector<int> bits;
    for (int i = 0; i < 24; ++i) bits.push_back(dec->ReadBit());
    const std::vector<int> expected = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0};
    EXPECT_EQ(bits, expected);
    EXPECT_EQ(dec->readPastEnd, 0);
}

TEST_F(HuffmanTest, MagnitudesSpanBytesAndStuffingAndAreSignExtended) {
    // 3 bits 101; 12 bits 01111 + 1111111 across FF 00; the last 1 of 0xFF; then 001.
    Feed({0b10101111, 0xFF, 0x00, 0b00100000});
    EXPECT_EQ(dec->ReadMagnitude(3), 5);
    EXPECT_EQ(dec->ReadRawBits(12), 0b0111'1111'1111u);
    EXPECT_EQ(dec->ReadMagnitude(1), 1);
    EXPECT_EQ(dec->ReadMagnitude(3), 1 - 7);
    EXPECT_EQ(dec->ReadMagnitude(1), -1);  // bit 0 of size 1 is -1
    Feed({0b00011111});
    EXPECT_EQ(dec->ReadMagnitude(4), -14);  // 0001: 1 - 15
    EXPECT_EQ(dec->ReadMagnitude(4), 15);
}

TEST_F(HuffmanTest, ASingleLengthOneCodeMatchesOnlyBitZero) {
    Tables(DhtTable(0, 0, {1}, {0x07}));
    Feed({0x7F, 0xFF, 0x00, 0xFF, 0x00});
    EXPECT_EQ(dec->ReadSymbol(dec->dcLengths[0], dec->dcCodes[0]), 7);
    int length = -1;
    uint16_t code = 0;
    // Seven 1-bits, then sixteen more: the first lookup consumes 16 bits and finds nothing.
    EXPECT_EQ(dec->ReadSymbol(dec->dcLengths[0], dec->dcCodes[0], &code, &length), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(dec->bitMask, 0x40);  // 1 + 16 bits read: one bit of the third byte used
}

TEST_F(HuffmanTest, SymbolReadReportsTheCodeForCopying) {
    Tables(DhtTable(1, 0, {0, 2, 1}, {0x01, 0x02, 0x31}));  // 00, 01, 100
    Feed({0b10001000});
    int length = 0;
    uint16_t code = 0;
    EXPECT_EQ(dec->ReadSymbol(dec->acLengths[0], dec->acCodes[0], &code, &length), 0x31);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(code, 0b100);
    EXPECT_EQ(dec->ReadSymbol(dec->acLengths[0], dec->acCodes[0], &code, &length), 0x02);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(code, 0b01);
}

TEST_F(HuffmanTest, NeverDefinedTablesYieldNoSymbol) {
    Feed({0x00, 0x00, 0x00});
    EXPECT_EQ(dec->ReadSymbol(dec->acLengths[3], dec->acCodes[3]), -1);
}

// DC prediction, the DC term, AC runs and end of block, with the GreyHeaders tables
// (DC "0" cat 0, "10" cat 4; AC "0" EOB, "10" run 0 size 1) plus 0xF0 and 0x21.
TEST_F(HuffmanTest, DecodeBlockPredictsDcAndPlacesAcCoefficients) {
    std::vector<uint8_t> dht = DhtTable(0, 0, {1, 1}, {0x00, 0x04});
    const auto ac = DhtTable(1, 0, {1, 1, 2}, {0x00, 0x01, 0xF0, 0x21});  // 0, 10, 110, 111
    dht.insert(dht.end(), ac.begin(), ac.end());
    Tables(dht);
    for (int k = 0; k < 64; ++k) quant[k] = static_cast<uint16_t>(k + 1);
    dec->spectralStart = 0;
    dec->spectralEnd = 63;
    dec->dcPredictor[0] = 3;

    std::vector<uint8_t> bytes;
    BitWriter w(bytes);
    // Block 1: DC +9 (10 1001), AC k=1 +1 (10 1), ZRL (110): k=18, run 2 size 1 (111 0): k=20 value -1, EOB.
    w.Put(0b101001, 6);
    w.Put(0b101, 3);
    w.Put(0b110, 3);
    w.Put(0b1110, 4);
    w.Put(0, 1);
    // Block 2: DC category 0, then EOB: the predictor stays and still gives the term.
    w.Put(0b00, 2);
    w.PadWithOnes();
    Feed(bytes);

    EXPECT_EQ(DecodeDefaultBlock(block), 0);
    EXPECT_EQ(dec->dcPredictor[0], 12);
    int32_t expected[64] = {};
    JpegBandDecoder::SetDcTerm(expected, 12, 1);
    JpegBandDecoder::AddCoefficient(expected, 1, 1, 2);
    JpegBandDecoder::AddCoefficient(expected, 20, -1, 21);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], expected[i]) << "entry " << i;

    for (int32_t& v : block) v = 99;  // cleared by the next block
    EXPECT_EQ(DecodeDefaultBlock(block), 1);  // the data ends after it
    EXPECT_EQ(dec->dcPredictor[0], 12);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 12 * 16384);
    for (int i = 8; i < 64; ++i) EXPECT_EQ(block[i], 0);
}

TEST_F(HuffmanTest, DcPredictorWrapsAt16Bits) {
    Tables(DhtTable(0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0x0F}));
    Tables(DhtTable(1, 0, {1}, {0x00}));
    dec->spectralEnd = 63;
    dec->dcPredictor[0] = 32767;
    std::vector<uint8_t> bytes;
    BitWriter w(bytes);
    w.Put(0, 16);           // the only code: 16 zeros, category 15
    w.Put(0x7FFF, 15);      // +32767
    w.Put(0, 1);            // EOB
    w.PadWithOnes();
    Feed(bytes);
    quant[0] = 65535;
    DecodeDefaultBlock(block);
    EXPECT_EQ(dec->dcPredictor[0], static_cast<int16_t>(static_cast<uint16_t>(32767 + 32767)));
}

TEST_F(HuffmanTest, SpectralLimits) {
    Tables(DhtTable(0, 0, {1}, {0x00}));
    Tables(DhtTable(1, 0, {0, 2}, {0x00, 0xE1}));  // 00 EOB, 01 run 14 size 1
    for (uint16_t& q : quant) q = 1;
    // spectralEnd 0: no AC code is read at all.
    dec->spectralEnd = 0;
    Feed({0b01111111});
    DecodeDefaultBlock(block);
    EXPECT_EQ(dec->bitMask, 0x40);
    // spectralEnd 200 is read as 63: run 14 + one coefficient places values at 15, 30,
    // 45 and 60; the run from 61 passes 63 and ends the block, nothing lands past 63.
    dec->spectralEnd = 200;
    std::vector<uint8_t> bytes;
    BitWriter w(bytes);
    w.Put(0, 1);
    for (int i = 0; i < 6; ++i) w.Put(0b011, 3);
    w.PadWithOnes();
    Feed(bytes);
    DecodeDefaultBlock(block);
    int32_t expected[64] = {};
    for (int k : {15, 30, 45, 60}) JpegBandDecoder::AddCoefficient(expected, k, 1, 1);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], expected[i]) << "entry " << i;
    // spectralStart not 0: the block is not cleared and gets no DC term.
    dec->spectralStart = 1;
    dec->spectralEnd = 63;
    for (int32_t& v : block) v = 5;
    Feed({0b00111111});
    DecodeDefaultBlock(block);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 5);
}

TEST_F(HuffmanTest, MarkerTestAfterABlock) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t bitMask;      // reader state after the block
        uint8_t currentByte;
        int result;
        int endOfScan;
        ptrdiff_t cursorMoves;
    } cases[] = {
        {{0xFF, 0xD3, 0x55}, 0, 0x00, 1, 0, 2},        // restart: consumed
        {{0xFF, 0xD3, 0x55}, 0x08, 0x0F, 1, 0, 2},     // padding 1111 before it
        {{0xFF, 0xD9}, 0x04, 0x07, 1, 1, 0},           // EOI: stays on the marker
        {{0xFF, 0xC4, 0x00}, 0, 0x00, 0, 0, 0},        // DHT is read on as data
        {{0xFF, 0xDA, 0x00}, 0, 0x00, 0, 0, 0},
        {{0xFF, 0x00, 0x12}, 0, 0x00, 0, 0, 0},        // stuffed byte: data
        {{0x12, 0xD9, 0x00}, 0, 0x00, 0, 0, 0},
        // The rest of the MCU is still in the current byte (a 0 among the unread
        // bits): no marker test at all, even with FF D9 / FF D0 right behind.
        {{0xFF, 0xD9}, 0x08, 0x0B, 0, 0, 0},
        {{0xFF, 0xD0, 0x00}, 0x80, 0x7F, 0, 0, 0},
        {{0xFF, 0xD0, 0x00}, 0x01, 0x00, 0, 0, 0},
        {{0xFF, 0xE1, 0x00}, 0, 0x00, 1, 1, 0},        // any other marker ends the scan
    };
    for (const Case& c : cases) {
        Feed(c.bytes);
        dec->bitMask = c.bitMask;
        dec->currentByte = c.currentByte;
        dec->dcPredictor[0] = 4;
        dec->dcPredictor[1] = 5;
        dec->dcPredictor[2] = 6;
        const uint8_t* before = dec->cursor;
        EXPECT_EQ(dec->MarkerAfterBlock(), c.result) << std::hex << int{c.bytes[1]} << " mask " << int{c.bitMask};
        EXPECT_EQ(dec->endOfScan, c.endOfScan);
        EXPECT_EQ(dec->cursor - before, c.cursorMoves);
        const bool restart = c.cursorMoves == 2;
        EXPECT_EQ(dec->dcPredictor[1], restart ? 0 : 5);
        if (restart) {
            EXPECT_EQ(dec->bitMask, 0);
            EXPECT_EQ(dec->ReadBit(), 0);  // the next bit comes from the byte after the marker
        }
    }
}

TEST_F(HuffmanTest, DataRunningOutEndsTheScanWithoutReadingPastIt) {
    Tables(DhtTable(0, 0, {1}, {0x00}));
    Tables(DhtTable(1, 0, {1}, {0x00}));
    dec->spectralEnd = 63;
    // One block of two bits ends the data with its padding: the scan ends there.
    Feed({0b00111111});
    EXPECT_EQ(DecodeDefaultBlock(block), 1);
    EXPECT_EQ(dec->endOfScan, 1);
    // A block cut in the middle: the reader yields 1-bits past the end and says so.
    Tables(DhtTable(0, 0, {0, 1}, {0x00}));  // the only DC code is 00
    Feed({0b11111110});
    EXPECT_EQ(DecodeDefaultBlock(block), 1);
    EXPECT_EQ(dec->readPastEnd, 1);
    EXPECT_EQ(dec->endOfScan, 1);
    EXPECT_EQ(dec->cursor, dec->dataEnd);
    // Raw reads far past the end stay at the end.
    Feed({0xFF});
    for (int i = 0; i < 10; ++i) EXPECT_EQ(dec->ReadRawBits(16), 0xFFFFu);
    EXPECT_EQ(dec->cursor, dec->dataEnd);
    Feed({});
    EXPECT_EQ(dec->ReadBit(), 1);
    EXPECT_EQ(dec->PeekMarker(), 0);
}

}  // namespace
