#include "ui/dialog_host.h"

#include <utility>

#include "convert/output_naming.h"

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CDialogHost::CDialogHost(ConversionOptions options, std::string format)
    : m_options(std::move(options)), m_format(std::move(format)) {}

void CDialogHost::ShowMessage(const std::string& text) { emit MessageShown(Text(m_currentInput), Text(text)); }

void CDialogHost::ShowMessageAbout(const std::string& path, const std::string& text) {
    emit MessageShown(Text(path), Text(text));
}

void CDialogHost::ShowWarning(const std::string& text) { emit MessageShown(Text(m_currentInput), Text(text)); }

void CDialogHost::FileDone(const FileOutcome& outcome) {
    // A Mac file is reported picture by picture, one after another once the whole file
    // is done: it is one file of the run, counted at its first picture.
    if (!outcome.container.empty()) {
        if (outcome.input == m_lastMacInput) return;
        m_lastMacInput = outcome.input;
    } else {
        m_lastMacInput.clear();
    }
    emit FileFinished(++m_nFilesDone);
}

void CDialogHost::UpdateStatusFields(const ConversionStatus& status) {
    if (!status.input.empty()) m_currentInput = status.input;
    emit StatusChanged(Text(status.input), Text(status.output), Text(status.inputCount), Text(status.outputCount));
}

OutputSettings CDialogHost::ReadSettings() {
    SettingOverrides own;
    BitmapFormat format{};
    if (ParseBitmapFormat(m_format, format)) own.bitmapFormat = format;
    return ReadOutputSettings(
        [this](const std::string& key, const std::string& defaultValue) {
            return m_profile.GetProfileString("Option", key, defaultValue);
        },
        own);
}
