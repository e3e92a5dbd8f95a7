// The dialog's trees open at the last run's folders: the folder chosen is in view
// once its folder and those above it are read, however many folders lie above it.
#include <QtTest>

#include <filesystem>
#include <string>

#include "tests/ui/auto_conversion_fixture.h"

class FolderTreeScrollTest : public QObject {
    Q_OBJECT

private slots:
    void theChosenFolderIsInView() {
        convtest::FolderFixture folders;
        for (int i = 0; i < 300; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%03d", i);
            std::filesystem::create_directories(folders.src + name);
        }
        std::filesystem::create_directories(folders.src + "/f250/last");
        uitest::HermeticProfile profile;
        std::filesystem::create_directories(std::filesystem::path(profile.IniPath()).parent_path());
        testsupport::WriteFileBytes(profile.IniPath(),
                                    [&] {
                                        const std::string text = "[Auto Conversion]\nSource=" + folders.src +
                                                                 "/f250/last\nDest=" + folders.dest + "\n";
                                        return std::vector<uint8_t>(text.begin(), text.end());
                                    }());
        CAutoConversionDlg dlg(nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        CFolderTree* tree = dlg.SourceTree();
        QTRY_COMPARE(tree->CurrentPath(), QString::fromStdString(folders.src + "/f250/last"));
        QVERIFY(convtest::WaitForList(dlg.FileList()));
        // Every folder read and sorted: the chosen one's row is on show (its name may
        // lie beyond the right edge, deep as it is).
        const auto inView = [tree] {
            const QRect row = tree->visualRect(tree->currentIndex());
            return row.isValid() && row.top() >= 0 && row.bottom() <= tree->viewport()->height();
        };
        QTRY_VERIFY_WITH_TIMEOUT(inView(), 3000);
        QTest::qWait(300);
        QVERIFY2(inView(), qPrintable(QStringLiteral("row at %1, view %2 high")
                                          .arg(tree->visualRect(tree->currentIndex()).top())
                                          .arg(tree->viewport()->height())));
    }
};

int main(int argc, char** argv) { return convtest::RunDialogTests<FolderTreeScrollTest>(argc, argv); }
#include "folder_tree_scroll_test.moc"
