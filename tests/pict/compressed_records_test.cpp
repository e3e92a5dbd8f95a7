// The bands of a compressed picture are the QuickTime records as the opcode walk
// reads them: each record's parts are found by their own sizes, so a record with a
// matte and a longer image description still gives its data, and its band rows.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "pict/compressed_records.h"
#include "tests/support/pict_writer.h"

namespace {

using testsupport::PictWriter;

// One 0x8200 record: translation ty, source rectangle (0,0)-(rows,16), a matte of
// `matte` bytes, no mask, a description of 86 + `extension` bytes stating `data`
// bytes, then the data (0xD0, 0xD1, ...). Returns the record's bytes and OpEndPic.
std::vector<uint8_t> Record(int16_t ty, int16_t rows, uint32_t matte, uint32_t extension, uint32_t data) {
    PictWriter w;
    const size_t at = w.Offset();
    const uint32_t description = 86 + extension;
    const uint32_t length = 68 + matte + description + data;  // everything after the length field
    w.U16(0x8200).U32(length);
    while (w.Offset() < at + 36) w.U8(0);
    w.U16(static_cast<uint16_t>(ty));  // the matrix's vertical translation, integer part
    while (w.Offset() < at + 44) w.U8(0);
    w.U32(matte);
    while (w.Offset() < at + 58) w.U8(0);
    w.U16(0).U16(0).U16(static_cast<uint16_t>(rows)).U16(16);  // source rectangle
    w.U32(0);  // accuracy
    w.U32(0);  // mask size
    for (uint32_t i = 0; i < matte; ++i) w.U8(0x4D);
    const size_t desc = w.Offset();
    w.U32(description).U32(0x6A706567);  // 'jpeg'
    while (w.Offset() < desc + 32) w.U8(0);
    w.U16(16).U16(static_cast<uint16_t>(rows));
    while (w.Offset() < desc + 44) w.U8(0);
    w.U32(data);
    while (w.Offset() < desc + 82) w.U8(0);
    w.U16(24).U16(0xFFFF);  // depth, colour table id
    for (uint32_t i = 0; i < extension; ++i) w.U8(0xEE);
    for (uint32_t i = 0; i < data; ++i) w.U8(static_cast<uint8_t>(0xD0 + i));
    w.End();
    return std::vector<uint8_t>(w.Bytes().begin() + static_cast<std::ptrdiff_t>(at), w.Bytes().end());
}

TEST(CompressedRecords, DataLiesAfterTheMatteAndTheWholeDescription) {
    struct Case {
        uint32_t matte, extension;
        size_t dataAt;  // worked out by hand: 74 fixed bytes, the matte, the description
    };
    const Case cases[] = {{0, 0, 160}, {8, 0, 168}, {0, 12, 172}, {6, 20, 186}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Record(40, 24, c.matte, c.extension, 7);
        CompressedRecordWalk walk(bytes.data(), static_cast<int32_t>(bytes.size()));
        CompressedRecord band;
        ASSERT_TRUE(walk.Next(band)) << c.matte << " " << c.extension;
        EXPECT_EQ(band.record, bytes.data());
        EXPECT_EQ(band.jpegData - bytes.data(), static_cast<std::ptrdiff_t>(c.dataAt));
        EXPECT_EQ(band.dataSize, 7);
        EXPECT_EQ(band.jpegData[0], 0xD0);
        EXPECT_EQ(band.jpegData[6], 0xD6);
        EXPECT_EQ(band.bandTop, 40);
        EXPECT_EQ(band.bandBottom, 64);
        EXPECT_FALSE(band.cutShort);
        EXPECT_FALSE(walk.Next(band));
        EXPECT_EQ(walk.Count(), 1);
    }
}

TEST(CompressedRecords, ARecordCutShortGivesTheDataThereAndEndsTheBands) {
    std::vector<uint8_t> bytes = Record(0, 8, 4, 10, 50);
    bytes.resize(74 + 4 + 96 + 20);  // 20 of the 50 data bytes
    CompressedRecordWalk walk(bytes.data(), static_cast<int32_t>(bytes.size()));
    CompressedRecord band;
    ASSERT_TRUE(walk.Next(band));
    EXPECT_EQ(band.jpegData - bytes.data(), 174);
    EXPECT_EQ(band.dataSize, 20);
    EXPECT_TRUE(band.cutShort);
    EXPECT_FALSE(walk.Next(band));

    // The data cannot be found when the description is not all there.
    bytes.resize(74 + 4 + 50);
    CompressedRecordWalk none(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_FALSE(none.Next(band));
    EXPECT_EQ(none.Count(), 0);
}

}  // namespace
