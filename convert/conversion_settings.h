// The settings of the profile's Option section as the conversion takes them: one typed
// value per file's turn, read in this one place, with the front end's own choices (the
// command line's options, the dialog's format) laid over its fields. Every value is
// read by one rule: an empty value is no setting, and a value the conversion does not
// take stands for the default, which the reader reports so that a front end can say so.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/limits.h"

// Option/ext: what a picture of JPEG bands becomes.
enum class BandsOutput { jpeg, bitmap };
// Option/jpeg: one joined stream, or the bands' streams back to back.
enum class JpegForm { single, multi };
// Option/format: the file type of bitmap outputs.
enum class BitmapFormat { bmp, png };

// What the profile says about the outputs of one file, read as the file's turn comes.
struct OutputSettings {
    BandsOutput bandsOutput = BandsOutput::jpeg;
    bool bandsOutputChosen = false;  // ext was set (to any value), rather than its default taken
    JpegForm jpegForm = JpegForm::single;
    BitmapFormat bitmapFormat = BitmapFormat::bmp;
    int64_t maxPixels = kDefaultMaxPixels;
    bool operator==(const OutputSettings&) const = default;
};

// A front end's own choices, each laid over its field instead of the profile's value
// (which is then not read at all).
struct SettingOverrides {
    std::optional<BandsOutput> bandsOutput;
    std::optional<JpegForm> jpegForm;
    std::optional<BitmapFormat> bitmapFormat;
    std::optional<int64_t> maxPixels;
};

// A value of the section that was set but not taken: "KEY=VALUE is not EXPECTED:
// USED is used instead".
struct IgnoredSetting {
    std::string key;
    std::string value;
    std::string expected;
    std::string used;
};

// Looks up one key of the Option section: the stored string, or defaultValue when
// the entry is missing (a program's profile: CProfile::SectionReader("Option")).
using OptionLookup = std::function<std::string(const std::string& key, const std::string& defaultValue)>;

// Keys "ext", "jpeg", "format" and "maxpixels", in that order, each unless it is
// overridden. The values not taken are added to `ignored` when given.
OutputSettings ReadOutputSettings(const OptionLookup& lookup, const SettingOverrides& overrides = {},
                                  std::vector<IgnoredSetting>* ignored = nullptr);

// Key "jobs": the threads a run or the viewer is to use, 0 when not set or not a
// thread count (then added to `ignored`, the machine's count named as used).
int ReadJobsSetting(const OptionLookup& lookup, std::vector<IgnoredSetting>* ignored = nullptr);

// The names the profile and the command line give these values (case ignored); false
// for any other.
bool ParseBandsOutput(const std::string& text, BandsOutput& out);
bool ParseJpegForm(const std::string& text, JpegForm& out);
bool ParseBitmapFormat(const std::string& text, BitmapFormat& out);
