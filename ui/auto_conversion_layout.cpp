// The dialog's controls and where they sit: sizes in dialog units of the dialog's
// font, so that the layout grows with the font.
#include "ui/auto_conversion_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QCompleter>
#include <QFileSystemModel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/file_list.h"
#include "ui/trim_level_validator.h"
#include "ui/folder_tree.h"

namespace {

// The dialog's own size and the panes' sizes, in dialog units.
constexpr int kDialogWidthDlu = 360;
constexpr int kDialogHeightDlu = 300;
constexpr int kPaneHeightDlu = 187;
constexpr int kTreeWidthDlu = 106;
constexpr int kListWidthDlu = 143;

// The pixel size of one dialog unit for a font: a quarter of the average character
// width across, an eighth of the character height down.
struct DialogUnits {
    explicit DialogUnits(const QFont& font) {
        QFontMetrics metrics(font);
        const int sampleWidth =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        baseX = (sampleWidth / 26 + 1) / 2;
        if (baseX < 1) baseX = 1;
        baseY = metrics.height();
        if (baseY < 1) baseY = 1;
    }
    int X(int dlu) const { return (dlu * baseX + 2) / 4; }
    int Y(int dlu) const { return (dlu * baseY + 4) / 8; }
    int baseX;
    int baseY;
};

// A status or path field: bordered, read-only, scrolling its text sideways.
QLineEdit* MakeReadOnlyField(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

QLabel* MakeLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& text, const char* name) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);  // plain push buttons: Enter is the dialog's, not a button's
    button->setDefault(false);
    button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

}  // namespace

void CAutoConversionDlg::CreateControls() {
    m_pOk = MakeButton(this, tr("OK"), "IDOK");
    m_pCancel = MakeButton(this, tr("Cancel"), "IDCANCEL");
    m_btnAll = MakeButton(this, tr("ALL"), "IDC_ALL");
    m_pInputLabel = MakeLabel(this, tr("Input"));
    m_pOutputLabel = MakeLabel(this, tr("Output"));
    m_pSelectLabel = MakeLabel(this, tr("Select"));
    m_pSourceFolderLabel = MakeLabel(this, tr("Source Folder"));
    m_pSourceFileLabel = MakeLabel(this, tr("Source File"));
    m_pDestFolderLabel = MakeLabel(this, tr("Destination Folder"));
    m_pTrimLevelLabel = MakeLabel(this, tr("Trim Level"));
    m_pTrimLevel = new QLineEdit(this);
    m_pTrimLevel->setObjectName(QStringLiteral("IDC_TRIM_LEVEL"));
    m_pTrimLevel->setFocusPolicy(Qt::StrongFocus);
    m_pTrimLevel->setValidator(new CTrimLevelValidator(m_pTrimLevel));
    m_pDestLabel = MakeLabel(this, tr("Dest"));
    m_pDest = new QLineEdit(this);
    m_pDest->setObjectName(QStringLiteral("IDC_DEST"));
    // Typed or chosen in the tree; folder names complete as they are typed.
    auto* destCompletion = new QCompleter(this);
    auto* folders = new QFileSystemModel(destCompletion);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    folders->setRootPath(QString());
    destCompletion->setModel(folders);
    m_pDest->setCompleter(destCompletion);
    m_pInput = MakeReadOnlyField(this, "IDC_INPUT");
    m_pOutput = MakeReadOnlyField(this, "IDC_OUTPUT");
    m_pSelected = MakeReadOnlyField(this, "IDC_SELECTED");
    m_pErrorSkip = MakeCheckBox(this, tr("Error Skip"), "IDC_ERROR_SKIP");
    m_pAutoTrim = MakeCheckBox(this, tr("Auto Trim"), "IDC_AUTO_TRIM");
    m_pOutputCount = MakeReadOnlyField(this, "IDC_OUTPUT_COUNT");
    m_pInputCount = MakeReadOnlyField(this, "IDC_INPUT_COUNT");
    m_pFileList = new CFileList(this);
    m_pFileList->setObjectName(QStringLiteral("IDC_FILE_LIST"));
    m_pDestTree = new CFolderTree(this);
    m_pDestTree->setObjectName(QStringLiteral("IDC_DEST_TREE"));
    m_pSourceTree = new CFolderTree(this);
    m_pSourceTree->setObjectName(QStringLiteral("IDC_SOURCE_TREE"));
    auto* group = new QGroupBox(this);
    group->setFlat(false);
    m_pFilterGroup = group;
    m_pFilterPict = MakeCheckBox(group, QStringLiteral("*.pct;*.pict;*.pic"), "IDC_FILTER_PICT");
    m_pFilterAll = MakeCheckBox(group, QStringLiteral("*.*"), "IDC_FILTER_ALL");
    m_pFormatLabel = MakeLabel(this, tr("Format"));
    m_pFormat = new QComboBox(this);
    m_pFormat->setObjectName(QStringLiteral("IDC_FORMAT"));
    m_pFormat->addItems({QStringLiteral("BMP"), QStringLiteral("PNG")});
    m_pFormat->setFocusPolicy(Qt::ClickFocus);
    m_pSubfolders = MakeCheckBox(this, tr("Include subfolders"), "IDC_SUBFOLDERS");
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("IDC_PROGRESS"));
    m_pProgress->setRange(0, 1);
    m_pProgress->setValue(0);
    m_pProgress->setFormat(QString());  // no count before the first run
    m_pLog = new QPlainTextEdit(this);
    m_pLog->setObjectName(QStringLiteral("IDC_LOG"));
    m_pLog->setReadOnly(true);
    m_pLog->setFocusPolicy(Qt::ClickFocus);
    m_pLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pLog->setPlaceholderText(tr("Messages of the runs appear here."));
    m_pCopyLog = MakeButton(this, tr("Copy"), "IDC_COPY_LOG");
    m_pSaveLog = MakeButton(this, tr("Save Log..."), "IDC_SAVE_LOG");
    for (QWidget* w : {static_cast<QWidget*>(m_pFileList), static_cast<QWidget*>(m_pDestTree),
                       static_cast<QWidget*>(m_pSourceTree)}) {
        w->setFocusPolicy(Qt::ClickFocus);
    }

    connect(m_pOk, &QPushButton::clicked, this, &CAutoConversionDlg::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &CAutoConversionDlg::OnCancel);
    connect(m_btnAll, &QPushButton::clicked, this, &CAutoConversionDlg::OnAll);
    connect(m_pCopyLog, &QPushButton::clicked, this, &CAutoConversionDlg::OnCopyLog);
    connect(m_pSaveLog, &QPushButton::clicked, this, &CAutoConversionDlg::OnSaveLog);
    connect(m_pFilterPict, &QCheckBox::clicked, this, &CAutoConversionDlg::OnFilterPict);
    connect(m_pFilterAll, &QCheckBox::clicked, this, &CAutoConversionDlg::OnFilterAll);

    connect(m_pSourceTree, &CFolderTree::FolderChosen, this, &CAutoConversionDlg::OnSourceFolderChosen);
    // Dest follows the folder chosen in the destination tree, and the one opened there.
    connect(m_pDestTree, &CFolderTree::FolderChosen, this, &CAutoConversionDlg::ShowDestPath);
    connect(m_pDestTree, &CFolderTree::FolderOpened, this, &CAutoConversionDlg::ShowDestPath);
    connect(m_pFileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CAutoConversionDlg::OnFileSelectionChanged);
}

void CAutoConversionDlg::LayOutControls() {
    // Three panes side by side, each headed by its label.
    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    auto addPane = [panes](QLabel* label, QWidget* control, int stretch) {
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        column->addWidget(label);
        column->addWidget(control, 1);
        panes->addLayout(column, stretch);
    };
    addPane(m_pSourceFolderLabel, m_pSourceTree, kTreeWidthDlu);
    addPane(m_pSourceFileLabel, m_pFileList, kListWidthDlu);
    addPane(m_pDestFolderLabel, m_pDestTree, kTreeWidthDlu);

    // "Select", the filter pair, "ALL", the selection count, "Dest" and its path.
    auto* filterRow = new QHBoxLayout(m_pFilterGroup);
    filterRow->setContentsMargins(4, 0, 4, 0);
    filterRow->addWidget(m_pFilterAll);
    filterRow->addWidget(m_pFilterPict);
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(m_pSelectLabel);
    selectRow->addWidget(m_pFilterGroup);
    selectRow->addWidget(m_btnAll);
    selectRow->addWidget(m_pSelected);
    // The bitmap file type beside the file-name filters: what goes in, what comes out.
    selectRow->addWidget(m_pSubfolders);
    selectRow->addWidget(m_pFormatLabel);
    selectRow->addWidget(m_pFormat);
    selectRow->addWidget(m_pDestLabel);
    selectRow->addWidget(m_pDest, 1);

    // "Input" and "Output" rows share their columns: path, count, check box, then
    // "Trim Level" with its field above "OK" and "Cancel".
    auto* statusRows = new QGridLayout;
    statusRows->addWidget(m_pInputLabel, 0, 0);
    statusRows->addWidget(m_pInput, 0, 1);
    statusRows->addWidget(m_pInputCount, 0, 2);
    statusRows->addWidget(m_pAutoTrim, 0, 3);
    statusRows->addWidget(m_pTrimLevelLabel, 0, 4);
    statusRows->addWidget(m_pTrimLevel, 0, 5);
    statusRows->addWidget(m_pOutputLabel, 1, 0);
    statusRows->addWidget(m_pOutput, 1, 1);
    statusRows->addWidget(m_pOutputCount, 1, 2);
    statusRows->addWidget(m_pErrorSkip, 1, 3);
    statusRows->addWidget(m_pOk, 1, 4);
    statusRows->addWidget(m_pCancel, 1, 5);
    statusRows->setColumnStretch(1, 1);

    // The run's progress, and its log with the buttons that take it away.
    auto* logButtons = new QVBoxLayout;
    logButtons->addWidget(m_pCopyLog);
    logButtons->addWidget(m_pSaveLog);
    logButtons->addStretch(1);
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(m_pLog, 1);
    logRow->addLayout(logButtons);

    auto* top = new QVBoxLayout(this);
    top->addLayout(panes, 1);
    top->addLayout(selectRow);
    top->addLayout(statusRows);
    top->addWidget(m_pProgress);
    top->addLayout(logRow);
}

void CAutoConversionDlg::ApplyDialogUnits() {
    const DialogUnits du(font());
    layout()->setContentsMargins(du.X(2), du.Y(1), du.X(2), du.Y(2));
    layout()->setSpacing(du.Y(2));
    m_pSourceTree->setMinimumSize(du.X(kTreeWidthDlu), du.Y(kPaneHeightDlu));
    m_pDestTree->setMinimumSize(du.X(kTreeWidthDlu), du.Y(kPaneHeightDlu));
    m_pFileList->setMinimumSize(du.X(kListWidthDlu), du.Y(kPaneHeightDlu));
    for (QLabel* label : {m_pInputLabel, m_pOutputLabel, m_pSelectLabel}) label->setMinimumWidth(du.X(24));
    // Wide enough for both patterns whole, whatever the font.
    m_pFilterGroup->setMinimumWidth(std::max(du.X(79), m_pFilterGroup->sizeHint().width()));
    m_btnAll->setMinimumWidth(du.X(32));
    m_pSelected->setMinimumWidth(du.X(71));
    m_pDestLabel->setMinimumWidth(du.X(16));
    m_pDest->setMinimumWidth(du.X(114));
    m_pInput->setMinimumWidth(du.X(140));
    m_pOutput->setMinimumWidth(du.X(140));
    m_pInputCount->setMinimumWidth(du.X(71));
    m_pOutputCount->setMinimumWidth(du.X(71));
    m_pAutoTrim->setMinimumWidth(du.X(44));
    m_pErrorSkip->setMinimumWidth(du.X(45));
    m_pTrimLevelLabel->setMinimumWidth(du.X(35));
    m_pTrimLevel->setFixedWidth(du.X(18) + m_pTrimLevel->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    m_pLog->setMinimumHeight(du.Y(40));
    m_pOk->setMinimumWidth(du.X(32));
    m_pCancel->setMinimumWidth(du.X(32));
    resize(du.X(kDialogWidthDlu), du.Y(kDialogHeightDlu));
}

void CAutoConversionDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange && layout() != nullptr) ApplyDialogUnits();
}

QWidget* CAutoConversionDlg::GetDlgItem(int nID) const {
    switch (nID) {
        case IDOK: return m_pOk;
        case IDCANCEL: return m_pCancel;
        case IDC_ALL: return m_btnAll;
        case IDC_TRIM_LEVEL: return m_pTrimLevel;
        case IDC_DEST: return m_pDest;
        case IDC_INPUT: return m_pInput;
        case IDC_OUTPUT: return m_pOutput;
        case IDC_SELECTED: return m_pSelected;
        case IDC_ERROR_SKIP: return m_pErrorSkip;
        case IDC_AUTO_TRIM: return m_pAutoTrim;
        case IDC_OUTPUT_COUNT: return m_pOutputCount;
        case IDC_INPUT_COUNT: return m_pInputCount;
        case IDC_FILE_LIST: return m_pFileList;
        case IDC_DEST_TREE: return m_pDestTree;
        case IDC_SOURCE_TREE: return m_pSourceTree;
        case IDC_FILTER_PICT: return m_pFilterPict;
        case IDC_FILTER_ALL: return m_pFilterAll;
        case IDC_FORMAT: return m_pFormat;
        case IDC_PROGRESS: return m_pProgress;
        case IDC_LOG: return m_pLog;
        case IDC_COPY_LOG: return m_pCopyLog;
        case IDC_SAVE_LOG: return m_pSaveLog;
        case IDC_SUBFOLDERS: return m_pSubfolders;
        default: return nullptr;
    }
}

