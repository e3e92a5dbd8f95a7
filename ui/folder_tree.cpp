#include "ui/folder_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyle>

#include "ui/cut_text_tooltip.h"
#include "ui/natural_order.h"

bool CFolderOrderProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return NaturalLess(left.data(Qt::DisplayRole).toString(), right.data(Qt::DisplayRole).toString());
}

bool CFolderOrderProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return !index.data(Qt::DisplayRole).toString().startsWith(QLatin1Char('.'));
}

CFolderTree::CFolderTree(QWidget* parent)
    : QTreeView(parent), m_pModel(new QFileSystemModel(this)), m_pProxy(new CFolderOrderProxy(this)) {
    // Folders only; links to folders are followed like the folders they name, and
    // the model itself never follows a link back up into a loop (it lists, it does
    // not walk).
    m_pModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_pModel->setReadOnly(true);
    m_pProxy->setSourceModel(m_pModel);
    m_pProxy->setDynamicSortFilter(true);
    m_pProxy->sort(0, Qt::AscendingOrder);
    setModel(m_pProxy);
    for (int column = 1; column < m_pModel->columnCount(); ++column) hideColumn(column);
    setHeaderHidden(true);
    header()->setStretchLastSection(false);
    // Long names scroll sideways: the column is as wide as its widest shown name. It
    // is measured after the model has settled, never by the header's own
    // ResizeToContents, which measures inside the model's removal of a folder deleted
    // from outside and then reads the row being removed (a crash in Qt's proxy).
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_fitColumn.setSingleShot(true);
    m_fitColumn.setInterval(0);
    connect(&m_fitColumn, &QTimer::timeout, this, [this] {
        resizeColumnToContents(0);
        // A wider column can bring the sideways scroll bar, and rows read and sorted
        // move the chosen one: it is brought back into view (see SelectPath).
        if (m_bKeepCurrentInView && currentIndex().isValid()) scrollTo(currentIndex());
    });
    const auto fit = [this] { m_fitColumn.start(); };
    connect(m_pProxy, &QAbstractItemModel::rowsInserted, this, fit);
    connect(m_pProxy, &QAbstractItemModel::rowsRemoved, this, fit);
    connect(m_pProxy, &QAbstractItemModel::layoutChanged, this, fit);
    connect(m_pProxy, &QAbstractItemModel::modelReset, this, fit);
    connect(m_pProxy, &QAbstractItemModel::dataChanged, this, fit);
    connect(this, &QTreeView::expanded, this, fit);
    connect(this, &QTreeView::collapsed, this, fit);
    // The width is that of the rows in view, as the header's own mode measures it, so
    // scrolling brings other names to measure.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, fit);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, fit);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(small, small));
    SetRootFolder(QString());

    // The model reads folders on a thread of its own and sorts what it read: the
    // folder SelectPath chose moves as the folders above and beside it come in, and is
    // brought back into view each time, until the user moves the view himself.
    connect(m_pModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) {
        if (!m_bKeepCurrentInView || !currentIndex().isValid()) return;
        const QString current = CurrentPath();
        if (current == folder || current.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')) ||
            QDir::cleanPath(folder) == QDir::rootPath()) {
            // After the proxy has sorted the rows just read.
            QMetaObject::invokeMethod(this, [this] {
                if (m_bKeepCurrentInView && currentIndex().isValid()) scrollTo(currentIndex());
            }, Qt::QueuedConnection);
        }
    });
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { m_bKeepCurrentInView = false; });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { emit FolderOpened(PathOf(index)); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { emit FolderChosen(PathOf(current)); });
}

void CFolderTree::SetRootFolder(const QString& path) {
    m_strRoot = path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Watching the root keeps what is shown up to date as folders come and go.
    m_pModel->setRootPath(m_strRoot.isEmpty() ? QDir::rootPath() : m_strRoot);
    setRootIndex(m_strRoot.isEmpty() ? QModelIndex() : m_pProxy->mapFromSource(m_pModel->index(m_strRoot)));
}

QString CFolderTree::PathOf(const QModelIndex& index) const {
    if (!index.isValid()) return QString();
    return m_pModel->filePath(m_pProxy->mapToSource(index));
}

QString CFolderTree::CurrentPath() const { return PathOf(currentIndex()); }

QModelIndex CFolderTree::IndexOf(const QString& path) const {
    if (path.isEmpty()) return QModelIndex();
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!m_strRoot.isEmpty() && !clean.startsWith(m_strRoot + QLatin1Char('/'))) return QModelIndex();
    if (!QFileInfo(clean).isDir()) return QModelIndex();
    return m_pProxy->mapFromSource(m_pModel->index(clean));
}

bool CFolderTree::SelectPath(const QString& path) {
    const QModelIndex index = IndexOf(path);
    if (!index.isValid()) return false;
    for (QModelIndex above = index.parent(); above.isValid() && above != rootIndex(); above = above.parent()) expand(above);
    setCurrentIndex(index);
    scrollTo(index);
    m_bKeepCurrentInView = true;
    return true;
}

bool CFolderTree::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel: m_bKeepCurrentInView = false; break;
    default: break;
    }
    if (event->type() == QEvent::ToolTip && ShowCutTextToolTip(*this, static_cast<QHelpEvent&>(*event))) return true;
    return QTreeView::viewportEvent(event);
}
