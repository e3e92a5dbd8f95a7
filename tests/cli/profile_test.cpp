// The profile file: its default place, defaults for missing entries, sections and
// keys in any letter case, values read afresh on every call, and writes that keep
// the other entries.
#include "platform/profile.h"

#include <QSettings>
#include <QString>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/limits.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::TempDir;

void WriteText(const std::string& path, const std::string& text) {
    testsupport::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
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

// While size and modification time stay, the file is not read again: a change that
// keeps both (the time stamp set back by hand) is not seen, the next one is.
TEST(Profile, AnUnchangedFileIsNotReadAgain) {
    TempDir tmp;
    const std::string path = tmp.File("p.ini");
    WriteText(path, "[Option]\next=jpg\n");
    const timespec stamp[2] = {{1500000000, 5}, {1500000000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), stamp, 0), 0);
    const CProfile profile(path);
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "?"), "jpg");
    WriteText(path, "[Option]\next=bmp\n");
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), stamp, 0), 0);
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "?"), "jpg") << "read again though nothing told a change";
    const timespec later[2] = {{1500000000, 6}, {1500000000, 6}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "?"), "bmp") << "a nanosecond apart is a change";
    // Same time stamp, other size.
    WriteText(path, "[Option]\next=bmp\njpeg=multi\n");
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(profile.GetProfileString("Option", "jpeg", "?"), "multi");
    // A copy keeps what its original had read and goes on by itself.
    const CProfile copy = profile;
    EXPECT_EQ(copy.GetProfileString("Option", "jpeg", "?"), "multi");
}

// Lookups from several threads of a run share one profile while the file changes
// under them: each sees the file before or after a change, never a mixture.
TEST(Profile, LookupsFromSeveralThreadsSeeOneFileOrTheOther) {
    TempDir tmp;
    const std::string path = tmp.File("p.ini");
    WriteText(path, "[Option]\next=bmp\n");
    const CProfile profile(path);
    std::atomic<bool> stop{false};
    std::atomic<int> strange{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const std::string v = profile.GetProfileString("Option", "ext", "none");
                if (v != "bmp" && v != "jpg" && v != "none") ++strange;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        WriteText(path, i % 2 == 0 ? "[Option]\next=jpg\nmore=1\n" : "[Option]\next=bmp\n");
    }
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(strange, 0);
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "none"), "bmp");
}

// A write touches only its own lines; the rest of the file stays byte for byte, and
// the file keeps its mode, its place behind a link and, when nothing changes, itself.
TEST(Profile, AWriteChangesOnlyItsOwnLines) {
    TempDir tmp;
    const std::string head = "; written by hand\r\n\r\n[Option]\r\next=bmp ; part of the value\r\n";
    const std::string tail = "\r\n# the end\r\n[Other]\r\nk=v";  // no line break at the end
    ::mkdir(tmp.File("real").c_str(), 0777);
    const std::string real = tmp.File("real/vexo.ini");
    WriteText(real, head + tail);
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const std::string link = tmp.File("vexo.ini");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    CProfile profile(link);
    EXPECT_EQ(profile.GetProfileString("Option", "ext", ""), "bmp ; part of the value");

    ASSERT_TRUE(profile.WriteProfileString("option", "format", "png"));
    EXPECT_EQ(ReadText(real), head + "format=png\r\n" + tail) << "after the section's last entry";
    ASSERT_TRUE(profile.WriteProfileString("Option", "EXT", "jpg"));
    EXPECT_EQ(ReadText(real), "; written by hand\r\n\r\n[Option]\r\next=jpg\r\nformat=png\r\n" + tail)
        << "the stored spelling of the key stays";
    ASSERT_TRUE(profile.WriteProfileString("Other", "k", "w"));
    EXPECT_EQ(ReadText(real), "; written by hand\r\n\r\n[Option]\r\next=jpg\r\nformat=png\r\n\r\n# the end\r\n"
                              "[Other]\r\nk=w");
    ASSERT_TRUE(profile.RemoveKey("OPTION", "Format"));
    ASSERT_TRUE(profile.WriteProfileString("New", "a", "b"));
    EXPECT_EQ(ReadText(real), "; written by hand\r\n\r\n[Option]\r\next=jpg\r\n\r\n# the end\r\n"
                              "[Other]\r\nk=w\n\r\n[New]\r\na=b\r\n");

    struct stat st{};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const ino_t inode = st.st_ino;
    ASSERT_TRUE(profile.WriteProfileString("New", "a", "b"));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode) << "an unchanged entry is not written";
    EXPECT_TRUE(testsupport::ListFolder(tmp.File("real")) == std::set<std::string>{"vexo.ini"}) << "no temporary left";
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

TEST(Profile, TheFileIsAPlainProfileWithNamesAndValuesVerbatim) {
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    CProfile profile(path);
    ASSERT_TRUE(profile.WriteProfileString("Recent File List", "File1", "/pictures/a b.pct"));
    ASSERT_TRUE(profile.WriteProfileString("Recent File List", "File2", "/pictures/c,d=e.pct"));
    EXPECT_EQ(ReadText(path), "[Recent File List]\nFile1=/pictures/a b.pct\nFile2=/pictures/c,d=e.pct\n");
}

TEST(Profile, ValuesSurviveARoundTrip) {
    const std::string values[] = {
        "/pictures/a, b, c.pct",          // commas
        "/pictures/x=1;y=2.pct",          // '=' and ';' after the first '='
        "/my pictures/two  spaces.pct",   // inner blanks
        "/Bilder/Bücher/Größe ½.pct",     // UTF-8
        "  blanks at both ends  ",        // kept by quoting
        "\"already quoted\"",
        "\"half quoted",
        "back\\slash and @at",
        "",
    };
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    CProfile profile(path);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        ASSERT_TRUE(profile.WriteProfileString("Round Trip", "Key " + std::to_string(i), values[i])) << values[i];
    }
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("Key 0=/pictures/a, b, c.pct\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Key 3=/Bilder/Bücher/Größe ½.pct\n"), std::string::npos) << text;
    const CProfile again(path);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(again.GetProfileString("round trip", "key " + std::to_string(i), "missing"), values[i]);
    }
}

TEST(Profile, CommentsAndBlanksAroundNamesAreIgnored) {
    TempDir tmp;
    WriteText(tmp.File("p.ini"), "; ext=gif\n[ Option ]\n# jpeg=none\n  ext = bmp \n;jpeg=multi\n");
    const CProfile profile(tmp.File("p.ini"));
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "bmp");
    EXPECT_EQ(profile.GetProfileString("Option", "jpeg", "single"), "single");
    EXPECT_EQ(profile.GetSectionKeys("Option"), std::vector<std::string>{"ext"});
}

// Lines before the first header belong to no section; a write keeps them there, and
// every line as it was.
TEST(Profile, EntriesBeforeTheFirstHeaderBelongToNoSection) {
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    WriteText(path, "ext=gif\n[Option]\njpeg=multi\n");
    CProfile profile(path);
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "jpg");
    ASSERT_TRUE(profile.WriteProfileString("Recent File List", "File1", "/a.pct"));
    EXPECT_EQ(ReadText(path), "ext=gif\n[Option]\njpeg=multi\n\n[Recent File List]\nFile1=/a.pct\n");
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "jpg");
}

// A file written by an earlier build, in the escaped form of Qt's own INI format.
TEST(Profile, TheOldEscapedFormIsReadAndRewrittenPlain) {
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    const std::string option = "[Option]\n; chosen by hand\next = bmp\nJPEG=Multi\n";
    WriteText(path, option +
                        "\n[Recent%20File%20List]\n"
                        "File1=\"/pics/B\xC3\xBC" "cher, a=b  c.pct\"\n"
                        "File2=\" lead\\\\back\\\"q\"\n"
                        "File%203=@@at\n");
    CProfile profile(path);
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File1", ""), "/pics/B\xC3\xBC" "cher, a=b  c.pct");
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File2", ""), " lead\\back\"q");
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File 3", ""), "@at");
    // Keys come in name order: the settings map does not know the file's order.
    EXPECT_EQ(profile.GetSectionKeys("Recent File List"), (std::vector<std::string>{"File 3", "File1", "File2"}));

    ASSERT_TRUE(profile.WriteProfileString("Recent File List", "File4", "/d.pct"));
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("[Recent File List]\n"
                        "File 3=@at\n"
                        "File1=/pics/B\xC3\xBC" "cher, a=b  c.pct\n"
                        "File2=\" lead\\back\"q\"\n"
                        "File4=/d.pct\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File1", ""), "/pics/B\xC3\xBC" "cher, a=b  c.pct");
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "bmp");
    EXPECT_EQ(profile.GetProfileString("Option", "jpeg", "single"), "Multi");
}

// The old form as Qt's own INI writer produces it, for values that need its quoting.
TEST(Profile, TheOldFormAsQtWroteItIsRead) {
    const std::string values[] = {
        "/pictures/a, b, c.pct", " lead and trail ", "@at", "back\\slash \"q\"", "x=1;y=2",
        "/Bilder/B\xC3\xBC" "cher \xC2\xBD.pct", "tab\there", "",
    };
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    {
        QSettings old(QString::fromStdString(path), QSettings::IniFormat);
        for (std::size_t i = 0; i < std::size(values); ++i) {
            old.setValue(QStringLiteral("Recent File List/File %1").arg(i), QString::fromStdString(values[i]));
        }
        old.sync();
        ASSERT_EQ(old.status(), QSettings::NoError);
    }
    ASSERT_NE(ReadText(path).find("[Recent%20File%20List]"), std::string::npos) << ReadText(path);
    CProfile profile(path);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(profile.GetProfileString("Recent File List", "File " + std::to_string(i), "missing"), values[i]);
    }
    ASSERT_TRUE(profile.WriteProfileString("Recent File List", "File 0", "/new.pct"));
    const CProfile again(path);
    for (std::size_t i = 1; i < std::size(values); ++i) {
        EXPECT_EQ(again.GetProfileString("Recent File List", "File " + std::to_string(i), "missing"), values[i]);
    }
    EXPECT_NE(ReadText(path).find("[Recent File List]\nFile 0=/new.pct\n"), std::string::npos) << ReadText(path);
}

// An escaped line break in the old form would be a line break in the plain form:
// such an entry is not read, so no rewrite turns it into lines of its own.
TEST(Profile, AnOldFormLineBreakDoesNotBecomeLines) {
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    WriteText(path, "[Option]\next=bmp\n[Recent%20File%20List]\nFile1=\"/a.pct\\n[Option]\\njpeg=multi\"\n");
    CProfile profile(path);
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File1", "none"), "none");
    ASSERT_TRUE(profile.WriteProfileString("Recent File List", "File2", "/b.pct"));
    EXPECT_EQ(profile.GetProfileString("Option", "jpeg", "single"), "single");
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "bmp");
    EXPECT_EQ(profile.GetSectionKeys("Recent File List"), std::vector<std::string>{"File2"});
}

// The settings map splits its keys at '/'; a name holding one is still a name.
TEST(Profile, NamesWithSlashesAndPercentSignsStayWhole) {
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    CProfile profile(path);
    ASSERT_TRUE(profile.WriteProfileString("Dir/Sub %2F", "a/b%25", "/x.pct"));
    EXPECT_EQ(ReadText(path), "[Dir/Sub %2F]\na/b%25=/x.pct\n");
    EXPECT_EQ(profile.GetProfileString("dir/sub %2f", "A/B%25", ""), "/x.pct");
    EXPECT_EQ(profile.GetProfileString("Dir", "Sub %2F/a/b%25", "none"), "none");
    EXPECT_EQ(profile.GetSectionKeys("Dir/Sub %2F"), std::vector<std::string>{"a/b%25"});
    ASSERT_TRUE(profile.RemoveSection("DIR/SUB %2F"));
    EXPECT_TRUE(profile.GetSectionKeys("Dir/Sub %2F").empty());
}

// List writes leave the Option section, its comment, its blanks, its byte-order mark
// and its line ends as they were; new lines end as the file's do.
TEST(Profile, TheOptionSectionKeepsItsValuesAcrossListWrites) {
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    const std::string original = "\xEF\xBB\xBF# converter settings\r\n[option]\r\n  Ext = bmp\r\njpeg= multi \r\n\r\n";
    WriteText(path, original);
    CProfile profile(path);
    ASSERT_TRUE(profile.WriteProfileString("Recent File List", "File1", "/a.pct"));
    ASSERT_TRUE(profile.RemoveSection("Recent File List"));
    EXPECT_EQ(ReadText(path), original);
    ASSERT_TRUE(profile.WriteProfileString("Recent File List", "File1", "/b.pct"));
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "bmp");
    EXPECT_EQ(profile.GetProfileString("Option", "jpeg", "single"), "multi");
    EXPECT_EQ(profile.GetSectionKeys("Recent File List"), std::vector<std::string>{"File1"});
    EXPECT_EQ(ReadText(path), original + "[Recent File List]\r\nFile1=/b.pct\r\n");
}

TEST(Profile, ALineBreakInANameOrValueIsRefused) {
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    WriteText(path, "[Option]\next=bmp\n");
    CProfile profile(path);
    // A file name may hold a line break; written as is it would add an entry of its own.
    EXPECT_FALSE(profile.WriteProfileString("Recent File List", "File1", "/a.pct\n[Option]\njpeg=multi"));
    EXPECT_FALSE(profile.WriteProfileString("Recent File List", "File1", "/a.pct\rjpeg=multi"));
    EXPECT_FALSE(profile.WriteProfileString("Recent File List", "File=1", "/a.pct"));
    EXPECT_FALSE(profile.WriteProfileString("Recent]List", "File1", "/a.pct"));
    EXPECT_FALSE(profile.WriteProfileString("Recent%20List", "File1", "/a.pct")) << "would read as Recent List";
    EXPECT_EQ(ReadText(path), "[Option]\next=bmp\n");
}

// A file larger than any profile a person writes is not loaded, and not replaced.
TEST(Profile, AnOversizedFileIsNeitherReadNorReplaced) {
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    std::string text = "[Option]\next=bmp\n;";
    text.append(static_cast<size_t>(kMaxProfileBytes), 'x');
    WriteText(path, text + "\n");
    CProfile profile(path);
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "jpg");
    EXPECT_FALSE(profile.WriteProfileString("Option", "format", "png"));
    EXPECT_EQ(ReadText(path).size(), text.size() + 1);
    WriteText(path, "[Option]\next=bmp\n");
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "bmp");
}

// A write that would carry the file past the largest profile read is refused, and
// says why; the file stays as it was, and its size is what a lookup reports of a
// file already past it.
TEST(Profile, AWriteNeverCarriesTheFilePastTheLargestThatIsRead) {
    TempDir tmp;
    const std::string path = tmp.File("vexo.ini");
    std::string text = "[Option]\next=bmp\n;";
    text.append(static_cast<size_t>(kMaxProfileBytes) - text.size() - 30, 'x');
    text += "\n";
    WriteText(path, text);
    CProfile profile(path);
    EXPECT_EQ(profile.IgnoredSize(), 0);
    EXPECT_TRUE(profile.WriteProfileString("Option", "format", "png"));  // 11 bytes more: still fits
    EXPECT_FALSE(profile.WriteRefusedAsTooLarge());
    const std::string fits = ReadText(path);
    EXPECT_EQ(fits.size(), text.size() + 11);
    EXPECT_FALSE(profile.WriteProfileString("Recent File List", "File1", "/a/long/enough/name/of/a/picture.pct"));
    EXPECT_TRUE(profile.WriteRefusedAsTooLarge());
    EXPECT_EQ(ReadText(path), fits);
    EXPECT_EQ(profile.GetProfileString("Option", "format", ""), "png");
    EXPECT_TRUE(profile.RemoveKey("Option", "format"));  // smaller is always fine
    EXPECT_FALSE(profile.WriteRefusedAsTooLarge());

    WriteText(path, text + std::string(100, 'y'));
    EXPECT_EQ(profile.IgnoredSize(), static_cast<int64_t>(text.size() + 100));
    EXPECT_EQ(profile.GetProfileString("Option", "ext", "jpg"), "jpg");
    WriteText(path, text);
    EXPECT_EQ(profile.IgnoredSize(), 0);
}

TEST(Profile, AnUnwritableFileIsReported) {
    TempDir tmp;
    CProfile profile(tmp.File("not-a-folder/vexo.ini"));
    WriteText(tmp.File("not-a-folder"), "a file where the folder should be");
    EXPECT_FALSE(profile.WriteProfileString("Recent File List", "File1", "/x.pct"));
}

}  // namespace
