// The command-line converter's side of the conversion engine: options from the
// command line, messages and the progress line on standard error, verbose lines on
// standard output, the report file, and profile values from the INI file unless
// the command line overrides them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cli/run_report.h"
#include "convert/conversion_host.h"
#include "platform/profile.h"

struct CliOutput {
    bool progress = false;  // draw the progress line on standard error
    bool verbose = false;   // one line per file written, on standard output
    bool quiet = false;     // no notes (skipped files); errors only
};

class CCliHost : public CConversionHost {
public:
    // overrides: the command line's --ext, --jpeg, --format and --max-pixels.
    CCliHost(ConversionOptions options, CProfile profile, SettingOverrides overrides, CliOutput output,
             CRunReport* report);

    // The number of files of the run (below 0 when not known), and whether to draw
    // the progress line.
    void SetProgress(int total, bool shown) {
        m_nTotal = total;
        m_output.progress = shown;
    }

    ConversionOptions GetOptions() override { return m_options; }
    void ShowMessage(const std::string& text) override;
    void ShowMessageAbout(const std::string& path, const std::string& text) override;
    // Warnings go to standard error like messages, except under --quiet.
    void ShowWarning(const std::string& text) override;
    void UpdateStatusFields(const ConversionStatus& status) override;
    // The profile's Option values under the command line's, each value the
    // conversion does not take warned of (WarnIgnoredSetting).
    OutputSettings ReadSettings() override;
    void FileDone(const FileOutcome& outcome) override;

    // A profile setting that is not used, once for each value it takes in the run:
    // "PROFILE: Option/KEY=VALUE is not ...: X is used instead" on standard error,
    // except under --quiet.
    void WarnIgnoredSetting(const std::string& key, const std::string& value, const std::string& expected,
                            const std::string& used);

    // Removes the progress line, if one is drawn, so that what follows starts clean.
    void ClearProgress();
    // False once a report line could not be written.
    bool ReportWritten() const { return !m_bReportFailed; }
    // The outputs written, in order.
    const std::vector<std::string>& Outputs() const { return m_outputs; }

private:
    void DrawProgress();
    // Warns once the profile is found too large to be read.
    void CheckProfileSize();

    ConversionOptions m_options;
    CProfile m_profile;
    SettingOverrides m_overrides;
    CliOutput m_output;
    CRunReport* m_pReport;
    bool m_bReportFailed = false;
    int m_nTotal = 0;
    bool m_bProgressShown = false;
    int m_nStarted = 0;  // files begun so far
    std::string m_strCurrentInput;
    std::vector<std::string> m_outputs;
    std::set<std::string> m_warnedSettings;  // "key=value" already warned of
    int64_t m_nWarnedProfileSize = 0;        // the too-large size already warned of
};
