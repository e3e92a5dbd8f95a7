// Browsing in the dialog: the two folder trees, the source folder's file list and
// the filters that choose what the list shows.
#include "ui/auto_conversion_dlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <string>

#include "ui/file_list.h"
#include "ui/folder_tree.h"

void CAutoConversionDlg::SetFolders(const QString& root, const QString& home) {
    m_strRoot = root;
    m_strHome = home;
    m_pSourceTree->SetRootFolder(root);
    m_pDestTree->SetRootFolder(root);
}

bool CAutoConversionDlg::SelectFolder(CFolderTree* tree, const std::string& path) {
    if (path.empty()) return false;
    // A folder gone since: the nearest one above it that is still there.
    QString folder = QFile::decodeName(QByteArray::fromStdString(path));
    while (!folder.isEmpty()) {
        if (tree->SelectPath(folder)) return true;
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder) break;
        folder = up;
    }
    return false;
}

std::string CAutoConversionDlg::SourceFolderPath() const {
    return QFile::encodeName(m_pSourceTree->CurrentPath()).toStdString();
}

void CAutoConversionDlg::OnSourceFolderChosen(const QString& path) {
    if (!path.isEmpty()) FillFileList(path);
}

void CAutoConversionDlg::ShowDestPath(const QString& path) {
    if (path.isEmpty()) return;
    m_pDest->setText(QDir::toNativeSeparators(path));
    m_pDest->setCursorPosition(0);
}

void CAutoConversionDlg::FillFileList(const QString& folder) {
    m_bFilterPict = m_pFilterPict->isChecked() ? 1 : 0;
    m_bFilterAll = m_pFilterAll->isChecked() ? 1 : 0;
    m_pFileList->SetShowAll(m_bFilterAll == 1);
    m_pFileList->ShowFolder(folder);
    m_strSelected.clear();
    UpdateStatusFields();
}

void CAutoConversionDlg::OnFileSelectionChanged() {
    m_strSelected = tr("%1 Files Selected").arg(m_pFileList->GetSelectedCount());
    UpdateStatusFields();
}

void CAutoConversionDlg::OnAll() {
    const int count = m_pFileList->count();
    if (count <= 0) return;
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
    const QString folder = m_pSourceTree->CurrentPath();
    if (!folder.isEmpty()) FillFileList(folder);
}
