// The conversion dialog's side of the conversion engine, as CCliHost is the
// command line's. The engine runs on a thread of its own; this host answers it
// there and passes everything the dialog shows (status fields, messages, files
// done) on as signals, which reach the dialog queued on its own thread. The
// options and the format are taken when the run starts, so the worker never reads
// a widget.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <string>

#include "convert/conversion_host.h"
#include "platform/profile.h"

class CDialogHost : public QObject, public CConversionHost {
    Q_OBJECT

public:
    CDialogHost(ConversionOptions options, std::string format);

    ConversionOptions GetOptions() override { return m_options; }
    void ShowMessage(const std::string& text) override;
    void ShowMessageAbout(const std::string& path, const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    void FileDone(const FileOutcome& outcome) override;
    void UpdateStatusFields(const ConversionStatus& status) override;
    // The profile's values, the dialog's format over its own.
    OutputSettings ReadSettings() override;
    // From any thread: the walk ends once the file in hand is done.
    void RequestStop() { m_bStop.store(true); }
    // The flag RequestStop sets, for the run's decode context.
    const std::atomic<bool>* StopFlag() const { return &m_bStop; }

signals:
    void StatusChanged(const QString& input, const QString& output, const QString& inputCount,
                       const QString& outputCount);
    // A message of the run about `path` (the current input unless the engine named another).
    void MessageShown(const QString& path, const QString& text);
    // Another input is done: `filesDone` of the run's inputs so far.
    void FileFinished(int filesDone);

private:
    const ConversionOptions m_options;
    const std::string m_format;  // the dialog's own choice stands, even when the profile cannot hold it
    CProfile m_profile;          // one for the run, so that an unchanged file is read once
    std::string m_currentInput;  // the worker's thread only
    int m_nFilesDone = 0;        // the worker's thread only
    std::string m_lastMacInput;  // the Mac file whose pictures are being reported; the worker's thread only
    std::atomic<bool> m_bStop{false};
};
