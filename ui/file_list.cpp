#include "ui/file_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QStyle>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "convert/mac_pictures.h"
#include "ui/cut_text_tooltip.h"
#include "ui/folder_pictures.h"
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
    if (m_bAll) return true;
    // The same rule as vexo-convert's folder walk (a PICT name in any letter case, a.pct.bak
    // not one; a Mac file of pictures whatever its name). Looking inside a file can take
    // long (a container is read whole), so it is done off this thread and the row comes
    // when the answer does.
    const QString path = model->filePath(index);
    switch (FolderWalkByName(QFile::encodeName(path).toStdString())) {
        case FolderEntryByName::kTaken: return true;
        case FolderEntryByName::kPassed: return false;
        case FolderEntryByName::kLookInside: break;
    }
    if (m_taken.contains(path)) return true;
    if (!m_asked.contains(path)) {
        m_asked.insert(path);
        if (m_ask) m_ask(path);
    }
    return false;
}

void CPictFilterProxy::ForgetAnswers() {
    m_asked.clear();
    m_taken.clear();
}

void CPictFilterProxy::AddTaken(const QStringList& paths) {
    if (paths.isEmpty()) return;
    for (const QString& path : paths) m_taken.insert(path);
    invalidateFilter();
}

// One thread per list, answering in batches: a folder of thousands of files costs the
// GUI thread one filter pass per batch that takes a file, and none for the others.
struct CFileList::Examiner {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<QString> queue;
    quint64 generation = 0;
    bool stop = false;
    std::thread thread;

    void Run(CFileList* list) {
        // At most this long between answers, so that taken files appear as they are found.
        constexpr auto kBatchTime = std::chrono::milliseconds(50);
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            wake.wait(held, [this] { return stop || !queue.empty(); });
            if (stop) return;
            const quint64 asked = generation;
            QStringList taken;
            int answered = 0;
            const auto start = std::chrono::steady_clock::now();
            while (!stop && !queue.empty() && asked == generation) {
                const QString path = queue.front();
                queue.pop_front();
                held.unlock();
                const bool take = IsFolderPicture(path);
                held.lock();
                if (asked != generation) break;  // the list moved to another folder meanwhile
                ++answered;
                if (take) taken << path;
                if (std::chrono::steady_clock::now() - start >= kBatchTime) break;
            }
            if (answered == 0 || asked != generation) continue;
            QMetaObject::invokeMethod(list, "OnExamined", Qt::QueuedConnection, Q_ARG(quint64, asked),
                                      Q_ARG(QStringList, taken), Q_ARG(int, answered));
        }
    }
};

CFileList::CFileList(QWidget* parent)
    : QListView(parent),
      m_pExaminer(std::make_unique<Examiner>()),
      m_pModel(new QFileSystemModel(this)),
      m_pProxy(new CPictFilterProxy(this)) {
    m_pExaminer->thread = std::thread([this] { m_pExaminer->Run(this); });
    m_pProxy->SetAsker([this](const QString& path) { Ask(path); });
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
        m_bModelLoaded = true;
        CheckLoaded();
    });
}

CFileList::~CFileList() {
    {
        const std::lock_guard<std::mutex> held(m_pExaminer->lock);
        m_pExaminer->stop = true;
        m_pExaminer->queue.clear();
    }
    m_pExaminer->wake.notify_all();
    m_pExaminer->thread.join();  // after the file in hand
    m_pProxy->SetAsker(nullptr);
}

void CFileList::Ask(const QString& path) {
    ++m_nPending;
    {
        const std::lock_guard<std::mutex> held(m_pExaminer->lock);
        m_pExaminer->queue.push_back(path);
    }
    m_pExaminer->wake.notify_one();
}

void CFileList::OnExamined(quint64 generation, const QStringList& taken, int answered) {
    if (generation != m_nGeneration) return;
    m_nPending -= answered;
    m_pProxy->AddTaken(taken);
    CheckLoaded();
}

void CFileList::CheckLoaded() {
    if (m_bLoaded || !m_bModelLoaded || m_nPending > 0) return;
    m_bLoaded = true;
    emit Loaded();
}

void CFileList::ShowFolder(const QString& folder) {
    clearSelection();
    m_strFolder = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // What was asked for the folder before is of no use any more.
    ++m_nGeneration;
    m_nPending = 0;
    {
        const std::lock_guard<std::mutex> held(m_pExaminer->lock);
        m_pExaminer->generation = m_nGeneration;
        m_pExaminer->queue.clear();
    }
    m_pProxy->ForgetAnswers();
    if (m_strFolder.isEmpty()) {
        m_pProxy->SetEmpty(true);
        m_bLoaded = true;
        m_bModelLoaded = true;
        return;
    }
    m_bLoaded = false;
    m_bModelLoaded = false;
    m_pModel->setRootPath(m_strFolder);
    m_pProxy->SetEmpty(false);
    m_pProxy->invalidate();  // the rule depends on which folder is listed
    setRootIndex(m_pProxy->mapFromSource(m_pModel->index(m_strFolder)));
    // A folder read before is not read again: its rows are already there (and the
    // model keeps them up to date).
    if (!m_readFolders.contains(m_strFolder)) return;
    QMetaObject::invokeMethod(this, [this, folder = m_strFolder] {
        if (m_bLoaded || folder != m_strFolder) return;
        m_bModelLoaded = true;
        CheckLoaded();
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
