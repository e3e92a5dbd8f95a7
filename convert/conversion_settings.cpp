#include "convert/conversion_settings.h"

#include "base/thread_pool.h"
#include "convert/output_naming.h"
#include "convert/pixel_limit.h"

namespace {

// A setting spelt as one of its two words, in any letter case.
template <class ValueT>
bool ParseEither(const std::string& text, const char* first, ValueT firstValue, const char* second,
                 ValueT secondValue, ValueT& out) {
    if (EqualsNoCase(text, first)) {
        out = firstValue;
    } else if (EqualsNoCase(text, second)) {
        out = secondValue;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool ParseBandsOutput(const std::string& text, BandsOutput& out) {
    return ParseEither(text, "bmp", BandsOutput::bitmap, "jpg", BandsOutput::jpeg, out);
}

bool ParseJpegForm(const std::string& text, JpegForm& out) {
    return ParseEither(text, "single", JpegForm::single, "multi", JpegForm::multi, out);
}

bool ParseBitmapFormat(const std::string& text, BitmapFormat& out) {
    return ParseEither(text, "bmp", BitmapFormat::bmp, "png", BitmapFormat::png, out);
}

namespace {

// What one key is: its name, the value looked up when the profile has none, and, for
// a value not taken, what it should have been and what is used instead (the words of
// the warning).
struct SettingKey {
    const char* key;
    std::string defaultValue;
    std::string expected;
    std::string used;
};

// The keys of one read: the lookup they come from and where values not taken are told.
class CSettingsReader {
public:
    CSettingsReader(const OptionLookup& lookup, std::vector<IgnoredSetting>* ignored)
        : m_lookup(lookup), m_ignored(ignored) {}

    // One key: its override, else its stored value by `parse`, else (empty, or a
    // value not taken, which is reported) the default already in `field`. `set`,
    // when given, says whether an override or a stored value was there.
    template <class T, class Parse>
    void Read(const SettingKey& key, const std::optional<T>& override, T& field, Parse parse, bool* set = nullptr) {
        if (override) {
            field = *override;
            if (set != nullptr) *set = true;
            return;
        }
        const std::string value = m_lookup(key.key, key.defaultValue);
        if (value.empty()) return;
        if (set != nullptr) *set = true;
        T parsed{};
        if (parse(value, parsed)) {
            field = parsed;
        } else if (m_ignored != nullptr) {
            m_ignored->push_back(IgnoredSetting{key.key, value, key.expected, key.used});
        }
    }

private:
    const OptionLookup& m_lookup;
    std::vector<IgnoredSetting>* m_ignored;
};

}  // namespace

OutputSettings ReadOutputSettings(const OptionLookup& lookup, const SettingOverrides& overrides,
                                  std::vector<IgnoredSetting>* ignored) {
    OutputSettings settings;
    CSettingsReader reader(lookup, ignored);
    reader.Read(SettingKey{"ext", "", "bmp or jpg", "jpg"}, overrides.bandsOutput, settings.bandsOutput,
                ParseBandsOutput, &settings.bandsOutputChosen);
    reader.Read(SettingKey{"jpeg", "single", "single or multi", "single"}, overrides.jpegForm, settings.jpegForm,
                ParseJpegForm);
    reader.Read(SettingKey{"format", "bmp", "bmp or png", "bmp"}, overrides.bitmapFormat, settings.bitmapFormat,
                ParseBitmapFormat);
    reader.Read(SettingKey{"maxpixels", "", "a whole number of pixels from 1 to " + std::to_string(kMaxPixelLimit),
                           std::to_string(kDefaultMaxPixels)},
                overrides.maxPixels, settings.maxPixels, ParsePixelLimit);
    return settings;
}

int ReadJobsSetting(const OptionLookup& lookup, std::vector<IgnoredSetting>* ignored) {
    const std::string value = lookup("jobs", "");
    int threads = 0;
    if (value.empty() || ParseThreadCount(value, threads)) return threads;
    if (ignored != nullptr) {
        ignored->push_back(IgnoredSetting{"jobs", value, "a whole number from 1 to " + std::to_string(kMaxWorkThreads),
                                          std::to_string(CThreadPool::HardwareThreads()) +
                                              " (the processors it may use)"});
    }
    return 0;
}
