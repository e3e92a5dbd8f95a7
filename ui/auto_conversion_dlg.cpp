#include "ui/auto_conversion_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>

#include <algorithm>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/thread_pool.h"
#include "convert/convert_files.h"
#include "convert/file_arguments.h"
#include "convert/output_naming.h"
#include "convert/refusal_reasons.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "platform/replacing_file.h"
#include "ui/trim_level_validator.h"
#include "ui/dialog_host.h"
#include "ui/file_dialog.h"
#include "ui/file_list.h"
#include "ui/folder_tree.h"
#include "ui/message_box.h"
#include "ui/vexo_doc.h"

namespace {

// Where the trees open: the folders of the last run.
constexpr const char* kFoldersSection = "Auto Conversion";
constexpr const char* kSourceKey = "Source";
constexpr const char* kDestKey = "Dest";

}  // namespace

CAutoConversionDlg::CAutoConversionDlg(QWidget* pParent)
    : QDialog(pParent,
              // A title bar and a minimize box, but no close button.
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint) {
    setObjectName(QStringLiteral("IDD_AUTO_CONVERSION"));
    setWindowTitle(tr("Auto Conversion"));
    setModal(true);
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    dialogFont.setWeight(QFont::Bold);
    setFont(dialogFont);
    CreateControls();
    LayOutControls();
    // The position is left to the window system: centred over the window that opens it.
    ApplyDialogUnits();
}

CAutoConversionDlg::~CAutoConversionDlg() {
    if (IsRunning()) {
        StopConversion();
        m_pWorker->wait();
        OnRunFinished();
    }
    ReleaseItemRecords();
}

bool CAutoConversionDlg::UpdateData(bool bSaveAndValidate) {
    if (!bSaveAndValidate) {
        m_pDest->setText(m_strDest);
        UpdateStatusFields();
        m_pErrorSkip->setChecked(m_bErrorSkip != 0);
        m_pAutoTrim->setChecked(m_bAutoTrim != 0);
        m_pTrimLevel->setText(QString::number(m_nTrimLevel));
        m_pFilterPict->setChecked(m_bFilterPict != 0);
        m_pFilterAll->setChecked(m_bFilterAll != 0);
        m_pFormat->setCurrentIndex(m_nFormat);
        return true;
    }
    int trimLevel = 0;
    if (!m_pTrimLevel->hasAcceptableInput() || !ParseDialogInt(m_pTrimLevel->text(), trimLevel)) {
        VexoMessageBox(tr("Trim Level: enter a whole number from %1 to %2.")
                           .arg(CTrimLevelValidator::kMin)
                           .arg(CTrimLevelValidator::kMax),
                       this);
        m_pTrimLevel->setFocus();
        m_pTrimLevel->selectAll();
        return false;
    }
    m_strDest = m_pDest->text();
    m_bErrorSkip = m_pErrorSkip->isChecked() ? 1 : 0;
    m_bAutoTrim = m_pAutoTrim->isChecked() ? 1 : 0;
    m_nTrimLevel = trimLevel;
    m_bFilterPict = m_pFilterPict->isChecked() ? 1 : 0;
    m_bFilterAll = m_pFilterAll->isChecked() ? 1 : 0;
    m_nFormat = m_pFormat->currentIndex() == kFormatPng ? kFormatPng : kFormatBmp;
    return true;
}

void CAutoConversionDlg::showEvent(QShowEvent* event) {
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

bool CAutoConversionDlg::OnInitDialog() {
    UpdateData(false);
    m_nTrimLevel = 8;
    m_nFormat = ReadOutputSettings(CProfile().SectionReader("Option")).bitmapFormat == BitmapFormat::png ? kFormatPng
                                                                                              : kFormatBmp;
    UpdateData(false);
    // The folders of the last run, else the home folder.
    CProfile profile;
    const QString home = m_strHome.isEmpty() ? QDir::homePath() : m_strHome;
    for (auto [tree, key] : {std::pair{m_pSourceTree, kSourceKey}, std::pair{m_pDestTree, kDestKey}}) {
        const std::string last = profile.GetProfileString(kFoldersSection, key, "");
        if (last.empty() || !SelectFolder(tree, last)) SelectFolder(tree, QFile::encodeName(home).toStdString());
    }
    return true;
}

void CAutoConversionDlg::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter on a focused push button presses that button; anywhere else it is OK.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button != nullptr && button->isEnabled()) {
                button->click();
            } else {
                OnOK();
            }
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            OnCancel();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void CAutoConversionDlg::OnOK() { RunConversion(); }

void CAutoConversionDlg::OnCancel() {
    // During a run Cancel stops it after the file in hand; between runs it closes.
    if (IsRunning()) {
        StopConversion();
        return;
    }
    QDialog::reject();
}

// Everything that would end the dialog with "accepted" goes through OK instead:
// OK runs a conversion and the dialog stays open.
void CAutoConversionDlg::accept() { OnOK(); }

// A close request from the window system ends the dialog as Cancel does.
void CAutoConversionDlg::reject() { OnCancel(); }

void CAutoConversionDlg::done(int result) {
    QDialog::done(result);
    // What was chosen goes with the dialog's run, not with the object, which the
    // caller may keep; opening it again starts at the folders of the last run.
    ReleaseItemRecords();
    m_bInitDone = false;
}

void CAutoConversionDlg::ReleaseItemRecords() {
    // The trees first: their choices would refill the list after it has been emptied.
    for (CFolderTree* tree : {m_pSourceTree, m_pDestTree}) {
        if (tree == nullptr) continue;
        const QSignalBlocker quiet(tree->selectionModel());
        tree->setCurrentIndex(QModelIndex());
        tree->collapseAll();
    }
    if (m_pFileList != nullptr) m_pFileList->DeleteAllItems();
}

void CAutoConversionDlg::UpdateStatusFields() {
    const std::pair<QLineEdit*, const QString*> fields[] = {
        {m_pInput, &m_strInput},
        {m_pOutput, &m_strOutput},
        {m_pSelected, &m_strSelected},
        {m_pInputCount, &m_strInputCount},
        {m_pOutputCount, &m_strOutputCount},
    };
    for (const auto& [edit, text] : fields) {
        edit->setText(*text);
        edit->setCursorPosition(0);
    }
}

// ---- The conversion run -----------------------------------------------------

void CAutoConversionDlg::RunConversion() {
    if (IsRunning()) return;
    const int nSelected = m_pFileList->GetSelectedCount();
    if (!UpdateData(true)) return;  // the check has shown its prompt
    if (m_strDest.isEmpty()) return;

    // The full path of every selected item, in list order.
    std::vector<ConversionInput> inputs;
    int index = -1;
    for (int slot = 0; slot < nSelected; ++slot) {
        index = m_pFileList->GetNextSelectedItem(index);
        if (index < 0) break;
        inputs.push_back(ConversionInput{m_pFileList->GetItemPath(index), std::string()});
    }
    // The pictures of the sub-folders, as vexo-convert -r walks them, each into the
    // same sub-folder of Dest, are found on the run's thread: the walk looks inside
    // files (a Mac file is read whole), which on a large tree takes long.
    const std::string source = SourceFolderPath();
    const bool walk = m_pSubfolders->isChecked() && !source.empty();
    if (inputs.empty() && !walk) return;

    // A format other than the profile's becomes the profile's, for the next run and
    // for vexo-convert; only that line of the file changes. The folders open where
    // this run took them next time.
    CProfile profile;
    // The stored text is compared, not the format it stands for: a value the
    // conversion does not take is replaced by the dialog's.
    if (!EqualsNoCase(profile.GetProfileString("Option", "format", "bmp"), FormatName())) {
        profile.WriteProfileString("Option", "format", FormatName());
    }
    if (!source.empty()) profile.WriteProfileString(kFoldersSection, kSourceKey, source);
    profile.WriteProfileString(kFoldersSection, kDestKey, GetOptions().dest);

    m_nRunInputs = 0;
    for (const ConversionInput& input : inputs) m_nRunInputs += input.path.empty() ? 0 : 1;
    m_summary = ConversionSummary{};
    m_pHost = std::make_unique<CDialogHost>(GetOptions(), FormatName());
    connect(m_pHost.get(), &CDialogHost::StatusChanged, this, &CAutoConversionDlg::OnRunStatus, Qt::QueuedConnection);
    connect(m_pHost.get(), &CDialogHost::MessageShown, this, &CAutoConversionDlg::OnRunMessage, Qt::QueuedConnection);
    connect(m_pHost.get(), &CDialogHost::FileFinished, m_pProgress, &QProgressBar::setValue, Qt::QueuedConnection);
    // Until the walk has counted the sub-folders' files, the bar only says it is busy.
    m_pProgress->setRange(0, walk ? 0 : std::max(1, m_nRunInputs));
    m_pProgress->setValue(0);
    m_pProgress->setFormat(tr("%v of %m files"));

    CDialogHost* host = m_pHost.get();
    m_pWorker = QThread::create([this, host, walk, source, inputs = std::move(inputs)]() mutable {
        try {
            if (walk) {
                for (ConversionInput& input : ExpandFileArguments({source}, true).inputs) {
                    if (!input.relativeFolder.empty()) inputs.push_back(std::move(input));
                }
                int total = 0;
                for (const ConversionInput& input : inputs) total += input.path.empty() ? 0 : 1;
                // Queued to the dialog ahead of every signal of the run.
                QMetaObject::invokeMethod(this, [this, total] {
                    m_nRunInputs = total;
                    m_pProgress->setRange(0, std::max(1, m_nRunInputs));
                }, Qt::QueuedConnection);
            }
            DecodeContext context;
            context.threads = m_pThreads;
            context.cancel = host->StopFlag();
            m_summary = ConvertFiles(*host, inputs, context);
        } catch (const std::exception&) {
            // Only a failure outside the files themselves (memory) gets here; the
            // files' own errors are the engine's messages. The run still ends as
            // every run does.
            emit host->MessageShown(QString(), QStringLiteral("out of memory"));
        }
    });
    m_pWorker->setObjectName(QStringLiteral("conversion run"));
    // Queued after every signal the run sent: the log ends with the run's last words.
    connect(m_pWorker, &QThread::finished, this, &CAutoConversionDlg::OnRunFinished, Qt::QueuedConnection);
    SetRunning(true);
    emit RunStarting(host);
    m_pWorker->start();
}

void CAutoConversionDlg::StopConversion() {
    if (m_pHost) m_pHost->RequestStop();
}

bool CAutoConversionDlg::WaitForRun(int msecs) {
    QDeadlineTimer deadline(msecs);
    while (IsRunning() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (IsRunning()) QThread::msleep(1);
    }
    return !IsRunning();
}

void CAutoConversionDlg::OnRunStatus(const QString& input, const QString& output, const QString& inputCount,
                                     const QString& outputCount) {
    m_strInput = input;
    m_strOutput = output;
    m_strInputCount = inputCount;
    m_strOutputCount = outputCount;
    UpdateStatusFields();
}

void CAutoConversionDlg::OnRunMessage(const QString& path, const QString& text) {
    const QString explained = QString::fromStdString(ExplainMessage(text.toStdString()));
    AppendLog(path.isEmpty() ? explained : tr("%1: %2").arg(path, explained));
}

void CAutoConversionDlg::OnRunFinished() {
    if (m_pWorker == nullptr) return;
    m_pWorker->wait();
    delete m_pWorker;
    m_pWorker = nullptr;
    const bool stopped = m_summary.stopRequested;
    m_pHost.reset();
    m_strInput.clear();
    m_strOutput.clear();
    UpdateStatusFields();
    m_pProgress->setValue(m_summary.filesInput);
    if (stopped) {
        AppendLog(tr("Stopped after %1 of %2 files").arg(m_summary.filesInput).arg(m_nRunInputs));
    }
    AppendLog(tr("%1 Files Input").arg(m_summary.filesInput));
    AppendLog(tr("%1 Files Output").arg(m_summary.filesOutput));
    AppendLog(tr("Conversion End"));
    SetRunning(false);
}

void CAutoConversionDlg::SetRunning(bool running) {
    m_pOk->setEnabled(!running);
    m_btnAll->setEnabled(!running);
    m_pCancel->setText(running ? tr("Stop") : tr("Cancel"));
    if (running) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void CAutoConversionDlg::AppendLog(const QString& line) { m_pLog->appendPlainText(line); }

QStringList CAutoConversionDlg::LogLines() const {
    QStringList lines = m_pLog->toPlainText().split(QLatin1Char('\n'));
    if (lines.size() == 1 && lines.front().isEmpty()) lines.clear();
    return lines;
}

void CAutoConversionDlg::OnCopyLog() { QGuiApplication::clipboard()->setText(m_pLog->toPlainText() + QLatin1Char('\n')); }

void CAutoConversionDlg::OnSaveLog() {
    CFileDialog dialog(false, QStringLiteral(".txt"), QStringLiteral("conversion.log"),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, tr("Log (*.log *.txt)|*.log;*.txt|All Files (*)|*"));
    if (dialog.DoModal() != IDOK) return;
    const QString path = dialog.GetPathName();
    const QByteArray bytes = (m_pLog->toPlainText() + QLatin1Char('\n')).toUtf8();
    try {
        const QFileInfo info(path);
        CReplacingFile output(QFile::encodeName(info.absolutePath()).toStdString());
        output.File().Write(bytes.constData(), static_cast<uint32_t>(bytes.size()));
        output.Commit(QFile::encodeName(info.absoluteFilePath()).toStdString());
    } catch (const CFileException& e) {
        VexoMessageBox(FileErrorText(path, e.m_cause, true), this);
    }
}

std::string CAutoConversionDlg::FormatName() const { return m_nFormat == kFormatPng ? "png" : "bmp"; }

ConversionOptions CAutoConversionDlg::GetOptions() const {
    ConversionOptions options;
    options.errorSkip = m_bErrorSkip != 0;
    options.autoTrim = m_bAutoTrim != 0;
    options.trimLevel = m_nTrimLevel;
    options.dest = QFile::encodeName(QDir::fromNativeSeparators(m_strDest)).toStdString();
    // Files are read, decoded and written on the run's threads ahead of their turn; the
    // fields, the log and the counts still follow the files one by one.
    options.jobs = m_pThreads->Limit();
    return options;
}

void CAutoConversionDlg::ShowRunStatus(const ConversionStatus& status) {
    OnRunStatus(QString::fromStdString(status.input), QString::fromStdString(status.output),
                QString::fromStdString(status.inputCount), QString::fromStdString(status.outputCount));
}
