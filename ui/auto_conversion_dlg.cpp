#include "ui/auto_conversion_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <vector>

#include "convert/convert_files.h"
#include "convert/output_naming.h"
#include "platform/profile.h"
#include "ui/auto_conversion_dlg_exchange.h"
#include "ui/file_list.h"
#include "ui/folder_tree.h"
#include "ui/message_box.h"

namespace {

// The dialog's own size and the panes' sizes, in dialog units.
constexpr int kDialogWidthDlu = 360;
constexpr int kDialogHeightDlu = 244;
constexpr int kPaneHeightDlu = 187;
constexpr int kTreeWidthDlu = 106;
constexpr int kListWidthDlu = 143;

constexpr int kMaxPathChars = 260;
constexpr int kMaxShortChars = 64;

QString FromStd(const std::string& s) { return QString::fromStdString(s); }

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

QLabel* MakeLabel(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* text, const char* name) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QLatin1String(name));
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const char* text, const char* name) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);  // plain push buttons: Enter is the dialog's, not a button's
    button->setDefault(false);
    button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

}  // namespace

CAutoConversionDlg::CAutoConversionDlg(QWidget* pParent)
    : QDialog(pParent,
              // A title bar and a minimize box, but no close button.
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint) {
    setObjectName(QStringLiteral("IDD_AUTO_CONVERSION"));
    setWindowTitle(QStringLiteral("Auto Conversion"));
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
    while (m_nWaitCursor > 0) DoWaitCursor(-1);
    ReleaseItemRecords();
}

void CAutoConversionDlg::CreateControls() {
    m_pOk = MakeButton(this, "OK", "IDOK");
    m_pCancel = MakeButton(this, "Cancel", "IDCANCEL");
    m_btnAll = MakeButton(this, "ALL", "IDC_ALL");
    m_pInputLabel = MakeLabel(this, "Input");
    m_pOutputLabel = MakeLabel(this, "Output");
    m_pSelectLabel = MakeLabel(this, "Select");
    m_pSourceFolderLabel = MakeLabel(this, "Source Folder");
    m_pSourceFileLabel = MakeLabel(this, "Source File");
    m_pDestFolderLabel = MakeLabel(this, "Destination Folder");
    m_pTrimLevelLabel = MakeLabel(this, "Trim Level");
    m_pTrimLevel = new QLineEdit(this);
    m_pTrimLevel->setObjectName(QStringLiteral("IDC_TRIM_LEVEL"));
    m_pTrimLevel->setFocusPolicy(Qt::StrongFocus);  // the one tab stop
    m_pDestLabel = MakeLabel(this, "Dest");
    m_pDest = MakeReadOnlyField(this, "IDC_DEST");
    m_pInput = MakeReadOnlyField(this, "IDC_INPUT");
    m_pOutput = MakeReadOnlyField(this, "IDC_OUTPUT");
    m_pSelected = MakeReadOnlyField(this, "IDC_SELECTED");
    m_pErrorSkip = MakeCheckBox(this, "Error Skip", "IDC_ERROR_SKIP");
    m_pAutoTrim = MakeCheckBox(this, "Auto Trim", "IDC_AUTO_TRIM");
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
    m_pFilterPict = MakeCheckBox(group, "*.pct;*.pic", "IDC_FILTER_PICT");
    m_pFilterAll = MakeCheckBox(group, "*.*", "IDC_FILTER_ALL");
    for (QWidget* w : {static_cast<QWidget*>(m_pFileList), static_cast<QWidget*>(m_pDestTree),
                       static_cast<QWidget*>(m_pSourceTree)}) {
        w->setFocusPolicy(Qt::ClickFocus);
    }

    connect(m_pOk, &QPushButton::clicked, this, &CAutoConversionDlg::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &CAutoConversionDlg::OnCancel);
    connect(m_btnAll, &QPushButton::clicked, this, &CAutoConversionDlg::OnAll);
    connect(m_pFilterPict, &QCheckBox::clicked, this, &CAutoConversionDlg::OnFilterPict);
    connect(m_pFilterAll, &QCheckBox::clicked, this, &CAutoConversionDlg::OnFilterAll);

    connect(m_pSourceTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSourceSelectionChanged(current); });
    connect(m_pDestTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnDestSelectionChanged(current); });
    connect(m_pSourceTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { OnTreeItemExpanding(m_pSourceTree, item); });
    connect(m_pDestTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { OnTreeItemExpanding(m_pDestTree, item); });
    connect(m_pFileList, &QListWidget::itemSelectionChanged, this, &CAutoConversionDlg::OnFileSelectionChanged);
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

    auto* top = new QVBoxLayout(this);
    top->addLayout(panes, 1);
    top->addLayout(selectRow);
    top->addLayout(statusRows);
}

void CAutoConversionDlg::ApplyDialogUnits() {
    const DialogUnits du(font());
    layout()->setContentsMargins(du.X(2), du.Y(1), du.X(2), du.Y(2));
    layout()->setSpacing(du.Y(2));
    m_pSourceTree->setMinimumSize(du.X(kTreeWidthDlu), du.Y(kPaneHeightDlu));
    m_pDestTree->setMinimumSize(du.X(kTreeWidthDlu), du.Y(kPaneHeightDlu));
    m_pFileList->setMinimumSize(du.X(kListWidthDlu), du.Y(kPaneHeightDlu));
    for (QLabel* label : {m_pInputLabel, m_pOutputLabel, m_pSelectLabel}) label->setMinimumWidth(du.X(24));
    m_pFilterGroup->setMinimumWidth(du.X(79));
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
        default: return nullptr;
    }
}

void CAutoConversionDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, m_pDest, m_strDest);
    DDV_MaxChars(pDX, m_strDest, kMaxPathChars);
    DDX_Text(pDX, m_pInput, m_strInput);
    DDV_MaxChars(pDX, m_strInput, kMaxPathChars);
    DDX_Text(pDX, m_pOutput, m_strOutput);
    DDV_MaxChars(pDX, m_strOutput, kMaxShortChars);
    DDX_Text(pDX, m_pSelected, m_strSelected);
    DDV_MaxChars(pDX, m_strSelected, kMaxShortChars);
    DDX_Check(pDX, m_pErrorSkip, m_bErrorSkip);
    // m_btnAll is bound when the controls are made.
    DDX_Text(pDX, m_pOutputCount, m_strOutputCount);
    DDV_MaxChars(pDX, m_strOutputCount, kMaxShortChars);
    DDX_Text(pDX, m_pInputCount, m_strInputCount);
    DDV_MaxChars(pDX, m_strInputCount, kMaxShortChars);
    DDX_Check(pDX, m_pAutoTrim, m_bAutoTrim);
    DDX_Text(pDX, m_pTrimLevel, m_nTrimLevel);
    DDV_MinMaxInt(pDX, m_nTrimLevel, 0, 32);
    DDX_Check(pDX, m_pFilterPict, m_bFilterPict);
    DDX_Check(pDX, m_pFilterAll, m_bFilterAll);
}

bool CAutoConversionDlg::UpdateData(bool bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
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
    UpdateData(false);
    // Icons come from the platform's icon provider item by item; there is no
    // shared image list to hand to the controls.
    FillTreeRoot(m_pSourceTree);
    FillTreeRoot(m_pDestTree);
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

void CAutoConversionDlg::OnCancel() { QDialog::reject(); }

// Everything that would end the dialog with "accepted" goes through OK instead:
// OK runs a conversion and the dialog stays open.
void CAutoConversionDlg::accept() { OnOK(); }

// A close request from the window system ends the dialog as Cancel does.
void CAutoConversionDlg::reject() { OnCancel(); }

void CAutoConversionDlg::done(int result) {
    QDialog::done(result);
    // The item records and the folder references they hold go with the dialog's
    // run, not with the object, which the caller may keep; opening it again fills
    // the trees afresh.
    ReleaseItemRecords();
    m_bInitDone = false;
}

void CAutoConversionDlg::ReleaseItemRecords() {
    // The trees first: emptying them ends their selections, and nothing may refill
    // the list after it has been emptied.
    if (m_pSourceTree != nullptr) m_pSourceTree->DeleteAllItems();
    if (m_pDestTree != nullptr) m_pDestTree->DeleteAllItems();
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
    // No events are processed while a run goes on, so paint the fields now.
    for (const auto& field : fields) field.first->repaint();
}

// ---- The conversion run -----------------------------------------------------

void CAutoConversionDlg::RunConversion() {
    // A message box of a run keeps the event loop going; OK must not start a second
    // run inside the first.
    if (m_bRunning) return;
    const int nSelected = m_pFileList->GetSelectedCount();
    if (!UpdateData(true)) return;  // the check has shown its prompt
    if (nSelected <= 0 || m_strDest.isEmpty()) return;

    // The full path of every selected item, in list order.
    std::vector<std::string> paths(static_cast<size_t>(nSelected));
    int index = -1;
    for (int slot = 0; slot < nSelected; ++slot) {
        index = m_pFileList->GetNextSelectedItem(index);
        if (index < 0) break;
        paths[static_cast<size_t>(slot)] = m_pFileList->GetItemPath(index);
    }

    m_bRunning = true;
    try {
        ConvertFiles(*this, paths);
    } catch (const std::exception&) {
        // Only a failure outside the files themselves (memory) gets here; the files'
        // own errors are the engine's messages. The run still ends as every run does.
        while (m_nWaitCursor > 0) DoWaitCursor(-1);
        m_strInput.clear();
        m_strOutput.clear();
        UpdateStatusFields();
    }
    m_bRunning = false;

    ShowMessage("Conversion End");
}

ConversionOptions CAutoConversionDlg::GetOptions() {
    ConversionOptions options;
    options.errorSkip = m_bErrorSkip != 0;
    options.autoTrim = m_bAutoTrim != 0;
    options.trimLevel = m_nTrimLevel;
    // The path as the shell gave it, byte for byte, while the field still shows it.
    options.dest = (!m_destPath.empty() && m_strDest == QString::fromStdString(m_destPath)) ? m_destPath
                                                                                          : m_strDest.toStdString();
    return options;
}

void CAutoConversionDlg::ShowMessage(const std::string& text) { VexoMessageBox(FromStd(text), this); }

void CAutoConversionDlg::UpdateStatusFields(const ConversionStatus& status) {
    m_strInput = FromStd(status.input);
    m_strOutput = FromStd(status.output);
    m_strInputCount = FromStd(status.inputCount);
    m_strOutputCount = FromStd(status.outputCount);
    UpdateStatusFields();
}

std::string CAutoConversionDlg::GetProfileString(const std::string& section, const std::string& key,
                                                 const std::string& defaultValue) {
    return CProfile().GetProfileString(section, key, defaultValue);
}

void CAutoConversionDlg::DoWaitCursor(int onOrOff) {
    if (onOrOff > 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_nWaitCursor;
    } else if (onOrOff < 0 && m_nWaitCursor > 0) {
        QApplication::restoreOverrideCursor();
        --m_nWaitCursor;
    }
}

// ---- Trees and list ---------------------------------------------------------

void CAutoConversionDlg::SetShellRoots(const CShellRoots& roots) { m_pShellRoots = std::make_unique<CShellRoots>(roots); }

void CAutoConversionDlg::FillTreeRoot(CFolderTree* tree) {
    CShellFolderRef desktop =
        m_pShellRoots ? CShellFolder::GetDesktopFolder(*m_pShellRoots) : CShellFolder::GetDesktopFolder();
    tree->FillTreeRoot(desktop);
}

void CAutoConversionDlg::OnTreeItemExpanding(CFolderTree* tree, QTreeWidgetItem* item) {
    CFolderTreeItem* folderItem = CFolderTree::AsFolderItem(item);
    if (folderItem == nullptr || folderItem->m_bExpandedOnce) return;
    folderItem->m_bExpandedOnce = true;
    const ShellItemData& record = folderItem->Record();
    CShellFolderRef folder = record.parentFolder ? record.parentFolder->BindToObject(record.relativeId) : nullptr;
    if (folder) {
        if (tree == m_pDestTree) ShowDestPath(record);
        tree->FillTreeChildren(folder, record.fullId, item, CFolderTree::InsertPosition::sorted);
    }
    // A folder that turned out to hold no sub-folders loses its expand button.
    if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void CAutoConversionDlg::OnSourceSelectionChanged(QTreeWidgetItem* item) {
    const ShellItemData* record = CFolderTree::GetItemData(item);
    if (record == nullptr || !record->parentFolder) return;
    CShellFolderRef folder = record->parentFolder->BindToObject(record->relativeId);
    if (folder) FillFileList(*record, folder);
}

void CAutoConversionDlg::OnDestSelectionChanged(QTreeWidgetItem* item) {
    const ShellItemData* record = CFolderTree::GetItemData(item);
    if (record == nullptr || !record->parentFolder) return;
    if (record->parentFolder->BindToObject(record->relativeId)) ShowDestPath(*record);
}

void CAutoConversionDlg::ShowDestPath(const ShellItemData& record) {
    m_pDest->setText(QString());
    m_destPath.clear();
    // The path check takes the item's full identifier list: a relative identifier
    // names the item only within its own folder.
    std::string path;
    if (!CShellFolder::GetPathFromIdList(record.fullId, path)) return;  // a folder outside the file system
    if (!GetItemName(*record.parentFolder, record.relativeId, SHGDN_FORPARSING, path)) return;
    m_destPath = path;
    m_pDest->setText(QString::fromStdString(path));
    m_pDest->setCursorPosition(0);
}

int CAutoConversionDlg::FillFileList(const ShellItemData& record, const CShellFolderRef& folder) {
    (void)record;  // the files' paths come from the folder itself
    m_bFilterPict = m_pFilterPict->isChecked() ? 1 : 0;
    m_bFilterAll = m_pFilterAll->isChecked() ? 1 : 0;
    m_pFileList->DeleteAllItems();
    m_strSelected.clear();
    UpdateStatusFields();

    std::unique_ptr<CShellEnumerator> items = folder->EnumObjects(kEnumerateEverything);
    if (!items) return 1;
    int runningNumber = 0;
    CShellIdList relativeId;
    while (items->Next(relativeId)) {
        uint32_t attributes = kFileItemAttributes;
        if (!folder->GetAttributesOf(relativeId, attributes)) continue;  // gone since the enumeration began
        if ((attributes & SFGAO_FOLDER) != 0) continue;                  // folders are never listed
        std::string name;
        if (!GetItemName(*folder, relativeId, SHGDN_NORMAL, name)) break;
        ++runningNumber;

        bool insert = false;
        if (m_bFilterAll == 1) {
            insert = true;
        } else if (m_bFilterPict == 1) {
            const std::string extension = SplitPath(name).extension;
            insert = EqualsNoCase(extension, ".pct") || EqualsNoCase(extension, ".pic");
        }
        if (!insert) continue;

        std::string path;
        folder->GetPathOf(relativeId, path);
        const QString text = QString::fromStdString(name);
        m_pFileList->InsertItem(text, m_pFileList->FileIcon(path, text), FileItemData{folder, relativeId, attributes});
    }
    return 1;
}

void CAutoConversionDlg::OnFileSelectionChanged() {
    m_strSelected = QStringLiteral("%1 Files Selected").arg(m_pFileList->GetSelectedCount());
    UpdateStatusFields();
}

void CAutoConversionDlg::OnAll() {
    const int count = m_pFileList->count();
    if (count <= 0) return;
    m_strSelected = QStringLiteral("%1 Files Selected").arg(count);
    UpdateStatusFields();
    m_pFileList->SelectAllItems();
}

void CAutoConversionDlg::OnFilterPict() {
    m_bFilterPict = m_pFilterPict->isChecked() ? 1 : 0;
    m_pFilterAll->setChecked(m_bFilterPict == 0);
    RefillFileListFromSourceSelection();
}

void CAutoConversionDlg::OnFilterAll() {
    m_bFilterAll = m_pFilterAll->isChecked() ? 1 : 0;
    m_pFilterPict->setChecked(m_bFilterAll == 0);
    RefillFileListFromSourceSelection();
}

void CAutoConversionDlg::RefillFileListFromSourceSelection() {
    const ShellItemData* record = CFolderTree::GetItemData(m_pSourceTree->currentItem());
    if (record == nullptr || !record->parentFolder) return;
    CShellFolderRef folder = record->parentFolder->BindToObject(record->relativeId);
    if (folder) FillFileList(*record, folder);
}
