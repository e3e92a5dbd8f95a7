#include "convert/conversion_settings.h"

#include "base/thread_pool.h"
#include "convert/output_naming.h"
#include "convert/pixel_limit.h"

bool ParseBandsOutput(const std::string& text, BandsOutput& out) {
    if (EqualsNoCase(text, "bmp")) {
        out = BandsOutput::bitmap;
    } else if (EqualsNoCase(text, "jpg")) {
        out = BandsOutput::jpeg;
    } else {
        return false;
    }
    return true;
}

bool ParseJpegForm(const std::string& text, JpegForm& out) {
    if (EqualsNoCase(text, "single")) {
        out = JpegForm::single;
    } else if (EqualsNoCase(text, "multi")) {
        out = JpegForm::multi;
    } else {
        return false;
    }
    return true;
}

bool ParseBitmapFormat(const std::string& text, BitmapFormat& out) {
    if (EqualsNoCase(text, "bmp")) {
        out = BitmapFormat::bmp;
    } else if (EqualsNoCase(text, "png")) {
        out = BitmapFormat::png;
    } else {
        return false;
    }
    return true;
}

namespace {

// One key: its override, else its stored value by `parse`, else (empty, or a value
// not taken, which is reported) the default already in `field`.
template <class T, class Parse>
void ReadValue(const OptionLookup& lookup, const char* key, const std::string& defaultValue,
               const std::optional<T>& override, T& field, Parse parse, const char* expected, const std::string& used,
               std::vector<IgnoredSetting>* ignored, bool* set = nullptr) {
    if (override) {
        field = *override;
        if (set != nullptr) *set = true;
        return;
    }
    const std::string value = lookup(key, defaultValue);
    if (value.empty()) return;
    if (set != nullptr) *set = true;
    T parsed{};
    if (parse(value, parsed)) {
        field = parsed;
    } else if (ignored != nullptr) {
        ignored->push_back(IgnoredSetting{key, value, expected, used});
    }
}

}  // namespace

OutputSettings ReadOutputSettings(const OptionLookup& lookup, const SettingOverrides& overrides,
                                  std::vector<IgnoredSetting>* ignored) {
    OutputSettings settings;
    ReadValue(lookup, "ext", "", overrides.bandsOutput, settings.bandsOutput, ParseBandsOutput, "bmp or jpg", "jpg",
              ignored, &settings.bandsOutputChosen);
    ReadValue(lookup, "jpeg", "single", overrides.jpegForm, settings.jpegForm, ParseJpegForm, "single or multi",
              "single", ignored);
    ReadValue(lookup, "format", "bmp", overrides.bitmapFormat, settings.bitmapFormat, ParseBitmapFormat,
              "bmp or png", "bmp", ignored);
    const std::string expectedLimit = "a whole number of pixels from 1 to " + std::to_string(kMaxPixelLimit);
    ReadValue(lookup, "maxpixels", "", overrides.maxPixels, settings.maxPixels, ParsePixelLimit,
              expectedLimit.c_str(), std::to_string(kDefaultMaxPixels), ignored);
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
