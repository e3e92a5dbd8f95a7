// Browsing in the conversion dialog: the two folder trees (levels read as they are
// opened, natural order, hidden folders left out, the Dest field) and the file list
// (filters, relisting, ALL, the selection count), views of Qt's file system model.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolTip>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "tests/ui/auto_conversion_fixture.h"
#include "ui/message_box.h"

using namespace convtest;

namespace {

void ClickRow(CFileList* list, int row, Qt::KeyboardModifiers modifiers = {}) {
    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
}

}  // namespace

class AutoConversionBrowseTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        const QStringList unexpected = std::exchange(UnexpectedMessages(), {});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
    }

    // A folder's sub-folders in natural order, hidden ones left out, files never;
    // a folder the user may not enter is listed (its parent lists it) but holds
    // nothing. Opening a folder in the source tree leaves Dest alone.
    void subFoldersInNaturalOrderWithoutHiddenOnes() {
        FolderFixture folders;
        std::filesystem::create_directory(folders.src + "/Bravo");
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialogWithoutSelection(dlg, folders));
        CFolderTree* tree = dlg.SourceTree();
        QTRY_COMPARE(Children(tree, ""), QStringList({"dest", "media", "src"}));
        tree->expand(tree->IndexOf(QString::fromStdString(folders.src)));
        QTRY_COMPARE(Children(tree, folders.src), QStringList({"alpha", "Bravo", "locked", "Mid", "Zeta"}));
        QTRY_COMPARE(Children(tree, folders.src + "/alpha"), QStringList({"deep"}));
        // A folder made while the dialog is open appears.
        std::filesystem::create_directory(folders.src + "/Charlie");
        QTRY_COMPARE(Children(tree, folders.src), QStringList({"alpha", "Bravo", "Charlie", "locked", "Mid", "Zeta"}));
        QVERIFY(FieldText(dlg, IDC_DEST).isEmpty());
    }

    void destFollowsChoiceAndOpening() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialogWithoutSelection(dlg, folders));
        QVERIFY(Choose(dlg, dlg.DestTree(), "dest/out"));
        QCOMPARE(FieldText(dlg, IDC_DEST), QString::fromStdString(folders.dest + "/out"));
        // Opening a folder of the destination tree makes it the destination too.
        dlg.DestTree()->expand(dlg.DestTree()->IndexOf(QString::fromStdString(folders.usb)));
        QCOMPARE(FieldText(dlg, IDC_DEST), QString::fromStdString(folders.usb));
        // Choices in the source tree change the list, not Dest.
        QVERIFY(Choose(dlg, dlg.SourceTree(), "dest"));
        QCOMPARE(FieldText(dlg, IDC_DEST), QString::fromStdString(folders.usb));
        // Dest can be typed, and the run takes what is typed.
        Edit(dlg, IDC_DEST)->setText(QString::fromStdString(folders.dest + "/my.pics"));
        QVERIFY(dlg.UpdateData(true));
        QCOMPARE(QString::fromStdString(dlg.GetOptions().dest), QString::fromStdString(folders.dest + "/my.pics"));
    }

    void fileListShowsThePicturesOfTheChosenFolder() {
        FolderFixture folders;
        testsupport::WriteFileBytes(folders.src + "/d.pict", uitest::IndexedPict(2, 2, kFirstIndex));
        testsupport::WriteFileBytes(folders.src + "/m10.pct", uitest::IndexedPict(2, 2, kFirstIndex));
        testsupport::WriteFileBytes(folders.src + "/m9.pct", uitest::IndexedPict(2, 2, kFirstIndex));
        std::filesystem::create_directory(folders.src + "/folder.pct");  // a folder is never listed
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        QVERIFY(Choose(dlg, dlg.SourceTree(), "src"));
        // Hidden files too, natural order (m9 before m10), .pict names taken.
        const QStringList expected{".hidden.pct", "A.PCT", "b.pct", "c.Pic", "d.pict", "m9.pct", "m10.pct", "Zed.pic"};
        QCOMPARE(Texts(dlg.FileList()), expected);
        QVERIFY(FieldText(dlg, IDC_SELECTED).isEmpty());
        for (int i = 0; i < dlg.FileList()->count(); ++i)
            QCOMPARE(dlg.FileList()->GetItemPath(i), folders.src + "/" + dlg.FileList()->ItemText(i).toStdString());

        // A folder with no pictures: an empty list.
        QVERIFY(Choose(dlg, dlg.SourceTree(), "media/usb"));
        QCOMPARE(Texts(dlg.FileList()), QStringList());
    }

    void longNamesAppearInFull() {
        FolderFixture folders;
        const std::string longFolder(240, 'f');
        const std::string longFile = std::string(250, 'p') + ".pct";  // 254 bytes, near the file system's limit
        std::filesystem::create_directory(folders.usb + "/" + longFolder);
        testsupport::WriteFileBytes(folders.usb + "/" + longFile, uitest::IndexedPict(2, 2, kFirstIndex));
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        QVERIFY(Choose(dlg, dlg.SourceTree(), "media/usb"));
        QCOMPARE(Texts(dlg.FileList()), QStringList({QString::fromStdString(longFile)}));
        QTRY_COMPARE(Children(dlg.SourceTree(), folders.usb), QStringList({QString::fromStdString(longFolder)}));
        // The destination path is taken whole too.
        QVERIFY(Choose(dlg, dlg.DestTree(), QStringLiteral("media/usb/") + QString::fromStdString(longFolder)));
        QCOMPARE(FieldText(dlg, IDC_DEST), QString::fromStdString(folders.usb + "/" + longFolder));
    }

    void filterBoxesActAsOnePairAndRelist() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialogWithoutSelection(dlg, folders));
        QCheckBox* pict = Check(dlg, IDC_FILTER_PICT);
        QCheckBox* all = Check(dlg, IDC_FILTER_ALL);

        // Without a chosen folder a click changes only the boxes.
        all->click();
        QVERIFY(all->isChecked());
        QVERIFY(!pict->isChecked());
        QCOMPARE(dlg.FileList()->count(), 0);
        all->click();
        QVERIFY(!all->isChecked());
        QVERIFY(pict->isChecked());

        QVERIFY(Choose(dlg, dlg.SourceTree(), "src"));
        const QStringList pictures{".hidden.pct", "A.PCT", "b.pct", "c.Pic", "Zed.pic"};
        const QStringList everything{".hidden.pct", "A.PCT", "a.pct.bak", "b.pct", "c.Pic", "notes.txt", "Zed.pic"};
        QCOMPARE(Texts(dlg.FileList()), pictures);

        struct Step {
            QCheckBox* box;
            bool pictAfter;
            const QStringList* listed;
        };
        for (const Step& step : {Step{all, false, &everything}, Step{all, true, &pictures},
                                 Step{pict, false, &everything}, Step{pict, true, &pictures}}) {
            SelectFiles(dlg.FileList(), {"A.PCT"});
            QCOMPARE(FieldText(dlg, IDC_SELECTED), QStringLiteral("1 Files Selected"));
            step.box->click();
            QCOMPARE(pict->isChecked(), step.pictAfter);
            QCOMPARE(all->isChecked(), !step.pictAfter);
            QCOMPARE(dlg.m_bFilterPict, step.pictAfter ? 1 : 0);
            QCOMPARE(dlg.m_bFilterAll, step.pictAfter ? 0 : 1);
            QCOMPARE(Texts(dlg.FileList()), *step.listed);
            // A relist empties the selection and its field.
            QCOMPARE(dlg.FileList()->GetSelectedCount(), 0);
            QVERIFY(FieldText(dlg, IDC_SELECTED).isEmpty());
        }
    }

    void allAndTheSelectionCount() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialogWithoutSelection(dlg, folders));
        auto* allButton = dlg.GetDlgItem(IDC_ALL);
        QTest::mouseClick(allButton, Qt::LeftButton);  // an empty list: nothing happens
        QVERIFY(FieldText(dlg, IDC_SELECTED).isEmpty());

        QVERIFY(Choose(dlg, dlg.SourceTree(), "src"));
        Check(dlg, IDC_FILTER_ALL)->click();
        QCOMPARE(Texts(dlg.FileList()).size(), 7);
        QTest::mouseClick(allButton, Qt::LeftButton);
        QCOMPARE(dlg.FileList()->GetSelectedCount(), 7);
        QCOMPARE(FieldText(dlg, IDC_SELECTED), QStringLiteral("7 Files Selected"));

        ClickRow(dlg.FileList(), 2);  // a plain click selects that one file only
        QCOMPARE(FieldText(dlg, IDC_SELECTED), QStringLiteral("1 Files Selected"));
        ClickRow(dlg.FileList(), 4, Qt::ControlModifier);
        ClickRow(dlg.FileList(), 5, Qt::ControlModifier);
        QCOMPARE(FieldText(dlg, IDC_SELECTED), QStringLiteral("3 Files Selected"));
        ClickRow(dlg.FileList(), 4, Qt::ControlModifier);
        QCOMPARE(FieldText(dlg, IDC_SELECTED), QStringLiteral("2 Files Selected"));
        QCOMPARE(dlg.FileList()->GetNextSelectedItem(-1), 2);
        QCOMPARE(dlg.FileList()->GetNextSelectedItem(2), 5);
        QCOMPARE(dlg.FileList()->GetNextSelectedItem(5), -1);

        // Another folder: a new list and an empty field.
        QVERIFY(Choose(dlg, dlg.SourceTree(), "media/usb"));
        QVERIFY(FieldText(dlg, IDC_SELECTED).isEmpty());
        QCOMPARE(dlg.FileList()->count(), 0);
    }

    void treesSortNumbersByValueAndLeaveOutHiddenFolders() {
        FolderFixture folders;
        for (const char* name : {"m1", "m10", "m11", "m2", "M3", "m02b", ".cache", ".X11-unix", "x"})
            std::filesystem::create_directory(folders.usb + "/" + name);
        std::filesystem::create_directory(folders.dest + "/.hiddenTop");
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        for (CFolderTree* tree : {dlg.SourceTree(), dlg.DestTree()}) {
            QTRY_COMPARE(Children(tree, folders.usb), QStringList({"m1", "m2", "m02b", "M3", "m10", "m11", "x"}));
            QTRY_COMPARE(Children(tree, folders.dest), QStringList({"my.pics", "out"}));
        }
    }

    // A name wider than the tree shows whole as its tooltip; one that fits has none.
    void cutNamesShowTheirWholeTextAsATooltip() {
        FolderFixture folders;
        const QString longName = QStringLiteral("a folder of scanned pictures with a long name ") + QString(80, 'n');
        std::filesystem::create_directory(folders.usb + "/" + longName.toStdString());
        std::filesystem::create_directory(folders.usb + "/short");
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        CFolderTree* tree = dlg.SourceTree();
        const QModelIndex cut = tree->IndexOf(QString::fromStdString(folders.usb) + QLatin1Char('/') + longName);
        const QModelIndex whole = tree->IndexOf(QString::fromStdString(folders.usb + "/short"));
        QVERIFY(cut.isValid() && whole.isValid());
        tree->expand(cut.parent());
        tree->scrollTo(cut);
        QTRY_VERIFY(tree->visualRect(cut).isValid());
        tree->horizontalScrollBar()->setValue(0);
        QTRY_VERIFY(tree->visualRect(cut).right() > tree->viewport()->width());

        auto tipAt = [tree](const QModelIndex& index) {
            QToolTip::hideText();  // goes after a short delay
            for (int i = 0; i < 200 && QToolTip::isVisible(); ++i) QTest::qWait(10);
            const QPoint at = tree->visualRect(index).topLeft() + QPoint(30, 4);
            QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
            QApplication::sendEvent(tree->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipAt(cut), longName);
        QCOMPARE(tipAt(whole), QString());
        QToolTip::hideText();
    }

    // A folder deleted from outside (a file manager, a shell) while it is the chosen
    // one: the tree lets it go and the dialog goes on, again and again. The tree once
    // measured its column inside the model's removal and read a row being removed.
    void chosenFoldersDeletedFromOutsideLeaveTheTreeWorking() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialogWithoutSelection(dlg, folders));
        CFolderTree* tree = dlg.DestTree();
        for (int round = 0; round < 6; ++round) {
            const std::string gone = folders.dest + "/gone" + std::to_string(round);
            std::filesystem::create_directories(gone + "/inner");
            QTRY_VERIFY(tree->IndexOf(QString::fromStdString(gone)).isValid());
            QVERIFY(tree->SelectPath(QString::fromStdString(gone + "/inner")));
            QTRY_VERIFY(tree->CurrentPath() == QString::fromStdString(gone + "/inner"));
            std::filesystem::remove_all(gone);
            QTRY_VERIFY(!Children(tree, folders.dest).contains(QStringLiteral("gone") + QString::number(round)));
        }
        QTRY_COMPARE(Children(tree, folders.dest), QStringList({"my.pics", "out"}));
    }
};

int main(int argc, char** argv) { return RunDialogTests<AutoConversionBrowseTest>(argc, argv); }

#include "auto_conversion_browse_test.moc"
