// The file list of the conversion dialog: the files of the chosen source folder, as
// Qt's file system model gives them, through the dialog's filter (the pictures
// vexo-convert's folder walk takes, or "*.*") in natural name order, in list mode,
// several selectable at once.
#pragma once

#include <QListView>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class QFileSystemModel;

// Files only (hidden ones too), in natural name order: unless every file is asked
// for, the files the folder walk takes: PICT names at once, AppleDouble files never,
// and a file of another name once it has been looked at (off the GUI thread; until
// then it is asked for through the asker and left out).
class CPictFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetShowAll(bool all);
    bool ShowsAll() const { return m_bAll; }
    // No rows at all (no folder chosen).
    void SetEmpty(bool empty);
    // Called once per listing for each file whose name does not decide.
    void SetAsker(std::function<void(const QString& path)> ask) { m_ask = std::move(ask); }
    // A new listing: nothing asked, nothing known.
    void ForgetAnswers();
    // Files looked at and taken: listed from now on.
    void AddTaken(const QStringList& paths);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_bAll = false;
    bool m_bEmpty = true;
    std::function<void(const QString&)> m_ask;
    mutable QSet<QString> m_asked;
    QSet<QString> m_taken;
};

class CFileList : public QListView {
    Q_OBJECT

public:
    explicit CFileList(QWidget* parent = nullptr);
    ~CFileList() override;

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
    // True once the folder's entries are all listed (its files of other names looked at).
    bool IsLoaded() const { return m_bLoaded; }

signals:
    // The folder's entries are all in the list.
    void Loaded();

private slots:
    void OnExamined(quint64 generation, const QStringList& taken, int answered);

protected:
    // A name the view cuts shows whole as its tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    QModelIndex Row(int row) const;
    void Ask(const QString& path);
    void CheckLoaded();

    // The thread that looks at files whose names do not decide.
    struct Examiner;
    std::unique_ptr<Examiner> m_pExaminer;
    quint64 m_nGeneration = 0;  // of the listing; answers to an earlier one are dropped
    int m_nPending = 0;         // files asked about and not answered
    bool m_bModelLoaded = true;

    QFileSystemModel* m_pModel;
    CPictFilterProxy* m_pProxy;
    QString m_strFolder;
    QSet<QString> m_readFolders;  // folders the model has read whole
    bool m_bLoaded = true;
};
