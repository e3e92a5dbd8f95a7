// Shared by the conversion dialog tests: a temporary folder tree that the dialog's
// trees begin at, real PICT files in it, and small helpers to drive the dialog's
// trees and list (whose folders Qt's file system model reads on a thread of its
// own, so the helpers wait for them).
//
//   <temp>                the trees' top level: dest, media, src
//   <temp>/src            the home folder the dialog opens at
//       A.PCT b.pct c.Pic     8-bit, 32-bit and JPEG-compressed pictures
//       Zed.pic               8-bit; after c.Pic only when case is ignored
//       .hidden.pct           a hidden picture (8-bit)
//       a.pct.bak notes.txt   not pictures by name; notes.txt is too short for one
//       Zeta/ alpha/ Mid/ .hiddenDir/ locked/ (mode 000)   sub-folders
//       alpha/deep/           so alpha has a sub-folder, the others none
//   <temp>/dest           out/ my.pics/
//   <temp>/media/usb
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_paths.h"
#include "tests/ui/ui_test_util.h"
#include "ui/auto_conversion_dlg.h"
#include "ui/file_list.h"
#include "ui/folder_tree.h"
#include "ui/message_box.h"

namespace convtest {

// The fixture's 8-bit pictures count their palette indices from here.
constexpr int kFirstIndex = 40;

class FolderFixture {
public:
    FolderFixture() {
        namespace fs = std::filesystem;
        src = m_dir.File("src");
        dest = m_dir.File("dest");
        usb = m_dir.File("media/usb");
        for (const std::string& folder :
             {src, src + "/Zeta", src + "/alpha", src + "/alpha/deep", src + "/Mid", src + "/.hiddenDir",
              src + "/locked", dest, dest + "/out", dest + "/my.pics", usb}) {
            fs::create_directories(folder);
        }
        testsupport::WriteFileBytes(src + "/A.PCT", uitest::IndexedPict(5, 3, kFirstIndex));
        testsupport::WriteFileBytes(src + "/b.pct", uitest::PixelMapPict(32, 4, 6));
        // The first band a whole number of 4:2:0 MCU rows, so the bands can be joined.
        testsupport::WriteFileBytes(src + "/c.Pic", uitest::JpegPict(32, 24, {16, 8}));
        testsupport::WriteFileBytes(src + "/Zed.pic", uitest::IndexedPict(3, 3, kFirstIndex));
        testsupport::WriteFileBytes(src + "/.hidden.pct", uitest::IndexedPict(2, 2, kFirstIndex));
        testsupport::WriteFileBytes(src + "/a.pct.bak", uitest::IndexedPict(2, 2, kFirstIndex));
        testsupport::WriteFileBytes(src + "/notes.txt", {'h', 'e', 'l', 'l', 'o'});
        ::chmod((src + "/locked").c_str(), 0);
    }
    ~FolderFixture() { ::chmod((src + "/locked").c_str(), 0700); }

    std::string Root() const { return m_dir.path(); }
    std::string File(const std::string& name) const { return m_dir.File(name); }

    std::string src, dest, usb;

private:
    testsupport::TempDir m_dir;
};

// The messages that no test asked for: each test's cleanup fails on any.
inline QStringList& UnexpectedMessages() {
    static QStringList messages;
    return messages;
}

// The main of a conversion dialog test: the offscreen platform unless another is
// asked for, a profile of the tests' own, and every message that no recorder
// catches kept for the test's cleanup.
template <typename Test>
int RunDialogTests(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    uitest::HermeticProfile profile;
    QApplication app(argc, argv);
    // A message no test expected is a failure to see, never a box that waits for a click.
    SetMessageBoxHook([](const QString& text) { UnexpectedMessages() << text; });
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// Hands every message to `hook` while it lives, then restores the hook before it.
class MessageHook {
public:
    explicit MessageHook(MessageBoxHook hook) : m_previous(SetMessageBoxHook(std::move(hook))) {}
    ~MessageHook() { SetMessageBoxHook(std::move(m_previous)); }
    MessageHook(const MessageHook&) = delete;
    MessageHook& operator=(const MessageHook&) = delete;

private:
    MessageBoxHook m_previous;
};

// The names under a folder of a tree (empty: its top level), once they are read.
inline QStringList Children(CFolderTree* tree, const std::string& folder) {
    const QModelIndex parent = folder.empty() ? tree->rootIndex() : tree->IndexOf(QString::fromStdString(folder));
    QAbstractItemModel* model = tree->model();
    if (model->canFetchMore(parent)) model->fetchMore(parent);
    QStringList names;
    for (int i = 0; i < model->rowCount(parent); ++i) names << model->index(i, 0, parent).data().toString();
    return names;
}

// Waits until the list shows all of its folder's files.
inline bool WaitForList(CFileList* list) { return QTest::qWaitFor([list] { return list->IsLoaded(); }, 20000); }

inline QStringList Texts(CFileList* list) {
    WaitForList(list);
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->ItemText(i);
    return texts;
}

inline QLineEdit* Edit(const CAutoConversionDlg& dlg, int id) { return qobject_cast<QLineEdit*>(dlg.GetDlgItem(id)); }
inline QCheckBox* Check(const CAutoConversionDlg& dlg, int id) { return qobject_cast<QCheckBox*>(dlg.GetDlgItem(id)); }
inline QString FieldText(const CAutoConversionDlg& dlg, int id) { return Edit(dlg, id)->text(); }

// Shows the dialog over the fixture's folders and waits until it is on screen with
// the home folder's files listed.
inline bool OpenDialog(CAutoConversionDlg& dlg, const FolderFixture& folders) {
    dlg.SetFolders(QString::fromStdString(folders.Root()), QString::fromStdString(folders.src));
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg) && WaitForList(dlg.FileList());
}

// The same, then nothing chosen in either tree, an empty list and an empty Dest, as
// though the folders the dialog opens at had gone.
inline bool OpenDialogWithoutSelection(CAutoConversionDlg& dlg, const FolderFixture& folders) {
    if (!OpenDialog(dlg, folders)) return false;
    for (CFolderTree* tree : {dlg.SourceTree(), dlg.DestTree()}) tree->setCurrentIndex(QModelIndex());
    dlg.FileList()->DeleteAllItems();
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_DEST))->clear();
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_SELECTED))->clear();
    dlg.m_strSelected.clear();
    return true;
}

// Chooses the folder `relative` (below the trees' top) in a tree; in the source
// tree, waits for its files.
inline bool Choose(CAutoConversionDlg& dlg, CFolderTree* tree, const QString& relative) {
    if (!tree->SelectPath(tree->RootFolder() + QLatin1Char('/') + relative)) return false;
    return tree != dlg.SourceTree() || WaitForList(dlg.FileList());
}

// Selects the rows with these texts (and only them), as ctrl-clicks would.
inline void SelectFiles(CFileList* list, const QStringList& names) {
    WaitForList(list);
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i) {
        if (names.contains(list->ItemText(i))) list->SetSelected(i, true);
    }
}

// Presses OK, waits for the run to end and gives the lines it added to the log,
// without the two count lines every run ends with (the status fields show them).
inline QStringList RunMessages(CAutoConversionDlg& dlg) {
    const qsizetype before = dlg.LogLines().size();
    dlg.OnOK();
    if (!dlg.WaitForRun()) return {QStringLiteral("the run did not end")};
    QStringList lines = dlg.LogLines().mid(before);
    lines.removeIf([](const QString& line) {
        return line.endsWith(QLatin1String(" Files Input")) || line.endsWith(QLatin1String(" Files Output"));
    });
    return lines;
}

}  // namespace convtest
