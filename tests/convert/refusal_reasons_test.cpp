// The plain reasons beside the codes: every scanner code and file error has one,
// and messages keep their own text with the reason put after the code.
#include "convert/refusal_reasons.h"

#include <gtest/gtest.h>

#include <string>

TEST(RefusalReasons, EveryCodeAndCauseHasItsReason) {
    const struct {
        const char* message;
        const char* explained;
    } cases[] = {
        {"File Invalid 11", "File Invalid 11: too short to be a PICT picture"},
        {"File Invalid 12", "File Invalid 12: not a PICT picture"},
        {"File Invalid 13", "File Invalid 13: a PICT version this program does not read"},
        {"File Invalid 14", "File Invalid 14: the file could not be read to its end"},
        {"File Invalid 15", "File Invalid 15: holds no pixel map or QuickTime JPEG image"},
        {"File Invalid 16", "File Invalid 16: a colour depth other than 8, 16, 24 or 32 bits"},
        {"File Invalid 17", "File Invalid 17: picture size zero or too large"},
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
    EXPECT_EQ(ScanCodeReason(12), "not a PICT picture");
    EXPECT_EQ(ScanCodeReason(0), "");
    EXPECT_EQ(ScanCodeReason(19), "");
    EXPECT_EQ(FileCauseReason(13), "the disk is full");  // diskFull
    EXPECT_EQ(FileCauseReason(2), "the file or folder does not exist");
    EXPECT_EQ(FileCauseReason(99), "the file could not be read or written");
}
