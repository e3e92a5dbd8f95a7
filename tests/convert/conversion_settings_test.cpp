// The one reader of the Option section: each key's values as the conversion takes
// them, the values it does not take reported with what stands in for them, and the
// front end's own choices laid over the fields without the profile being asked.
#include "convert/conversion_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/thread_pool.h"

namespace {

// Builds a profile as a map, passes its lookup function to ReadOutputSettings or ReadJobsSetting,
// and compares the fields that come back with the list of ignored settings. The lookup also logs
// the keys it is asked for, so a test can tell a key that was never consulted from one that was
// read and found absent. The lookup function points back at its Lookups object, which must
// therefore outlive the call that uses it.
struct Lookups {
    std::map<std::string, std::string> values;
    std::vector<std::string> asked;
    OptionLookup Lookup() {
        return [this](const std::string& key, const std::string& defaultValue) {
            // Logged before the search, so keys missing from the map are recorded as well.
            asked.push_back(key);
            const auto it = values.find(key);
            // Only an absent key gets the default; a key present with empty text returns that
            // empty text, which the jobs test relies on.
            return it == values.end() ? defaultValue : it->second;
        };
    }
};

TEST(ConversionSettings, AnEmptyProfileGivesTheDefaults) {
    Lookups profile;
    const OutputSettings s = ReadOutputSettings(profile.Lookup());
    EXPECT_EQ(s.bandsOutput, BandsOutput::jpeg);
    // The default is jpeg too, so this flag is what tells an explicit "jpg" from no choice at all.
    EXPECT_FALSE(s.bandsOutputChosen);
    EXPECT_EQ(s.jpegForm, JpegForm::single);
    EXPECT_EQ(s.bitmapFormat, BitmapFormat::bmp);
    EXPECT_EQ(s.maxPixels, 256000000);
    // Compares order and repeats as well as names: one lookup for each of the four keys, in this
    // order.
    EXPECT_EQ(profile.asked, (std::vector<std::string>{"ext", "jpeg", "format", "maxpixels"}));
}

TEST(ConversionSettings, EachValueByItsRule) {
    struct Case {
        const char* key;
        const char* value;
        // False means that the default stands and that exactly one report is expected.
        bool taken;
    } const cases[] = {
        {"ext", "bmp", true},        {"ext", "BMP", true},         {"ext", "jpg", true},
        {"ext", "Jpg", true},        {"ext", "png", false},        {"ext", " bmp", false},
        {"jpeg", "multi", true},     {"jpeg", "MULTI", true},      {"jpeg", "single", true},
        {"jpeg", "both", false},     {"format", "png", true},      {"format", "Png", true},
        {"format", "bmp", true},     {"format", "gif", false},     {"maxpixels", "1000", true},
        {"maxpixels", " 77 ", true}, {"maxpixels", "0", false},    {"maxpixels", "1e6", false},
        {"maxpixels", "-5", false},  {"maxpixels", "many", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Lookups profile;
        // Only one key is set per case, so the other three take their defaults and any report must
        // come from this one.
        profile.values[c.key] = c.value;
        std::vector<IgnoredSetting> ignored;
        const OutputSettings s = ReadOutputSettings(profile.Lookup(), {}, &ignored);
        const std::string key = c.key, value = c.value;
        if (key == "ext") {
            EXPECT_TRUE(s.bandsOutputChosen) << "any value set is a choice";
            const bool bitmap = value == "bmp" || value == "BMP";
            // "Jpg" is taken and "png" and " bmp" are not, yet all three end as jpeg. The leading
            // space is enough to refuse " bmp", whereas maxpixels accepts " 77 ".
            EXPECT_EQ(s.bandsOutput, bitmap ? BandsOutput::bitmap : BandsOutput::jpeg);
        } else if (key == "jpeg") {
            EXPECT_EQ(s.jpegForm, value == "multi" || value == "MULTI" ? JpegForm::multi : JpegForm::single);
        } else if (key == "format") {
            EXPECT_EQ(s.bitmapFormat, value == "png" || value == "Png" ? BitmapFormat::png : BitmapFormat::bmp);
        } else {
            // Values that are not taken, such as "0", "1e6" or "-5", leave the default of
            // 256000000.
            EXPECT_EQ(s.maxPixels, value == "1000" ? 1000 : value == " 77 " ? 77 : 256000000);
        }
        if (c.taken) {
            EXPECT_TRUE(ignored.empty());
        } else {
            ASSERT_EQ(ignored.size(), 1u);
            EXPECT_EQ(ignored[0].key, key);
            // The report carries the text as the profile holds it, so " bmp" keeps its space.
            EXPECT_EQ(ignored[0].value, value);
        }
    }
}

TEST(ConversionSettings, WhatStandsInForAValueNotTakenIsNamed) {
    Lookups profile;
    profile.values = {{"ext", "tif"}, {"jpeg", "x"}, {"format", "jpg"}, {"maxpixels", "0"}};
    std::vector<IgnoredSetting> ignored;
    ReadOutputSettings(profile.Lookup(), {}, &ignored);
    // Reports come in the order the keys are read, not in the map's sorted order, so index 1 is
    // jpeg and index 2 is format.
    ASSERT_EQ(ignored.size(), 4u);
    EXPECT_EQ(ignored[0].expected + " / " + ignored[0].used, "bmp or jpg / jpg");
    EXPECT_EQ(ignored[1].expected + " / " + ignored[1].used, "single or multi / single");
    EXPECT_EQ(ignored[2].expected + " / " + ignored[2].used, "bmp or png / bmp");
    EXPECT_EQ(ignored[3].expected + " / " + ignored[3].used,
              "a whole number of pixels from 1 to 1000000000000 / 256000000");
}

// The front end's choices stand instead of the profile's values, which are then
// neither asked for nor reported; the other keys are read as ever.
TEST(ConversionSettings, OverridesStandInsteadOfTheProfile) {
    Lookups profile;
    // The two "nonsense" values belong to overridden keys; had they been read, each would have
    // left an entry in the ignored list.
    profile.values = {{"ext", "nonsense"}, {"jpeg", "multi"}, {"format", "nonsense"}, {"maxpixels", "12"}};
    SettingOverrides overrides;
    overrides.bandsOutput = BandsOutput::bitmap;
    overrides.bitmapFormat = BitmapFormat::png;
    std::vector<IgnoredSetting> ignored;
    const OutputSettings s = ReadOutputSettings(profile.Lookup(), overrides, &ignored);
    EXPECT_EQ(s.bandsOutput, BandsOutput::bitmap);
    EXPECT_TRUE(s.bandsOutputChosen);
    EXPECT_EQ(s.bitmapFormat, BitmapFormat::png);
    EXPECT_EQ(s.jpegForm, JpegForm::multi);
    EXPECT_EQ(s.maxPixels, 12);
    EXPECT_TRUE(ignored.empty());
    EXPECT_EQ(profile.asked, (std::vector<std::string>{"jpeg", "maxpixels"}));

    // Starts from an empty set, so the bitmap and png choices above do not carry over.
    overrides = SettingOverrides{};
    overrides.bandsOutput = BandsOutput::jpeg;
    overrides.maxPixels = 5;
    // The temporary Lookups lives until the end of this full expression, which is long enough for
    // the call. No ignored list is passed, as that argument may be left out.
    const OutputSettings t = ReadOutputSettings(Lookups{}.Lookup(), overrides);
    EXPECT_TRUE(t.bandsOutputChosen) << "a value given is a choice, the default's too";
    EXPECT_EQ(t.maxPixels, 5);
}

TEST(ConversionSettings, JobsAreAThreadCountOrNothing) {
    struct Case {
        const char* value;
        // 0 stands both for an empty value and for a refused one; only the ignored list tells them
        // apart. The upper bound is inclusive: 256 is taken, 257 is not.
        int jobs;
        bool ignored;
    } const cases[] = {{"", 0, false}, {"4", 4, false}, {" 12 ", 12, false}, {"256", 256, false},
                       {"257", 0, true}, {"0", 0, true},  {"two", 0, true},   {"-3", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Lookups profile;
        profile.values["jobs"] = c.value;
        std::vector<IgnoredSetting> ignored;
        EXPECT_EQ(ReadJobsSetting(profile.Lookup(), &ignored), c.jobs);
        ASSERT_EQ(ignored.size(), c.ignored ? 1u : 0u);
        if (c.ignored) {
            EXPECT_EQ(ignored[0].expected, "a whole number from 1 to 256");
            // The processor count differs between machines, so the expected text is built at run
            // time.
            EXPECT_EQ(ignored[0].used, std::to_string(CThreadPool::HardwareThreads()) + " (the processors it may use)");
        }
    }
}

}  // namespace
