// The file list of the conversion dialog: the files of the chosen source folder, as
// Qt's file system model gives them, through the dialog's filter ("*.pct;*.pict;*.pic"
// or "*.*") in natural name order, in list mode, several selectable at once.
#pragma once

#include <QListView>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

#include <string>

class QFileSystemModel;

// Files only (hidden ones too), the PICT names alone unless every file is asked
// for, in natural name order.
class CPictFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetShowAll(bool all);
    bool ShowsAll() const { return m_bAll; }
    // No rows at all (no folder chosen).
    void SetEmpty(bool empty);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_bAll = false;
    bool m_bEmpty = true;
};

class CFileList : public QListView {
    Q_OBJECT

public:
    explicit CFileList(QWidget* parent = nullptr);

    // Lists the files of `folder` (empty: nothing), the selection emptied.
    void ShowFolder(const QString& folder);
    const QString& Folder() const { return m_strFolder; }
    void SetShowAll(bool all);
    // Nothing listed, until the next ShowFolder.
    void DeleteAllItems() { ShowFolder(QString()); }

    int count() const;
    QString ItemText(int row) const;
    int GetSelectedCount() const;
    // The first selected row after `after` (-1: from the top), in list order; -1 when none.
    int GetNextSelectedItem(int after) const;
    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    // The file-system path of a row's file, as the engine takes it ("" for none).
    std::string GetItemPath(int row) const;
    void SelectAllItems() { selectAll(); }
    // True once the folder's entries are all listed.
    bool IsLoaded() const { return m_bLoaded; }

signals:
    // The folder's entries are all in the list.
    void Loaded();

protected:
    // A name the view cuts shows whole as its tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    QModelIndex Row(int row) const;

    QFileSystemModel* m_pModel;
    CPictFilterProxy* m_pProxy;
    QString m_strFolder;
    QSet<QString> m_readFolders;  // folders the model has read whole
    bool m_bLoaded = true;
};
