// Browsing in the dialog: the two folder trees, the source folder's file list and
// the filters that choose what the list shows.
#include "ui/auto_conversion_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidgetItem>

#include <algorithm>
#include <memory>
#include <string>

#include "convert/output_naming.h"
#include "ui/file_list.h"
#include "ui/folder_tree.h"

void CAutoConversionDlg::SetShellRoots(const CShellRoots& roots) { m_pShellRoots = std::make_unique<CShellRoots>(roots); }

void CAutoConversionDlg::FillTreeRoot(CFolderTree* tree) {
    CShellFolderRef desktop = CShellFolder::GetDesktopFolder(m_pShellRoots ? *m_pShellRoots : MachineShellRoots());
    tree->FillTreeRoot(desktop);
}

bool CAutoConversionDlg::SelectFolder(CFolderTree* tree, const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    // The top-level folder that holds the path most closely: the home folder before
    // the root for a folder inside home.
    auto pathOf = [](QTreeWidgetItem* item) {
        std::string found;
        const ShellItemData* record = CFolderTree::GetItemData(item);
        if (record != nullptr) CShellFolder::GetPathFromIdList(record->fullId, found);
        return found;
    };
    auto holds = [&path](const std::string& folder) {
        if (folder.empty()) return false;
        if (folder == "/") return true;
        return path == folder || (path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
    };
    QTreeWidgetItem* item = nullptr;
    size_t matched = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const std::string folder = pathOf(tree->topLevelItem(i));
        if (holds(folder) && (item == nullptr || folder.size() > matched)) {
            item = tree->topLevelItem(i);
            matched = folder.size();
        }
    }
    if (item == nullptr) return false;
    // Down the remaining names, each level read as it is expanded.
    size_t at = matched;
    while (at < path.size()) {
        while (at < path.size() && path[at] == '/') ++at;
        const size_t end = std::min(path.find('/', at), path.size());
        if (end == at) break;
        const QString name = QString::fromStdString(path.substr(at, end - at));
        tree->expandItem(item);
        QTreeWidgetItem* child = tree->FindChild(item, name);
        if (child == nullptr) break;  // gone since: as far down as it still exists
        item = child;
        at = end;
    }
    tree->setCurrentItem(item);
    tree->scrollToItem(item);
    return true;
}

std::string CAutoConversionDlg::SourceFolderPath() const {
    const ShellItemData* record = CFolderTree::GetItemData(m_pSourceTree->currentItem());
    std::string path;
    if (record == nullptr || !CShellFolder::GetPathFromIdList(record->fullId, path)) return std::string();
    return path;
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
    if (folder) FillFileList(folder);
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

void CAutoConversionDlg::FillFileList(const CShellFolderRef& folder) {
    m_bFilterPict = m_pFilterPict->isChecked() ? 1 : 0;
    m_bFilterAll = m_pFilterAll->isChecked() ? 1 : 0;
    m_pFileList->DeleteAllItems();
    m_strSelected.clear();
    UpdateStatusFields();

    std::unique_ptr<CShellEnumerator> items = folder->EnumObjects(kEnumerateEverything);
    if (!items) return;
    CShellIdList relativeId;
    while (items->Next(relativeId)) {
        uint32_t attributes = kFileItemAttributes;
        if (!folder->GetAttributesOf(relativeId, attributes)) continue;  // gone since the enumeration began
        if ((attributes & SFGAO_FOLDER) != 0) continue;                  // folders are never listed
        std::string name;
        if (!GetItemName(*folder, relativeId, SHGDN_NORMAL, name)) break;

        bool insert = false;
        if (m_bFilterAll == 1) {
            insert = true;
        } else if (m_bFilterPict == 1) {
            insert = IsPictFileName(name);
        }
        if (!insert) continue;

        std::string path;
        folder->GetPathOf(relativeId, path);
        const QString text = QString::fromStdString(name);
        m_pFileList->InsertItem(text, m_pFileList->FileIcon(path, text), FileItemData{folder, relativeId, attributes});
    }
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
    if (folder) FillFileList(folder);
}
