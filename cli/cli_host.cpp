#include "cli/cli_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/terminal_text.h"
#include "base/limits.h"
#include "convert/output_naming.h"
#include "convert/refusal_reasons.h"
#include "convert/pixel_limit.h"

CCliHost::CCliHost(ConversionOptions options, CProfile profile, SettingOverrides overrides, CliOutput output,
                   CRunReport* report)
    : m_options(std::move(options)),
      m_profile(std::move(profile)),
      m_overrides(std::move(overrides)),
      m_output(output),
      m_pReport(report) {}

void CCliHost::ShowMessage(const std::string& text) { ShowMessageAbout(m_strCurrentInput, text); }

void CCliHost::ShowMessageAbout(const std::string& path, const std::string& text) {
    ClearProgress();
    // Every refusal with its reason beside the code, as the dialog's log has it.
    std::fprintf(stderr, "%s: %s\n", ShownName(path).c_str(), ShownName(ExplainMessage(text)).c_str());
    std::fflush(stderr);
    if (m_output.progress && !m_strCurrentInput.empty()) DrawProgress();
}

void CCliHost::ShowWarning(const std::string& text) {
    if (m_output.quiet) return;
    ShowMessageAbout(m_strCurrentInput, text);
}

void CCliHost::UpdateStatusFields(const ConversionStatus& status) {
    // A new input path means the next file has begun; output and count updates of
    // the same file change nothing on a terminal.
    if (status.input.empty() || status.input == m_strCurrentInput) {
        m_strCurrentInput = status.input;
        return;
    }
    m_strCurrentInput = status.input;
    ++m_nStarted;
    if (m_output.progress) DrawProgress();
}

OutputSettings CCliHost::ReadSettings() {
    std::vector<IgnoredSetting> ignored;
    const OutputSettings settings = ReadOutputSettings(
        [this](const std::string& key, const std::string& defaultValue) {
            CheckProfileSize();
            return m_profile.GetProfileString("Option", key, defaultValue);
        },
        m_overrides, &ignored);
    for (const IgnoredSetting& i : ignored) WarnIgnoredSetting(i.key, i.value, i.expected, i.used);
    return settings;
}

void CCliHost::WarnIgnoredSetting(const std::string& key, const std::string& value, const std::string& expected,
                                  const std::string& used) {
    if (!m_warnedSettings.insert(key + "=" + value).second || m_output.quiet) return;
    ShowMessageAbout(m_profile.GetPath(),
                     "Option/" + key + "=" + value + " is not " + expected + ": " + used + " is used instead");
}

void CCliHost::CheckProfileSize() {
    const int64_t size = m_profile.IgnoredSize();
    if (size == m_nWarnedProfileSize) return;
    m_nWarnedProfileSize = size;
    if (size == 0 || m_output.quiet) return;
    ShowMessageAbout(m_profile.GetPath(), "larger than a profile may be (" + std::to_string(size) + " bytes, more than " +
                                              std::to_string(kMaxProfileBytes) +
                                              "): not read, every setting has its default");
}

void CCliHost::FileDone(const FileOutcome& outcome) {
    if (outcome.result == FileResult::converted) m_outputs.push_back(outcome.output);
    if (m_pReport != nullptr && !m_bReportFailed && !m_pReport->Write(outcome)) {
        m_bReportFailed = true;
        const int err = errno;
        ClearProgress();
        std::fprintf(stderr, "vexo-convert: the report could not be written: %s\n", std::strerror(err));
    }
    if (m_output.quiet) return;
    // A kept output is what -n asks for: said only when asked to say everything.
    if (outcome.result == FileResult::skipped && m_output.verbose) {
        ClearProgress();
        std::fprintf(stderr, "%s: %s\n", ShownName(outcome.input).c_str(), ShownName(outcome.message).c_str());
        std::fflush(stderr);
        if (m_output.progress) DrawProgress();
    } else if (outcome.result == FileResult::converted && m_output.verbose) {
        ClearProgress();
        std::printf("%s -> %s (%d x %d, %llu bytes, %lld ms)\n", ShownName(outcome.input).c_str(),
                    ShownName(outcome.output).c_str(), outcome.width, outcome.height,
                    static_cast<unsigned long long>(outcome.bytesWritten),
                    static_cast<long long>(outcome.milliseconds));
        std::fflush(stdout);
        if (m_output.progress) DrawProgress();
    }
}

void CCliHost::ClearProgress() {
    if (!m_bProgressShown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_bProgressShown = false;
}

void CCliHost::DrawProgress() {
    // The file named is the one under way. A total below 0 is not known yet (a file
    // list still being read).
    std::string line = "converting " + std::to_string(m_nStarted) +
                       (m_nTotal >= 0 ? " of " + std::to_string(m_nTotal) : std::string()) + ": ";
    // Only the display is shortened to the terminal's width (from the left, where the
    // path is least telling); the path itself is used whole.
    winsize size{};
    size_t columns = 80;
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
    std::string shown = ShownName(m_strCurrentInput);
    const size_t room = columns > line.size() + 4 ? columns - line.size() - 1 : 0;
    if (shown.size() > room) shown = room > 3 ? "..." + shown.substr(shown.size() - (room - 3)) : std::string();
    line += shown;
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    m_bProgressShown = true;
}
