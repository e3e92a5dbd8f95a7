// The command-line converter's side of the conversion engine: options from the
// command line, messages and the progress line on standard error, profile values
// from the INI file unless the command line overrides them.
#pragma once

#include <cstdio>
#include <string>

#include "convert/conversion_host.h"
#include "platform/profile.h"

struct CliOverrides {
    std::string ext;   // "--ext", empty when not given
    std::string jpeg;  // "--jpeg", empty when not given
};

class CCliHost : public CConversionHost {
public:
    // total: the number of files of the run; progress: whether to draw the progress line.
    CCliHost(ConversionOptions options, CProfile profile, CliOverrides overrides, int total, bool progress);

    ConversionOptions GetOptions() override { return m_options; }
    void ShowMessage(const std::string& text) override;
    void UpdateStatusFields(const ConversionStatus& status) override;
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) override;

    // Removes the progress line, if one is drawn, so that what follows starts clean.
    void ClearProgress();
    const std::string& CurrentInput() const { return m_strCurrentInput; }

private:
    void DrawProgress();

    ConversionOptions m_options;
    CProfile m_profile;
    CliOverrides m_overrides;
    int m_nTotal;
    bool m_bProgress;
    bool m_bProgressShown = false;
    int m_nStarted = 0;  // files begun so far
    std::string m_strCurrentInput;
};
