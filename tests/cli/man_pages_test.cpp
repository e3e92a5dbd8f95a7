// The manual pages: each renders with groff's man macros without a warning, and
// vexo-convert's lists every option its --help lists; it and the README list every
// "result" value of the report.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::TempDir;

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Page(const char* relative) { return std::string(VEXO_SOURCE_DIR) + "/" + relative; }

// The long options named in a text ("--files-from", "--no-clobber").
std::set<std::string> LongOptions(const std::string& text) {
    std::set<std::string> names;
    const std::regex option("--[a-z][a-z0-9-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        names.insert(it->str());
    return names;
}

TEST(ManPages, RenderWithoutWarnings) {
    if (!testsupport::HaveProgram("groff")) GTEST_SKIP() << "groff is not installed: manual pages not checked";
    TempDir tmp;
    for (const char* page : {"cli/vexo-convert.1", "ui/vexo.1", "thumbnailer/vexo-thumbnailer.1"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(testsupport::FileExists(Page(page)));
        const std::string out = tmp.File("out.txt"), err = tmp.File("err.txt");
        EXPECT_EQ(testsupport::RunCommand("groff -man -Tutf8 -ww -P-cbou '" + Page(page) + "' > '" + out + "' 2> '" + err + "'"),
                  0);
        EXPECT_EQ(Text(testsupport::ReadFileBytes(err)), "");
        const std::string rendered = Text(testsupport::ReadFileBytes(out));
        for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES"})
            EXPECT_NE(rendered.find(heading), std::string::npos) << heading;
    }
}

TEST(ManPages, TheConverterPageListsEveryOptionOfItsHelp) {
    if (!testsupport::FileExists(clitest::ConverterPath())) GTEST_SKIP() << "vexo-convert is not built";
    TempDir config;
    const clitest::ProgramResult help = clitest::RunConverter({"--help"}, config.path());
    ASSERT_EQ(help.status, 0);
    const std::set<std::string> helpOptions = LongOptions(help.out);
    ASSERT_GT(helpOptions.size(), 10u);
    // In roff a '-' of an option is written "\-".
    std::string page = Text(testsupport::ReadFileBytes(Page("cli/vexo-convert.1")));
    for (size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at)) page.erase(at, 1);
    const std::set<std::string> pageOptions = LongOptions(page);
    for (const std::string& option : helpOptions) EXPECT_EQ(pageOptions.count(option), 1u) << option;
}

// The words of a list such as "converted, trimmed, skipped" (line breaks and roff's
// escapes aside), between `start` and `end` in a text.
std::set<std::string> ListedWords(std::string text, const std::string& start, const std::string& end) {
    for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
    const size_t from = text.find(start);
    if (from == std::string::npos) return {};
    const size_t to = text.find(end, from + start.size());
    const std::string list = text.substr(from + start.size(), to - from - start.size());
    std::set<std::string> words;
    const std::regex word("[a-z_]+");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator(); ++it)
        words.insert(it->str());
    return words;
}

// Every way a file of a run can end (FileResult), as the report spells it.
TEST(ManPages, TheReadmeAndThePageListEveryReportResult) {
    const std::set<std::string> results = {"converted",  "trimmed",    "skipped",      "invalid",      "no_picture_data",
                                           "duplicate",  "unreadable", "write_failed", "out_of_memory", "too_large"};
    EXPECT_EQ(ListedWords(Text(testsupport::ReadFileBytes(Page("README.md"))), "`result` is one of", ";"), results);
    EXPECT_EQ(ListedWords(Text(testsupport::ReadFileBytes(Page("cli/vexo-convert.1"))), "\"result\" (", ")"), results);
}

}  // namespace
