// The plain reasons beside the codes: every scanner code and file error has one,
// and messages keep their own text with the reason put after the code.
#include "convert/refusal_reasons.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/result_numbers.h"

TEST(RefusalReasons, EveryCodeAndCauseHasItsReason) {
    const struct {
        const char* message;
        const char* explained;
    } cases[] = {
        {"File Invalid 11", "File Invalid 11: too short to be a PICT picture (no picture header, and under 552 bytes)"},
        {"File Invalid 12", "File Invalid 12: not a PICT picture (no picture header at byte 10 or 522)"},
        {"File Invalid 13", "File Invalid 13: not a PICT picture (its header's version is none PICT has)"},
        {"File Invalid 14", "File Invalid 14: the file could not be read to its end"},
        {"File Invalid 15", "File Invalid 15: draws nothing (no bitmap, QuickTime image, line, shape or text, or its data ends before any)"},
        {"File Invalid 16", "File Invalid 16: a pixel depth no PICT bitmap has (not 1, 2, 4, 8, 16 or 32 bits)"},
        {"File Invalid 17", "File Invalid 17: picture size zero, or too large to build"},
        // A message with its reason already keeps it.
        {"File Invalid 12: a text file", "File Invalid 12: a text file"},
        {"File Invalid 18", "File Invalid 18: compressed with a QuickTime codec this program does not decode"},
        {"FileExeption = fileNotFound", "FileExeption = fileNotFound: the file or folder does not exist"},
        {"FileExeption = badPath", "FileExeption = badPath: the path is not valid"},
        {"FileExeption = accessDenied", "FileExeption = accessDenied: permission denied"},
        {"FileExeption = hardIO", "FileExeption = hardIO: the device reported an input/output error"},
        {"FileExeption = diskFull", "FileExeption = diskFull: the disk is full"},
        {"FileExeption = otherFileError", "FileExeption = otherFileError: the file could not be read or written"},
        // A detail after the cause stays after the reason.
        {"FileExeption = accessDenied (not a regular file: a FIFO)",
         "FileExeption = accessDenied: permission denied (not a regular file: a FIFO)"},
        // Codes without a reason, other causes and other texts are left as they are.
        {"File Invalid 10", "File Invalid 10"},
        {"File Invalid 120", "File Invalid 120"},
        {"File Invalid ", "File Invalid "},
        {"FileExeption = diskFullish", "FileExeption = diskFullish"},
        {"Conversion End", "Conversion End"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExplainMessage(c.message), c.explained) << c.message;
}

TEST(RefusalReasons, TheTablesAnswerByNumber) {
    EXPECT_EQ(ScanCodeReason(ScanNumbered(12)), "not a PICT picture (no picture header at byte 10 or 522)");
    EXPECT_EQ(ScanCodeReason(ScanNumbered(0)), "");
    ScanResult none = ScanResult::kScanOk;
    EXPECT_FALSE(ScanResultOfNumber(19, none));  // no code has that number, so no reason either
    EXPECT_EQ(ExplainMessage("File Invalid 19"), "File Invalid 19");
    EXPECT_EQ(FileCauseReason(CauseNumbered(13)), "the disk is full");  // diskFull
    EXPECT_EQ(FileCauseReason(CauseNumbered(2)), "the file or folder does not exist");
    // A cause without a reason of its own (none, 0) has the general one.
    EXPECT_EQ(FileCauseReason(CauseNumbered(0)), "the file could not be read or written");
}

// What a file that is no picture is, told by its first bytes (magic numbers as their
// formats define them), and the message a refusal gives with it.
TEST(RefusalReasons, TheContentSaysWhatAFileIs) {
    auto bytes = [](std::initializer_list<int> values) {
        std::vector<uint8_t> b;
        for (int v : values) b.push_back(static_cast<uint8_t>(v));
        b.resize(600, 0);
        return b;
    };
    const std::string text = "Read me first\r\nCaf\xC3\xA9 \t notes\n";
    std::vector<uint8_t> macBinary(128, 0);
    macBinary[1] = 5;
    for (int i = 0; i < 5; ++i) macBinary[2 + i] = static_cast<uint8_t>("notes"[i]);
    for (int i = 0; i < 4; ++i) macBinary[65 + i] = static_cast<uint8_t>("TEXT"[i]);
    macBinary[86] = 10;  // a data fork of 10 bytes
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        const char* described;
    } cases[] = {
        {"empty", {}, "an empty file"},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), "a text file"},
        {"jpeg", bytes({0xFF, 0xD8, 0xFF, 0xE0}), "a JPEG file"},
        {"png", bytes({0x89, 'P', 'N', 'G', 13, 10, 26, 10}), "a PNG file"},
        {"gif", bytes({'G', 'I', 'F', '8', '9', 'a'}), "a GIF file"},
        {"tiff", bytes({'M', 'M', 0, 42}), "a TIFF file"},
        {"pdf", bytes({'%', 'P', 'D', 'F', '-'}), "a PDF document"},
        {"zip", bytes({'P', 'K', 3, 4}), "a ZIP archive"},
        {"macbinary", macBinary, "a MacBinary file without a picture in its data fork"},
        {"binary", bytes({1, 0, 2, 3, 0xFE}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DescribeContent(c.data.data(), c.data.size()), c.described) << c.name;

    // Only the file's start is looked at, whatever the caller has read: a long text
    // with binary bytes past the first 4 KiB is still a text file; the same bytes
    // within them are not.
    std::vector<uint8_t> longText(4100, 'a');
    longText[4096] = 0;
    longText[4097] = 1;
    longText[4098] = 0xFE;
    EXPECT_EQ(DescribeContent(longText.data(), longText.size()), "a text file");
    longText[4095] = 0;
    EXPECT_EQ(DescribeContent(longText.data(), longText.size()), "");

    const std::vector<uint8_t> notes(text.begin(), text.end());
    EXPECT_EQ(RefusalMessage(ScanNumbered(12), notes.data(), notes.size(), 0, 0, 1000, "--max-pixels"), "File Invalid 12: a text file");
    const std::vector<uint8_t> zeros(700, 0);
    EXPECT_EQ(RefusalMessage(ScanNumbered(12), zeros.data(), zeros.size(), 0, 0, 1000, "--max-pixels"),
              "File Invalid 12: not a PICT picture (no picture header at byte 10 or 522)");
    // The content is told only where no picture was found at all.
    EXPECT_EQ(RefusalMessage(ScanNumbered(15), notes.data(), notes.size(), 0, 0, 1000, "--max-pixels"),
              "File Invalid 15: draws nothing (no bitmap, QuickTime image, line, shape or text, or its data ends before any)");
    // Over the limit: no invalid file; within it, a size refused is the code's.
    EXPECT_EQ(RefusalMessage(ScanNumbered(17), zeros.data(), zeros.size(), 26750, 26750, 256000000, "--max-pixels"),
              "larger than --max-pixels (26750 \xC3\x97 26750 pixels)");
    EXPECT_EQ(RefusalMessage(ScanNumbered(17), zeros.data(), zeros.size(), 0, 5, 256000000, "--max-pixels"),
              "File Invalid 17: picture size zero, or too large to build");
}
