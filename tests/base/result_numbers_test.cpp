// The numbers users see for each typed result: "File Invalid N", the conversion's
// result codes, the file errors' causes and the command line's exit statuses. The
// expected numbers are the ones the manual and the README print (and, for the
// causes and result codes, the ones the program has always reported), written
// out here by hand; the README's and the man page's own lists are read as well, so
// that the documentation and the table cannot drift apart.
#include "base/result_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

template <class E>
struct Numbered {
    E value;
    int number;
};

// Every enumerator of E appears once in `table` (E's enumerators run from 0 to
// `last`), each has its number, and no two share one.
template <class E>
void ExpectTable(const std::vector<Numbered<E>>& table, E last, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(table.size(), static_cast<size_t>(static_cast<int>(last) + 1)) << "every enumerator is listed";
    std::set<int> values, numbers;
    for (const Numbered<E>& entry : table) {
        EXPECT_TRUE(values.insert(static_cast<int>(entry.value)).second) << "listed twice";
        EXPECT_EQ(UserNumber(entry.value), entry.number) << "enumerator " << static_cast<int>(entry.value);
        EXPECT_TRUE(numbers.insert(UserNumber(entry.value)).second) << "two meanings share " << UserNumber(entry.value);
    }
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::vector<Numbered<ScanResult>> kScanNumbers = {
    {ScanResult::kScanOk, 0},
    {ScanResult::kScanShort, 11},
    {ScanResult::kScanNoHeaderOpcode, 12},
    {ScanResult::kScanBadVersion, 13},
    {ScanResult::kScanReadShort, 14},
    {ScanResult::kScanBadOpcode, 15},
    {ScanResult::kScanBadDepth, 16},
    {ScanResult::kScanBadSize, 17},
    {ScanResult::kScanCodecNotDecoded, 18},
};

}  // namespace

TEST(ResultNumbers, ScannerRefusalsHaveTheirFileInvalidNumbers) {
    ExpectTable(kScanNumbers, ScanResult::kScanCodecNotDecoded, "ScanResult");
    // A "File Invalid N" message names its result again.
    for (const Numbered<ScanResult>& entry : kScanNumbers) {
        ScanResult back = ScanResult::kScanOk;
        ASSERT_TRUE(ScanResultOfNumber(entry.number, back)) << entry.number;
        EXPECT_EQ(back, entry.value) << entry.number;
    }
    ScanResult untouched = ScanResult::kScanBadDepth;
    for (const int none : {1, 10, 19, 30, -1}) {
        EXPECT_FALSE(ScanResultOfNumber(none, untouched)) << none;
        EXPECT_EQ(untouched, ScanResult::kScanBadDepth) << "left alone for " << none;
    }
}

TEST(ResultNumbers, ConversionResultsHaveTheirCodes) {
    ExpectTable<ConvertResult>(
        {
            {ConvertResult::kConvertOk, 0},
            {ConvertResult::kConvertFileNotFound, 1},
            {ConvertResult::kConvertBadPath, 2},
            {ConvertResult::kConvertDiskFull, 3},
            {ConvertResult::kConvertHardIO, 4},
            {ConvertResult::kConvertAccessDenied, 5},
            {ConvertResult::kConvertOtherFileError, 6},
            {ConvertResult::kConvertOutOfMemory, 7},
            {ConvertResult::kConvertScanShort, 11},
            {ConvertResult::kConvertScanNoHeaderOpcode, 12},
            {ConvertResult::kConvertScanBadVersion, 13},
            {ConvertResult::kConvertScanReadShort, 14},
            {ConvertResult::kConvertScanBadOpcode, 15},
            {ConvertResult::kConvertScanBadDepth, 16},
            {ConvertResult::kConvertScanBadSize, 17},
            {ConvertResult::kConvertScanCodecNotDecoded, 18},
            {ConvertResult::kConvertDuplicateOutput, 30},
            {ConvertResult::kConvertNoPictureData, 31},
            {ConvertResult::kConvertMacFileDamaged, 32},
            {ConvertResult::kConvertNamedKind, 33},
        },
        ConvertResult::kConvertNamedKind, "ConvertResult");

    // A refusal passes the scanner's number through; the file errors, and only
    // they (with memory running out), stop the walk.
    for (const Numbered<ScanResult>& entry : kScanNumbers)
        EXPECT_EQ(UserNumber(ConvertResultOf(entry.value)), entry.number);
    for (int i = 0; i <= static_cast<int>(ConvertResult::kConvertNamedKind); ++i) {
        const auto result = static_cast<ConvertResult>(i);
        const int number = UserNumber(result);
        EXPECT_EQ(IsFileErrorResult(result), number >= 1 && number <= 7) << number;
        EXPECT_EQ(IsNotPictureResult(result), number >= 11 && number <= 13) << number;
    }
}

TEST(ResultNumbers, FileErrorCausesKeepTheirNumbersAndResults) {
    ExpectTable<FileCause>(
        {
            {FileCause::none, 0},
            {FileCause::genericException, 1},
            {FileCause::fileNotFound, 2},
            {FileCause::badPath, 3},
            {FileCause::accessDenied, 5},
            {FileCause::hardIO, 10},
            {FileCause::diskFull, 13},
        },
        FileCause::diskFull, "FileCause");
    // Cause to the conversion's result: fileNotFound 1, badPath 2, diskFull 3,
    // hardIO 4, accessDenied 5, any other 6.
    const std::vector<std::pair<FileCause, int>> results = {
        {FileCause::fileNotFound, 1}, {FileCause::badPath, 2},          {FileCause::diskFull, 3},
        {FileCause::hardIO, 4},       {FileCause::accessDenied, 5},     {FileCause::genericException, 6},
        {FileCause::none, 6},
    };
    for (const auto& [cause, number] : results) EXPECT_EQ(UserNumber(ConvertResultOf(cause)), number);
}

TEST(ResultNumbers, ExitStatusesAreTheManualsOnes) {
    ExpectTable<ExitStatus>(
        {
            {ExitStatus::kExitConverted, 0},
            {ExitStatus::kExitInvalidPicture, 1},
            {ExitStatus::kExitStopped, 2},
            {ExitStatus::kExitUsage, 64},
        },
        ExitStatus::kExitUsage, "ExitStatus");
}

// The README's table of codes lists exactly the numbers the scanner's refusals have.
TEST(ResultNumbers, TheReadmeListsTheScannerNumbers) {
    const std::string readme = ReadText(std::string(VEXO_SOURCE_DIR) + "/README.md");
    const size_t table = readme.find("| code | meaning |");
    ASSERT_NE(table, std::string::npos) << "the README's table of codes";
    const size_t end = readme.find("\n\n", table);
    const std::string rows = readme.substr(table, end - table);
    std::set<int> listed;
    const std::regex row(R"(\n\| (\d+) \|)");
    for (auto it = std::sregex_iterator(rows.begin(), rows.end(), row); it != std::sregex_iterator(); ++it)
        listed.insert(std::stoi((*it)[1].str()));
    std::set<int> ours;
    for (const Numbered<ScanResult>& entry : kScanNumbers)
        if (entry.value != ScanResult::kScanOk) ours.insert(UserNumber(entry.value));
    EXPECT_EQ(listed, ours);
}

// The command line's man page lists every exit status the program ends with.
TEST(ResultNumbers, TheManPageListsTheExitStatuses) {
    const std::string page = ReadText(std::string(VEXO_SOURCE_DIR) + "/cli/vexo-convert.1");
    const size_t section = page.find(".SH EXIT STATUS");
    ASSERT_NE(section, std::string::npos);
    const size_t next = page.find(".SH ", section + 1);
    const std::string text = page.substr(section, next - section);
    std::set<int> listed;
    const std::regex entry(R"(\n\.BR? (\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
        listed.insert(std::stoi((*it)[1].str()));
    for (int i = 0; i <= static_cast<int>(ExitStatus::kExitUsage); ++i) {
        const int number = UserNumber(static_cast<ExitStatus>(i));
        EXPECT_EQ(listed.count(number), 1u) << "exit status " << number << " is in the man page";
    }
}
