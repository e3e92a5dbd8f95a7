// Browsing in the conversion dialog: the two folder trees (top level, expand
// buttons, first expansion only, name order, hidden and unreadable folders, the
// Dest field) and the file list (filters, relisting, ALL, the selection count,
// records released with their items).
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

bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK | X_OK) == 0; }

void ClickRow(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(row)).center());
}

}  // namespace

class AutoConversionBrowseTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        const QStringList unexpected = std::exchange(UnexpectedMessages(), {});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
    }

    void expandButtonsOnlyForFoldersWithSubFolders() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        for (CFolderTree* tree : {dlg.SourceTree(), dlg.DestTree()}) {
            QCOMPARE(tree->FindChild(nullptr, "src")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
            QCOMPARE(tree->FindChild(nullptr, "dest")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
            QCOMPARE(tree->FindChild(nullptr, "usb")->childIndicatorPolicy(),
                     QTreeWidgetItem::DontShowIndicatorWhenChildless);
            // Nothing below the top level is read before an expansion.
            QCOMPARE(tree->FindChild(nullptr, "src")->childCount(), 0);
        }
        QTreeWidgetItem* src = dlg.SourceTree()->FindChild(nullptr, "src");
        dlg.SourceTree()->expandItem(src);
        QCOMPARE(dlg.SourceTree()->FindChild(src, "alpha")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QCOMPARE(dlg.SourceTree()->FindChild(src, "Zeta")->childIndicatorPolicy(),
                 QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }

    void firstExpansionReadsSortedChildrenOnce() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialogWithoutSelection(dlg, folders));
        CFolderTree* tree = dlg.SourceTree();
        QTreeWidgetItem* src = tree->FindChild(nullptr, "src");
        // Top-level items have no button; the keyboard expands them.
        tree->setFocus();
        tree->setCurrentItem(src);
        QTest::keyClick(tree, Qt::Key_Right);
        QVERIFY(src->isExpanded());

        // Name order without regard to case (the shell gives them bytewise), hidden
        // folders left out, files never; a folder the user may not enter is passed
        // over (root may enter every folder, so there it is listed).
        QStringList expected{"alpha"};
        if (Readable(folders.src + "/locked")) expected << "locked";
        expected << "Mid" << "Zeta";
        QCOMPARE(Texts(tree, src), expected);

        // Collapsing and expanding again reads nothing: no duplicates, and a folder
        // made meanwhile does not appear.
        std::filesystem::create_directory(folders.src + "/Bravo");
        tree->collapseItem(src);
        tree->expandItem(src);
        QCOMPARE(Texts(tree, src), expected);

        // A folder whose sub-folders are gone by its first expansion loses its button.
        QTreeWidgetItem* alpha = tree->FindChild(src, "alpha");
        std::filesystem::remove(folders.src + "/alpha/deep");
        tree->expandItem(alpha);
        QCOMPARE(alpha->childCount(), 0);
        QCOMPARE(alpha->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
        // The source tree never touches Dest.
        QVERIFY(FieldText(dlg, IDC_DEST).isEmpty());
    }

    void destFollowsSelectionAndFirstExpansion() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        CFolderTree* tree = dlg.DestTree();
        const QString dest = QString::fromStdString(folders.dest);

        QTreeWidgetItem* top = tree->FindChild(nullptr, "dest");
        tree->expandItem(top);  // first expansion: the expanding folder becomes the destination
        QCOMPARE(FieldText(dlg, IDC_DEST), dest);
        QCOMPARE(Texts(tree, top), QStringList({"my.pics", "out"}));

        tree->setCurrentItem(tree->FindChild(top, "out"));
        QCOMPARE(FieldText(dlg, IDC_DEST), dest + "/out");

        tree->collapseItem(top);
        tree->expandItem(top);  // not the first time: Dest stays
        QCOMPARE(FieldText(dlg, IDC_DEST), dest + "/out");

        tree->expandItem(tree->FindChild(top, "my.pics"));
        QCOMPARE(FieldText(dlg, IDC_DEST), dest + "/my.pics");

        tree->setCurrentItem(tree->FindChild(nullptr, "usb"));
        QCOMPARE(FieldText(dlg, IDC_DEST), QString::fromStdString(folders.usb));

        // A folder that is gone cannot be bound: the selection leaves Dest as it was.
        std::filesystem::remove_all(folders.dest + "/out");
        tree->setCurrentItem(tree->FindChild(top, "out"));
        QCOMPARE(FieldText(dlg, IDC_DEST), QString::fromStdString(folders.usb));

        // Selections in the source tree change the list, not Dest.
        SelectTop(dlg.SourceTree(), "dest");
        QCOMPARE(FieldText(dlg, IDC_DEST), QString::fromStdString(folders.usb));
    }

    void fileListShowsThePicturesOfTheChosenFolder() {
        FolderFixture folders;
        if (::geteuid() != 0) ::chmod((folders.src + "/b.pct").c_str(), 0);  // unreadable: passed over
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        SelectTop(dlg.SourceTree(), "src");
        QStringList expected{".hidden.pct", "A.PCT"};
        if (::access((folders.src + "/b.pct").c_str(), R_OK) == 0) expected << "b.pct";
        expected << "c.Pic" << "Zed.pic";
        QCOMPARE(Texts(dlg.FileList()), expected);
        QVERIFY(FieldText(dlg, IDC_SELECTED).isEmpty());
        for (int i = 0; i < dlg.FileList()->count(); ++i) {
            QVERIFY(!dlg.FileList()->item(i)->icon().isNull());
            const FileItemData* record = dlg.FileList()->GetItemData(i);
            QVERIFY(record != nullptr);
            QCOMPARE(record->attributes & SFGAO_FOLDER, 0u);
            QCOMPARE(dlg.FileList()->GetItemPath(i), folders.src + "/" + dlg.FileList()->item(i)->text().toStdString());
        }
        QCOMPARE(dlg.FileList()->GetItemData(0)->attributes & SFGAO_HIDDEN, SFGAO_HIDDEN);

        // A folder with no pictures: an empty list.
        SelectTop(dlg.SourceTree(), "usb");
        QCOMPARE(dlg.FileList()->count(), 0);
    }

    void longNamesAppearInFull() {
        FolderFixture folders;
        const std::string longFolder(240, 'f');
        const std::string longFile = std::string(250, 'p') + ".pct";  // 254 bytes, near the file system's limit
        std::filesystem::create_directory(folders.usb + "/" + longFolder);
        testsupport::WriteFileBytes(folders.usb + "/" + longFile, uitest::IndexedPict(2, 2, kFirstIndex));
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        QTreeWidgetItem* usb = SelectTop(dlg.SourceTree(), "usb");
        QCOMPARE(Texts(dlg.FileList()), QStringList({QString::fromStdString(longFile)}));
        dlg.SourceTree()->expandItem(usb);
        QCOMPARE(Texts(dlg.SourceTree(), usb), QStringList({QString::fromStdString(longFolder)}));
        // The destination path is taken whole too.
        QTreeWidgetItem* destUsb = dlg.DestTree()->FindChild(nullptr, "usb");
        dlg.DestTree()->expandItem(destUsb);
        dlg.DestTree()->setCurrentItem(destUsb->child(0));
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

        SelectTop(dlg.SourceTree(), "src");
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

        SelectTop(dlg.SourceTree(), "src");
        Check(dlg, IDC_FILTER_ALL)->click();
        QCOMPARE(dlg.FileList()->count(), 7);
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
        SelectTop(dlg.SourceTree(), "usb");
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
            QTreeWidgetItem* usb = tree->FindChild(nullptr, "usb");
            QVERIFY(usb != nullptr);
            tree->expandItem(usb);
            QCOMPARE(Texts(tree, usb), QStringList({"m1", "m2", "m02b", "M3", "m10", "m11", "x"}));
            QTreeWidgetItem* dest = tree->FindChild(nullptr, "dest");
            tree->expandItem(dest);
            QCOMPARE(Texts(tree, dest), QStringList({"my.pics", "out"}));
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
        QTreeWidgetItem* usb = tree->FindChild(nullptr, "usb");
        tree->expandItem(usb);
        QTreeWidgetItem* cut = tree->FindChild(usb, longName);
        QTreeWidgetItem* whole = tree->FindChild(usb, "short");
        QVERIFY(cut != nullptr && whole != nullptr);
        tree->scrollToItem(cut);
        tree->horizontalScrollBar()->setValue(0);
        QVERIFY(tree->visualItemRect(cut).right() > tree->viewport()->width());

        auto tipAt = [tree](QTreeWidgetItem* item) {
            QToolTip::hideText();  // goes after a short delay
            for (int i = 0; i < 200 && QToolTip::isVisible(); ++i) QTest::qWait(10);
            const QPoint at = tree->visualItemRect(item).topLeft() + QPoint(30, 4);
            QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
            QApplication::sendEvent(tree->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipAt(cut), longName);
        QCOMPARE(tipAt(whole), QString());
        QToolTip::hideText();
    }

    // The machine's volumes come from Qt's storage information: every mount point it
    // gives is one the system's own mount listing (findmnt) knows.
    void machineMountPointsAreTheSystemsOwn() {
        if (!testsupport::HaveProgram("findmnt")) QSKIP("findmnt (util-linux) is not installed");
        testsupport::TempDir dir;
        QCOMPARE(testsupport::RunCommand("findmnt -rn -o TARGET > '" + dir.File("targets") + "'"), 0);
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir.File("targets"));
        const QStringList targets = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<qsizetype>(bytes.size()))
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const CShellRoots roots = MachineShellRoots();
        QVERIFY(!roots.mountPoints.empty());
        QVERIFY(std::find(roots.mountPoints.begin(), roots.mountPoints.end(), "/") != roots.mountPoints.end());
        for (const std::string& mountPoint : roots.mountPoints) {
            const QString path = QString::fromStdString(mountPoint);
            if (path.contains(QLatin1Char(' ')) || path.contains(QLatin1Char('\\'))) continue;  // escaped by findmnt
            QVERIFY2(targets.contains(path), qPrintable(path));
        }
        QCOMPARE(roots.volumeParents, (std::vector<std::string>{"/media", "/mnt"}));
    }

    void relistingReleasesTheRecordsOfTheOldItems() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        SelectTop(dlg.SourceTree(), "src");
        QVERIFY(dlg.FileList()->count() > 0);
        std::weak_ptr<CShellFolder> listedFolder = dlg.FileList()->GetItemData(0)->parentFolder;
        QVERIFY(!listedFolder.expired());
        SelectTop(dlg.SourceTree(), "dest");
        QVERIFY(listedFolder.expired());
    }
};

int main(int argc, char** argv) { return RunDialogTests<AutoConversionBrowseTest>(argc, argv); }

#include "auto_conversion_browse_test.moc"
