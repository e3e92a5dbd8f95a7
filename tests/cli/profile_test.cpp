// The profile file: its default place, defaults for missing entries, sections and
// keys in any letter case, values read afresh on every call, and writes that keep
// the rest of the file.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_paths.h"

namespace {

using testsupport::TempDir;

void WriteText(const std::string& path, const std::string& text) {
    testsupport::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

TEST(Profile, DefaultPathFollowsXdgConfigHome) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/some/where");
        EXPECT_EQ(CProfile::DefaultPath(), "/some/where/vexo/vexo.ini");
    }
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(CProfile::DefaultPath(), "/home/tester/.config/vexo/vexo.ini");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/dir");  // ignored, as the XDG rule says
        EXPECT_EQ(CProfile::DefaultPath(), "/home/tester/.config/vexo/vexo.ini");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "");
        EXPECT_EQ(CProfile::DefaultPath(), "/home/tester/.config/vexo/vexo.ini");
    }
}

TEST(Profile, MissingFileOrEntryGivesTheDefault) {
    TempDir tmp;
    const CProfile missing(tmp.File("none.ini"));
    EXPECT_EQ(missing.GetProfileString("Option", "ext", "jpg"), "jpg");
    EXPECT_EQ(missing.GetProfileString("Option", "jpeg", "single"), "single");
    EXPECT_FALSE(testsupport::FileExists(tmp.File("none.ini"))) << "reading creates nothing";

    WriteText(tmp.File("p.ini"), "[Other]\next=bmp\n[Option]\njpeg=multi\n");
    const CProfile profile(tmp.File("p.ini"));
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "jpg");
    EXPECT_EQ(profile.GetProfileString("Option", "jpeg", "single"), "multi");
}

TEST(Profile, SectionsAndKeysInAnyLetterCaseValuesAsStored) {
    TempDir tmp;
    WriteText(tmp.File("p.ini"), "[OPTION]\nExt=BMP\nJPEG=Multi\n");
    const CProfile profile(tmp.File("p.ini"));
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "BMP");
    EXPECT_EQ(profile.GetProfileString("option", "jpeg", "single"), "Multi");
    EXPECT_EQ(profile.GetProfileString("Option", "ex", "none"), "none");
}

TEST(Profile, EveryCallReadsTheFileAsItIsNow) {
    TempDir tmp;
    const std::string path = tmp.File("p.ini");
    const CProfile profile(path);
    WriteText(path, "[Option]\next=jpg\n");
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "?"), "jpg");
    // Same size, so only the time stamp tells the change; set it clearly apart.
    WriteText(path, "[Option]\next=bmp\n");
    const timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
    ASSERT_EQ(::utimes(path.c_str(), later), 0);
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "?"), "bmp");
    ::unlink(path.c_str());
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "?"), "?");
}

TEST(Profile, WritesKeepTheOtherSectionsAndCreateTheFolder) {
    TempDir tmp;
    const std::string path = tmp.File("config/vexo/vexo.ini");
    CProfile profile(path);
    ASSERT_TRUE(profile.WriteProfileString("Recent File List", "File1", "/pictures/a b.pct"));
    ASSERT_TRUE(profile.WriteProfileString("Recent File List", "File2", "/pictures/c,d.pct"));
    // A hand-written Option section added later survives the next write.
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    const std::string option = "\n[Option]\next=bmp\n";
    bytes.insert(bytes.end(), option.begin(), option.end());
    testsupport::WriteFileBytes(path, bytes);
    const timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
    ::utimes(path.c_str(), later);
    ASSERT_TRUE(profile.WriteProfileString("recent file list", "file1", "/pictures/e.pct"));

    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "bmp");
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File1", ""), "/pictures/e.pct");
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File2", ""), "/pictures/c,d.pct");
    EXPECT_EQ(profile.GetSectionKeys("Recent File List"), (std::vector<std::string>{"File1", "File2"}));

    ASSERT_TRUE(profile.RemoveSection("Recent File List"));
    EXPECT_TRUE(profile.GetSectionKeys("Recent File List").empty());
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "bmp");
}

TEST(Profile, AnUnwritableFileIsReported) {
    TempDir tmp;
    CProfile profile(tmp.File("not-a-folder/vexo.ini"));
    WriteText(tmp.File("not-a-folder"), "a file where the folder should be");
    EXPECT_FALSE(profile.WriteProfileString("Recent File List", "File1", "/x.pct"));
}

}  // namespace
