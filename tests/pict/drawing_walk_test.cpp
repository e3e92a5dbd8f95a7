// The display list the opcode walk records: each command with its state resolved,
// text placed by the Mac's own deltas, and what is read but not drawn named.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"
#include "tests/support/pict_writer.h"

namespace {

using testsupport::PictWriter;

PictScan Scan(const std::vector<uint8_t>& bytes, ScanResult expected = kScanOk) {
    PictScan scan;
    EXPECT_EQ(ScanPict(bytes.data(), static_cast<int32_t>(bytes.size()), scan), expected);
    return scan;
}

PictWriter Writer(int version = 2) {
    testsupport::PictPrefix prefix;
    prefix.version = version;
    prefix.frame = testsupport::PictRect{0, 0, 100, 200};
    return PictWriter(prefix);
}

void Text(PictWriter& w, uint16_t opcode, const std::vector<uint8_t>& head, const std::string& text) {
    w.PadToEven();
    w.U16(opcode);
    for (uint8_t b : head) w.U8(b);
    w.U8(static_cast<uint8_t>(text.size()));
    for (char c : text) w.U8(static_cast<uint8_t>(c));
}

TEST(DrawingWalk, TextIsPlacedByTheDeltasFromThePreviousTextOpcode) {
    PictWriter w = Writer();
    // FontName 2 = "New York"; TxFont 2, TxSize 14, TxFace bold + italic.
    w.PadToEven();
    w.U16(0x002C).U16(2 + 1 + 8).U16(2).U8(8);
    for (char c : std::string("New York")) w.U8(static_cast<uint8_t>(c));
    w.PadToEven();
    w.U16(0x0003).U16(2).U16(0x000D).U16(14).U16(0x0004).U8(3);
    w.PadToEven();
    w.U16(0x0006).U32(0xFFFF0000);  // SpExtra -1.0
    w.U16(0x0016).U16(0xFE38);      // ChExtra -456/4096
    Text(w, 0x0028, {0, 50, 0, 10}, "one");   // at (10, 50)
    Text(w, 0x0029, {30}, "two");             // DHText: (40, 50)
    Text(w, 0x002A, {20}, "three");           // DVText: (40, 70)
    Text(w, 0x002B, {5, 200}, "four");        // DHDVText: (45, 270)
    Text(w, 0x0029, {7}, "five");             // (52, 270)
    w.End();
    const PictScan scan = Scan(w.Bytes());
    const DrawingList& list = scan.drawing;
    ASSERT_EQ(list.texts.size(), 5u);
    const int32_t h[] = {10, 40, 40, 45, 52}, v[] = {50, 50, 70, 270, 270};
    const char* bytes[] = {"one", "two", "three", "four", "five"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list.texts[i].location.h, h[i]) << i;
        EXPECT_EQ(list.texts[i].location.v, v[i]) << i;
        EXPECT_EQ(list.texts[i].bytes, bytes[i]);
        EXPECT_EQ(list.texts[i].fontName, "New York");
        EXPECT_EQ(list.texts[i].size, 14);
        EXPECT_EQ(list.texts[i].face, 3);
        EXPECT_DOUBLE_EQ(list.texts[i].extraPerSpace, -1.0);
        EXPECT_NEAR(list.texts[i].extraPerChar, -456.0 / 4096, 1e-9);
    }
    // A run ends where the next on its line starts; a new line leaves it unbounded.
    EXPECT_DOUBLE_EQ(list.texts[0].maxAdvance, 30);
    EXPECT_LT(list.texts[1].maxAdvance, 0);
    EXPECT_LT(list.texts[2].maxAdvance, 0);
    EXPECT_DOUBLE_EQ(list.texts[3].maxAdvance, 7);
    EXPECT_LT(list.texts[4].maxAdvance, 0);
    // Text is drawn in srcOr by default, in the foreground colour.
    ASSERT_EQ(list.commands.size(), 5u);
    EXPECT_EQ(list.commands[0].shape, DrawShape::kText);
    EXPECT_EQ(list.commands[0].style.mode, kModeSrcOr);
    EXPECT_TRUE(list.commands[0].style.fg == kDrawBlack);
}

TEST(DrawingWalk, EachCommandCarriesTheStateItIsDrawnWith) {
    PictWriter w = Writer();
    w.PadToEven();
    w.U16(0x0007).U16(3).U16(2);  // PnSize: 3 high, 2 wide
    w.U16(0x0008).U16(10);        // PnMode patXor
    w.U16(0x001A).U16(0xFFFF).U16(0).U16(0);
    w.U16(0x0030).U16(1).U16(2).U16(3).U16(4);  // FrameRect
    w.U16(0x0032).U16(5).U16(6).U16(7).U16(8);  // EraseRect: the background pattern, copy
    w.U16(0x0034).U16(5).U16(6).U16(7).U16(8);  // FillRect: the fill pattern, copy
    w.U16(0x000A).U32(0x0F0F0F0F).U32(0x0F0F0F0F);
    w.U16(0x003C);                              // FillSameRect
    w.End();
    const DrawingList list = Scan(w.Bytes()).drawing;
    ASSERT_EQ(list.commands.size(), 4u);
    const DrawCommand& frame = list.commands[0];
    EXPECT_EQ(frame.style.verb, DrawVerb::kFrame);
    EXPECT_EQ(frame.style.penWidth, 2);
    EXPECT_EQ(frame.style.penHeight, 3);
    EXPECT_EQ(frame.style.mode, kModePatXor);
    EXPECT_EQ(frame.style.fg.red, 0xFFFF);
    EXPECT_EQ(frame.rect.top, 1);
    EXPECT_EQ(frame.rect.right, 4);
    EXPECT_EQ(list.commands[1].style.verb, DrawVerb::kErase);
    EXPECT_EQ(list.commands[1].style.mode, kModePatCopy);
    const DrawPattern& background = list.patterns[static_cast<size_t>(list.commands[1].style.pattern)];
    for (uint8_t row : background.rows) EXPECT_EQ(row, 0);
    const DrawPattern& fill = list.patterns[static_cast<size_t>(list.commands[2].style.pattern)];
    for (uint8_t row : fill.rows) EXPECT_EQ(row, 0xFF);  // the fill pattern starts black
    const DrawPattern& later = list.patterns[static_cast<size_t>(list.commands[3].style.pattern)];
    for (uint8_t row : later.rows) EXPECT_EQ(row, 0x0F);
    EXPECT_EQ(list.commands[3].rect.bottom, 7);
}

TEST(DrawingWalk, VersionOnePicturesRecordTheirDrawing) {
    testsupport::PictPrefix prefix;
    prefix.version = 1;
    prefix.macHeader = false;
    prefix.frame = testsupport::PictRect{0, 0, 20, 30};
    PictWriter w(prefix);
    w.U8(0x07).U16(2).U16(2);                    // PnSize
    w.U8(0x50).U16(1).U16(1).U16(9).U16(19);     // FrameOval
    w.U8(0x28).U16(15).U16(3).U8(2).U8('o').U8('k');  // LongText at (3, 15), odd length
    w.U8(0x23).U8(4).U8(0xFC);                   // ShortLineFrom (4, -4) from the pen at (0, 0)
    w.End();
    const PictScan scan = Scan(w.Bytes());
    EXPECT_EQ(scan.width, 30);
    EXPECT_EQ(scan.height, 20);
    const DrawingList& list = scan.drawing;
    ASSERT_EQ(list.commands.size(), 3u);
    EXPECT_EQ(list.commands[0].shape, DrawShape::kOval);
    EXPECT_EQ(list.commands[1].shape, DrawShape::kText);
    EXPECT_EQ(list.texts[0].bytes, "ok");
    EXPECT_EQ(list.commands[2].shape, DrawShape::kLine);
    EXPECT_EQ(list.commands[2].to.h, 4);
    EXPECT_EQ(list.commands[2].to.v, -4);
    EXPECT_TRUE(list.leftOut.empty());
}

TEST(DrawingWalk, APictureThatDrawsNothingIsStillRefused) {
    PictWriter w = Writer();
    w.DefHilite().Clip(0, 0, 100, 200).LongComment(100, 6, false);
    w.PadToEven();
    w.U16(0x0007).U16(0).U16(0).U16(0x0020).U32(0).U32(0x00050005);  // a line with no pen
    w.End();
    Scan(w.Bytes(), kScanBadOpcode);
}

TEST(DrawingWalk, ReservedOpcodesAreNamedTogetherOnce) {
    PictWriter w = Writer();
    w.PadToEven();
    w.U16(0x0031).U16(0).U16(0).U16(5).U16(5);
    w.U16(0x00A7).U16(2).U16(0);   // reserved, length word
    w.U16(0x0017);                 // reserved, no data
    w.U16(0x00A7).U16(0);          // again
    w.U16(0x00D0).U32(4).U32(0);   // reserved, long length
    w.End();
    const DrawingList list = Scan(w.Bytes()).drawing;
    ASSERT_EQ(list.leftOut.size(), 1u);
    EXPECT_EQ(list.leftOut[0], "reserved opcodes 00A7, 0017, 00D0");
}

}  // namespace

namespace {

TEST(DrawingWalk, PnLocHFracStartsTextAFractionRightOfItsPoint) {
    PictWriter w = Writer();
    w.PadToEven();
    w.U16(0x0015).U16(0x8000);  // half a unit
    Text(w, 0x0028, {0, 50, 0, 10}, "a");
    w.PadToEven();
    w.U16(0x0015).U16(0x4000);  // a quarter
    Text(w, 0x0029, {20}, "b");
    w.End();
    const DrawingList list = Scan(w.Bytes()).drawing;
    ASSERT_EQ(list.texts.size(), 2u);
    EXPECT_DOUBLE_EQ(list.texts[0].fractionH, 0.5);
    EXPECT_DOUBLE_EQ(list.texts[1].fractionH, 0.25);
    EXPECT_DOUBLE_EQ(list.texts[0].maxAdvance, 30.25 - 10.5);
}

}  // namespace
