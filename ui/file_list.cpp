#include "ui/file_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QStyle>

#include "convert/output_naming.h"
#include "ui/cut_text_tooltip.h"
#include "ui/natural_order.h"

void CPictFilterProxy::SetShowAll(bool all) {
    if (all == m_bAll) return;
    m_bAll = all;
    invalidateFilter();
}

void CPictFilterProxy::SetEmpty(bool empty) {
    if (empty == m_bEmpty) return;
    m_bEmpty = empty;
    invalidateFilter();
}

bool CPictFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return NaturalLess(left.data(Qt::DisplayRole).toString(), right.data(Qt::DisplayRole).toString());
}

bool CPictFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_bEmpty) return false;
    auto* model = static_cast<QFileSystemModel*>(sourceModel());
    // Only the rows of the listed folder are filtered; the folders above it are
    // the way to it.
    if (sourceParent != model->index(model->rootPath())) return true;
    const QModelIndex index = model->index(sourceRow, 0, sourceParent);
    if (model->isDir(index)) return false;  // folders are never listed
    // The same rule of names as vexo-convert's (any letter case; a.pct.bak is not one).
    return m_bAll || IsPictFileName(QFile::encodeName(model->fileName(index)).toStdString());
}

CFileList::CFileList(QWidget* parent)
    : QListView(parent), m_pModel(new QFileSystemModel(this)), m_pProxy(new CPictFilterProxy(this)) {
    m_pModel->setFilter(QDir::Files | QDir::AllDirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    m_pModel->setReadOnly(true);
    m_pProxy->setSourceModel(m_pModel);
    m_pProxy->setDynamicSortFilter(true);
    m_pProxy->sort(0, Qt::AscendingOrder);
    setModel(m_pProxy);
    // List mode: small icons with their names, in columns top to bottom, scrolling sideways.
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setUniformItemSizes(true);
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(small, small));
    connect(m_pModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        const QString folder = QDir::cleanPath(path);
        m_readFolders.insert(folder);
        if (m_bLoaded || folder != m_strFolder) return;
        m_bLoaded = true;
        emit Loaded();
    });
}

void CFileList::ShowFolder(const QString& folder) {
    clearSelection();
    m_strFolder = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (m_strFolder.isEmpty()) {
        m_pProxy->SetEmpty(true);
        m_bLoaded = true;
        return;
    }
    m_bLoaded = false;
    m_pModel->setRootPath(m_strFolder);
    m_pProxy->SetEmpty(false);
    m_pProxy->invalidate();  // the rule depends on which folder is listed
    setRootIndex(m_pProxy->mapFromSource(m_pModel->index(m_strFolder)));
    // A folder read before is not read again: its rows are already there (and the
    // model keeps them up to date).
    if (!m_readFolders.contains(m_strFolder)) return;
    QMetaObject::invokeMethod(this, [this, folder = m_strFolder] {
        if (m_bLoaded || folder != m_strFolder) return;
        m_bLoaded = true;
        emit Loaded();
    }, Qt::QueuedConnection);
}

void CFileList::SetShowAll(bool all) {
    clearSelection();
    m_pProxy->SetShowAll(all);
}

QModelIndex CFileList::Row(int row) const { return m_pProxy->index(row, 0, rootIndex()); }

int CFileList::count() const { return m_strFolder.isEmpty() ? 0 : m_pProxy->rowCount(rootIndex()); }

QString CFileList::ItemText(int row) const { return Row(row).data(Qt::DisplayRole).toString(); }

bool CFileList::IsSelected(int row) const { return selectionModel()->isSelected(Row(row)); }

void CFileList::SetSelected(int row, bool selected) {
    selectionModel()->select(Row(row), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int CFileList::GetSelectedCount() const {
    int selected = 0;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (index.parent() == rootIndex() && index.column() == 0) ++selected;
    return selected;
}

int CFileList::GetNextSelectedItem(int after) const {
    const int rows = count();
    for (int i = after < 0 ? 0 : after + 1; i < rows; ++i) {
        if (IsSelected(i)) return i;
    }
    return -1;
}

std::string CFileList::GetItemPath(int row) const {
    const QModelIndex index = Row(row);
    if (!index.isValid()) return std::string();
    return QFile::encodeName(m_pModel->filePath(m_pProxy->mapToSource(index))).toStdString();
}

bool CFileList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && ShowCutTextToolTip(*this, static_cast<QHelpEvent&>(*event))) return true;
    return QListView::viewportEvent(event);
}
