// The "Auto Conversion" dialog: source folder tree, file list and destination
// folder tree side by side, the filters, the options, five read-only status fields,
// the run's progress bar and log, OK and Cancel. OK starts a conversion of the
// selected files into the destination folder on a thread of its own and leaves the
// dialog open; during a run Cancel and Escape stop it after the file in hand,
// between runs they close the dialog.
//
// The class is written in three files: auto_conversion_dlg.cpp (the values of the
// controls, the run, its log, OK and Cancel), auto_conversion_layout.cpp (the
// controls and their places) and auto_conversion_browse.cpp (the trees, the file
// list and its filters). The engine talks to the dialog through CDialogHost
// (dialog_host.h), whose signals reach the dialog queued on its own thread.
#pragma once

#include <memory>
#include <string>

#include <QDialog>
#include <QString>

#include "base/thread_pool.h"
#include "convert/conversion_host.h"
#include "convert/convert_files.h"

class CDialogHost;
class CFileList;
class CFolderTree;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;

// Control ids: the objectName of each control is its IDC_ name, so that tests and
// GetDlgItem find the same widgets.
constexpr int IDD_AUTO_CONVERSION = 103;
constexpr int IDC_ALL = 3002;
constexpr int IDC_TRIM_LEVEL = 3003;
constexpr int IDC_DEST = 3004;
constexpr int IDC_INPUT = 3005;
constexpr int IDC_OUTPUT = 3006;
constexpr int IDC_SELECTED = 3007;
constexpr int IDC_ERROR_SKIP = 3008;
constexpr int IDC_AUTO_TRIM = 3009;
constexpr int IDC_OUTPUT_COUNT = 3010;
constexpr int IDC_INPUT_COUNT = 3011;
constexpr int IDC_FILE_LIST = 3012;
constexpr int IDC_DEST_TREE = 3013;
constexpr int IDC_SOURCE_TREE = 3014;
constexpr int IDC_FILTER_PICT = 3015;
constexpr int IDC_FILTER_ALL = 3016;
constexpr int IDC_FORMAT = 3017;
constexpr int IDC_PROGRESS = 3018;
constexpr int IDC_LOG = 3019;
constexpr int IDC_COPY_LOG = 3020;
constexpr int IDC_SAVE_LOG = 3021;
constexpr int IDC_SUBFOLDERS = 3022;

class CAutoConversionDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    explicit CAutoConversionDlg(QWidget* pParent = nullptr);
    ~CAutoConversionDlg() override;

    // The control of that id (IDOK, IDCANCEL, IDC_...), or null.
    QWidget* GetDlgItem(int nID) const;
    // Members into the controls (false), or back from them (true) once the Trim
    // Level's validator accepts what it holds; false, with its prompt shown and the
    // field focused, when it does not (no member is changed then).
    bool UpdateData(bool bSaveAndValidate = true);
    // Pushes the five status members to their controls.
    void UpdateStatusFields();
    // The OK handler's body: starts converting the selected files (and, with
    // "Include subfolders", the pictures in the source folder's sub-folders) into
    // Dest on a thread of the run's own, and returns at once. The dialog keeps
    // answering; Cancel or Escape stops the run after the file in hand.
    void RunConversion();
    bool IsRunning() const { return m_pWorker != nullptr; }
    // Asks a run under way to stop after the file in hand.
    void StopConversion();
    // Waits, answering events, until the run under way has ended; false when it
    // has not within `msecs`.
    bool WaitForRun(int msecs = 60000);
    // The threads the runs use instead of the dialog's own (the viewer's, whose limit
    // it read from the profile); call before a run.
    void SetThreads(CThreadPool* threads) { m_pThreads = threads != nullptr ? threads : &m_threads; }
    // What the last run counted and how it ended.
    const ConversionSummary& LastSummary() const { return m_summary; }

    // The log pane's lines: every message of the runs, each after the file it is
    // about, then the counts and "Conversion End".
    QStringList LogLines() const;
    void OnCopyLog();
    void OnSaveLog();

    // The options of a run as the members stand now.
    ConversionOptions GetOptions() const;
    // A run's four status fields into their members and controls, at once.
    void ShowRunStatus(const ConversionStatus& status);

    // Where the trees begin and which folder they open at when no earlier run
    // chose one; call before the dialog is shown. By default the whole machine from
    // "/" and the user's home folder.
    void SetFolders(const QString& root, const QString& home);

    CFolderTree* SourceTree() const { return m_pSourceTree; }
    CFolderTree* DestTree() const { return m_pDestTree; }
    CFileList* FileList() const { return m_pFileList; }

    // Members exchanged with the controls.
    QString m_strDest;
    QString m_strInput;
    QString m_strOutput;
    QString m_strSelected;
    int m_bErrorSkip = 0;
    QString m_strOutputCount;
    QString m_strInputCount;
    int m_bAutoTrim = 0;
    int m_nTrimLevel = 0;  // 8 once the dialog opens
    int m_bFilterPict = 1;
    int m_bFilterAll = 0;
    // The file type of bitmap outputs, 0 BMP or 1 PNG: the profile's Option/format
    // when the dialog opens, written back there when a run takes another.
    int m_nFormat = 0;
    static constexpr int kFormatBmp = 0;
    static constexpr int kFormatPng = 1;
    // "bmp" or "png", as the profile and the engine name the format.
    std::string FormatName() const;

signals:
    // A run is about to start on its thread, answered by `host` (whose signals carry
    // its progress).
    void RunStarting(CDialogHost* host);

public slots:
    void OnOK();
    void OnCancel();
    void OnAll();
    void OnFilterPict();
    void OnFilterAll();

protected:
    bool OnInitDialog();

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;
    void accept() override;
    void reject() override;

private:
    void CreateControls();
    void LayOutControls();
    // Sizes in dialog units from the current font, so the layout scales with it.
    void ApplyDialogUnits();

    // Chooses the folder of that path in the tree, or the nearest folder above it
    // that still exists; false when the tree holds none of them.
    bool SelectFolder(CFolderTree* tree, const std::string& path);
    // The file-system path of the folder selected in the source tree, or "".
    std::string SourceFolderPath() const;
    void AppendLog(const QString& line);
    void OnRunMessage(const QString& path, const QString& text);
    void OnRunStatus(const QString& input, const QString& output, const QString& inputCount,
                     const QString& outputCount);
    void OnRunFinished();
    void SetRunning(bool running);
    void OnSourceFolderChosen(const QString& path);
    void ShowDestPath(const QString& path);
    // Refills the file list with the files of `folder` that the filters let through.
    void FillFileList(const QString& folder);
    void OnFileSelectionChanged();
    void RefillFileListFromSourceSelection();
    void ReleaseItemRecords();

    QString m_strRoot;  // empty: the whole machine
    QString m_strHome;  // empty: the user's home folder

    bool m_bInitDone = false;
    // The threads of the runs: the viewer's when it gives them (as many as the
    // profile's Option/jobs says), else the dialog's own, one per processor the
    // program may run on.
    CThreadPool m_threads;
    CThreadPool* m_pThreads = &m_threads;
    QThread* m_pWorker = nullptr;            // the run under way, else null
    std::unique_ptr<CDialogHost> m_pHost;    // its host, while it runs
    ConversionSummary m_summary;             // written by the run's thread until it ends
    int m_nRunInputs = 0;

    // Controls, in creation order.
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_btnAll = nullptr;
    QLabel* m_pInputLabel = nullptr;
    QLabel* m_pOutputLabel = nullptr;
    QLabel* m_pSelectLabel = nullptr;
    QLabel* m_pSourceFolderLabel = nullptr;
    QLabel* m_pSourceFileLabel = nullptr;
    QLabel* m_pDestFolderLabel = nullptr;
    QLabel* m_pTrimLevelLabel = nullptr;
    QLineEdit* m_pTrimLevel = nullptr;
    QLabel* m_pDestLabel = nullptr;
    QLineEdit* m_pDest = nullptr;
    QLineEdit* m_pInput = nullptr;
    QLineEdit* m_pOutput = nullptr;
    QLineEdit* m_pSelected = nullptr;
    QCheckBox* m_pErrorSkip = nullptr;
    QCheckBox* m_pAutoTrim = nullptr;
    QLineEdit* m_pOutputCount = nullptr;
    QLineEdit* m_pInputCount = nullptr;
    CFileList* m_pFileList = nullptr;
    CFolderTree* m_pDestTree = nullptr;
    CFolderTree* m_pSourceTree = nullptr;
    QWidget* m_pFilterGroup = nullptr;
    QCheckBox* m_pFilterPict = nullptr;
    QCheckBox* m_pFilterAll = nullptr;
    QLabel* m_pFormatLabel = nullptr;
    QComboBox* m_pFormat = nullptr;
    QCheckBox* m_pSubfolders = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QPlainTextEdit* m_pLog = nullptr;
    QPushButton* m_pCopyLog = nullptr;
    QPushButton* m_pSaveLog = nullptr;
};
