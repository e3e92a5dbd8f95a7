// Profile settings the converter does not take say so: each bad value of the Option
// section gives one warning line naming the key, the value and what is used instead
// (however many files the run has), and a profile too large to be read is named
// once; the run itself goes on with the defaults, as the outputs show.
#include <sys/stat.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/limits.h"
#include "tests/cli/cli_runner.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::ListFolder;
using testsupport::WriteFileBytes;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> CompressedPicture() { return clitest::PhotoBandsPicture(5); }

class IgnoredSettings : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::FileExists(clitest::ConverterPath())) GTEST_SKIP() << "vexo-convert is not built";
        for (const char* d : {"in", "config", "config/vexo"}) ::mkdir(m_tmp.File(d).c_str(), 0777);
        WriteFileBytes(m_tmp.File("in/a.pct"), converttest::SmallIndexedPict());
        WriteFileBytes(m_tmp.File("in/b.pct"), CompressedPicture());
        WriteFileBytes(m_tmp.File("in/c.pct"), converttest::SmallIndexedPict());
    }
    std::string Profile() const { return m_tmp.File("config/vexo/vexo.ini"); }
    clitest::ProgramResult Run(const std::string& dest, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"-d", m_tmp.File(dest)};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(m_tmp.File("in"));
        return clitest::RunConverter(args, m_tmp.File("config"));
    }
    testsupport::TempDir m_tmp;
};

TEST_F(IgnoredSettings, EachBadValueGivesOneWarningAndTheDefaultIsUsed) {
    struct Case {
        const char* line;
        const char* warning;  // after "PROFILE: "
        std::set<std::string> outputs;
    } const cases[] = {
        {"ext=../../x", "Option/ext=../../x is not bmp or jpg: jpg is used instead", {"a.bmp", "b.jpg", "c.bmp"}},
        {"ext=png", "Option/ext=png is not bmp or jpg: jpg is used instead", {"a.bmp", "b.jpg", "c.bmp"}},
        {"format=gif", "Option/format=gif is not bmp or png: bmp is used instead", {"a.bmp", "b.jpg", "c.bmp"}},
        {"jpeg=triple", "Option/jpeg=triple is not single or multi: single is used instead", {"a.bmp", "b.jpg", "c.bmp"}},
        {"maxpixels=-1",
         "Option/maxpixels=-1 is not a whole number of pixels from 1 to 1000000000000: 256000000 is used instead",
         {"a.bmp", "b.jpg", "c.bmp"}},
        {"maxpixels=1e6",
         "Option/maxpixels=1e6 is not a whole number of pixels from 1 to 1000000000000: 256000000 is used instead",
         {"a.bmp", "b.jpg", "c.bmp"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        WriteFileBytes(Profile(), Bytes(std::string("[Option]\n") + c.line + "\n"));
        const std::string dest = "out" + std::to_string(run++);
        const clitest::ProgramResult r = Run(dest);
        EXPECT_EQ(r.status, 0) << c.line << ": " << r.err;
        EXPECT_EQ(r.err, Profile() + ": " + c.warning + "\n") << c.line;
        EXPECT_EQ(ListFolder(m_tmp.File(dest)), c.outputs) << c.line;
        // --quiet prints nothing but errors.
        const clitest::ProgramResult quiet = Run(dest, {"-q"});
        EXPECT_EQ(quiet.err, "") << c.line;
    }

    // jobs: the number used is the machine's, named in the warning.
    WriteFileBytes(Profile(), Bytes("[Option]\njobs=-5\n"));
    const clitest::ProgramResult jobs = Run("jobs");
    EXPECT_EQ(jobs.status, 0) << jobs.err;
    EXPECT_TRUE(std::regex_match(jobs.err, std::regex(std::regex_replace(Profile(), std::regex("[.]"), "[.]") +
                                                      ": Option/jobs=-5 is not a whole number from 1 to 256: [1-9][0-9]* "
                                                      "\\(the processors it may use\\) is used instead\n")))
        << jobs.err;
    // -j decides: the profile's value is not used, and not warned of.
    EXPECT_EQ(Run("jobs-given", {"-j", "2"}).err, "");

    // Values that are taken, in any letter case, and an empty one, say nothing.
    WriteFileBytes(Profile(), Bytes("[Option]\next=BMP\njpeg=Multi\nformat=PNG\nmaxpixels= 1000 \njobs=3\nother=x\n"));
    const clitest::ProgramResult good = Run("good");
    EXPECT_EQ(good.err, "");
    EXPECT_EQ(ListFolder(m_tmp.File("good")), (std::set<std::string>{"a.png", "b.png", "c.png"}));
    WriteFileBytes(Profile(), Bytes("[Option]\next=\nformat=\n"));
    EXPECT_EQ(Run("empty").err, "");
    // A value overridden on the command line is not the one used: no word of it.
    WriteFileBytes(Profile(), Bytes("[Option]\next=../../x\n"));
    EXPECT_EQ(Run("overridden", {"--ext", "bmp"}).err, "");
}

TEST_F(IgnoredSettings, AProfileTooLargeToBeReadIsNamedOnce) {
    std::string text = "[Option]\next=bmp\n;";
    text.append(static_cast<size_t>(kMaxProfileBytes), 'x');
    text += "\n";
    WriteFileBytes(Profile(), Bytes(text));
    const clitest::ProgramResult r = Run("out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, Profile() + ": larger than a profile may be (" + std::to_string(text.size()) +
                         " bytes, more than 4194304): not read, every setting has its default\n");
    // ext=bmp is not taken: the compressed picture keeps its JPEG data.
    EXPECT_EQ(ListFolder(m_tmp.File("out")), (std::set<std::string>{"a.bmp", "b.jpg", "c.bmp"}));
}

}  // namespace
