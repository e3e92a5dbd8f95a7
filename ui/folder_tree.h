// A folder tree of the conversion dialog: the file system's folders as Qt's file
// system model gives them, read a level at a time as folders are expanded, hidden
// folders left out, in natural name order (m2 before m10).
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QTimer>
#include <QTreeView>

class QFileSystemModel;

// The model's folders in natural name order; names beginning with a dot are left
// out, as the desktop's own file browsers leave them.
class CFolderOrderProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

class CFolderTree : public QTreeView {
    Q_OBJECT

public:
    explicit CFolderTree(QWidget* parent = nullptr);

    // The folder whose sub-folders make the top level; empty: the whole machine,
    // the root folder "/" at the top.
    void SetRootFolder(const QString& path);
    const QString& RootFolder() const { return m_strRoot; }

    // The path of the chosen folder, or empty.
    QString CurrentPath() const;
    // The path of an item of the tree.
    QString PathOf(const QModelIndex& index) const;
    // The item of a folder path (its levels are read as far as needed), invalid for
    // a path outside the tree or not a folder.
    QModelIndex IndexOf(const QString& path) const;
    // Chooses the folder of that path, opening the levels above it; false when it
    // is not a folder of the tree.
    bool SelectPath(const QString& path);

    QFileSystemModel* FileSystem() const { return m_pModel; }

signals:
    // Another folder was chosen (its path), or a folder was opened for the first time.
    void FolderChosen(const QString& path);
    void FolderOpened(const QString& path);

protected:
    // A name the view cuts shows whole as its tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    QFileSystemModel* m_pModel;
    CFolderOrderProxy* m_pProxy;
    bool m_bKeepCurrentInView = false;  // since SelectPath, until the user scrolls
    QString m_strRoot;
    QTimer m_fitColumn;  // the column's width, measured once the model has settled
};
