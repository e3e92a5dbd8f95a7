// The common file dialog, constructed with the values its callers pass (open or
// save, default extension, initial name, flags, filter) and run modally. A test
// hook answers in place of the dialog so that GUI tests never wait on it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
constexpr unsigned OFN_HIDEREADONLY = 0x00000004;
constexpr unsigned OFN_FILEMUSTEXIST = 0x00001000;

class CFileDialog {
public:
    // filter: pairs of display name and patterns, all separated by '|', for example
    // "Filter Name (*.bmp)|*.bmp"; patterns within a pair are separated by ';'.
    CFileDialog(bool openFileDialog, const QString& defaultExt, const QString& fileName, unsigned flags,
                const QString& filter, QWidget* parent = nullptr);

    // IDOK with a path chosen, IDCANCEL otherwise.
    int DoModal();
    QString GetPathName() const { return m_strPathName; }

    // The filter as Qt's name filters ("Name (*.a *.b)"), one per pair.
    QStringList QtNameFilters() const;

    bool m_bOpenFileDialog;
    QString m_strDefExt;     // without the dot: "bmp"
    QString m_strFileName;   // initial name
    unsigned m_nFlags;
    QString m_strFilter;
    QString m_strTitle;      // empty: the framework's own "Open" or "Save As"
    QWidget* m_pParentWnd;

    // While set, DoModal asks the hook instead of showing a dialog: it returns true
    // (IDOK) and fills `path`, or false (IDCANCEL). Returns the previous hook.
    using Hook = std::function<bool(const CFileDialog& dialog, QString& path)>;
    static Hook SetTestHook(Hook hook);

private:
    QString m_strPathName;
};
