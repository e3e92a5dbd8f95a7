// Which installed family draws each classic Mac font, by name and by font number.
#include <gtest/gtest.h>

#include "draw/text/mac_font_map.h"
#include "draw/text/text_renderer.h"
#include "tests/text/font_oracle.h"

namespace {

// Renders the two letters "Ag" at size 12 with the baseline at y = 20 and hands back the mask,
// whose family and fontFound the tests compare with literal names or with fontconfig's own answer.
// The -1 sets no width bound. Tests by name leave the id at 0, which is itself a valid font
// number, so they also rely on a non-empty name taking precedence; tests by number pass an empty
// name.
TextRunMask RenderName(TextRenderer& r, const std::string& name, int32_t id = 0, uint8_t face = 0) {
    TextRunStyle s;
    s.fontName = name;
    s.fontId = id;
    s.size = 12;
    s.face = face;
    return r.Render(s, "Ag", 0, 20, -1);
}

// The family names are compared exactly, so these fonts must be installed where the test runs;
// there is no skip when one is absent.
TEST(MacFontMap, LaserWriterFamiliesGoToTheirMetricTwins) {
    struct Case {
        const char* mac;
        const char* family;
    };
    const Case cases[] = {
        {"Times", "Nimbus Roman"},
        {"Helvetica", "Nimbus Sans"},
        {"Courier", "Nimbus Mono PS"},
        {"Palatino", "P052"},
        {"New Century Schoolbook", "C059"},
        {"Bookman", "URW Bookman"},
        {"Avant Garde", "URW Gothic"},
        {"Zapf Chancery", "Z003"},
        {"Symbol", "Standard Symbols PS"},
        {"Zapf Dingbats", "D050000L"},
        {"Helvetica Narrow", "Nimbus Sans Narrow"},
    };
    TextRenderer r;
    for (const Case& c : cases) {
        const TextRunMask m = RenderName(r, c.mac);
        EXPECT_EQ(m.family, c.family) << c.mac;
        // Checked apart from the family because a fallback also reports a family name; only this
        // flag tells a real match from a substitute.
        EXPECT_TRUE(m.fontFound) << c.mac;
    }
}

TEST(MacFontMap, StandardFontNumbers) {
    struct Case {
        int32_t id;
        // An owning string, since FcFamilyOf returns a temporary; a const char* into it would
        // dangle once the table is built.
        std::string family;
    };
    // Inside Macintosh's numbering: 20 Times, 21 Helvetica, 22 Courier, 23 Symbol; the
    // screen fonts go to the generic families fontconfig itself prefers.
    const Case cases[] = {
        {20, "Nimbus Roman"},
        {21, "Nimbus Sans"},
        {22, "Nimbus Mono PS"},
        {23, "Standard Symbols PS"},
        {13, "D050000L"},
        {16, "P052"},
        {2, FcFamilyOf("serif")},       // New York
        {3, FcFamilyOf("sans-serif")},  // Geneva
        {1, FcFamilyOf("sans-serif")},  // the application font, Geneva
        {4, FcFamilyOf("monospace")},   // Monaco
        {0, FcFamilyOf("sans-serif")},  // Chicago, the system font
    };
    TextRenderer r;
    for (const Case& c : cases) {
        const TextRunMask m = RenderName(r, "", c.id);
        EXPECT_EQ(m.family, c.family) << "font " << c.id;
        EXPECT_TRUE(m.fontFound) << "font " << c.id;
    }
}

TEST(MacFontMap, NamesMatchWithoutCaseOrSpaces) {
    TextRenderer r;
    EXPECT_EQ(RenderName(r, "HELVETICA").family, "Nimbus Sans");
    EXPECT_EQ(RenderName(r, "NewCenturySchoolbook").family, "C059");
    EXPECT_EQ(RenderName(r, "new york").family, FcFamilyOf("serif"));
    // Hyphens are ignored as well as spaces and case.
    ASSERT_NE(FindMacFontByName("avant-garde"), nullptr);
    // One letter short and, next, one letter too long: the whole name has to match, not a prefix.
    EXPECT_EQ(FindMacFontByName("Helvetic"), nullptr);
    EXPECT_EQ(FindMacFontByName("Helveticaa"), nullptr);
}

TEST(MacFontMap, UnknownFontIsDrawnByTheFallbackAndSaysSo) {
    TextRenderer r;
    const TextRunMask byName = RenderName(r, "Blorpfont Extra");
    EXPECT_FALSE(byName.fontFound);
    EXPECT_EQ(byName.family, FcFamilyOf("sans-serif"));
    EXPECT_GT(InkOf(byName).total, 0) << "the fallback still draws the text";
    // 777 lies below the Japanese range that starts at 16384, so its fallback is the plain
    // sans-serif; 16500, in a later test, gets a Japanese one.
    const TextRunMask byId = RenderName(r, "", 777);
    EXPECT_FALSE(byId.fontFound);
    EXPECT_EQ(byId.family, FcFamilyOf("sans-serif"));
}

TEST(MacFontMap, InstalledFamilyUnderItsOwnNameIsFound) {
    TextRenderer r;
    const TextRunMask m = RenderName(r, "DejaVu Serif");
    EXPECT_TRUE(m.fontFound);
    EXPECT_EQ(m.family, "DejaVu Serif");
}

TEST(MacFontMap, JapaneseFontsByNameNumberAndJapaneseName) {
    TextRenderer r;
    const std::string japanese = FcFamilyOf("sans-serif:lang=ja");
    const TextRunMask osaka = RenderName(r, "Osaka");
    EXPECT_TRUE(osaka.fontFound);
    // The family covers Japanese: fontconfig itself says so for its language.
    EXPECT_EQ(FcFamilyOf(osaka.family + ":lang=ja"), osaka.family);
    // The number and the name must lead to the same family, whichever one fontconfig picks on this
    // machine.
    EXPECT_EQ(RenderName(r, "", 16384).family, osaka.family);
    // 中ゴシック体 as a Mac stores its name, in Shift-JIS.
    const TextRunMask chuGothic = RenderName(r, "\x92\x86\x83\x53\x83\x56\x83\x62\x83\x4E\x91\xCC");
    EXPECT_TRUE(chuGothic.fontFound);
    EXPECT_EQ(FcFamilyOf(chuGothic.family + ":lang=ja"), chuGothic.family);
    // An unknown font numbered in the Japanese range still gets a Japanese fallback.
    const TextRunMask other = RenderName(r, "", 16500);
    // 16500 falls between 16384 and 16895, so the script is known although the font is not: the
    // flag stays false while the family follows the script.
    EXPECT_FALSE(other.fontFound);
    EXPECT_EQ(other.family, japanese);
}

// The Japanese block is 512 numbers wide, 16384 to 16384 + 511 = 16895. Both edges are tested from
// each side, and numbers outside it, negative ones included, count as Roman.
TEST(MacFontMap, ScriptOfFontNumbers) {
    EXPECT_EQ(ScriptOfFontId(21), MacScript::Roman);
    EXPECT_EQ(ScriptOfFontId(16383), MacScript::Roman);
    EXPECT_EQ(ScriptOfFontId(16384), MacScript::Japanese);
    EXPECT_EQ(ScriptOfFontId(16895), MacScript::Japanese);
    EXPECT_EQ(ScriptOfFontId(16896), MacScript::Roman);  // traditional Chinese
    EXPECT_EQ(ScriptOfFontId(-5), MacScript::Roman);
}

}  // namespace
