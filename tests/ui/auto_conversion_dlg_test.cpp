// The conversion dialog as a whole: its controls and first state, its layout, the
// checks of its values with their prompts, OK/Enter and Cancel/Escape, and
// conversion runs over real PICT files with their status fields and messages.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "platform/profile.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/ui/auto_conversion_fixture.h"
#include "ui/message_box.h"

using namespace convtest;

namespace {

// Records the texts a field shows, from the one it has now, as they change.
class TextRecorder : public QObject {
public:
    explicit TextRecorder(QLineEdit* edit) {
        shown << edit->text();
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { shown << text; });
    }
    QStringList shown;
};

const int kStatusIds[] = {IDC_DEST, IDC_INPUT, IDC_OUTPUT, IDC_SELECTED, IDC_INPUT_COUNT, IDC_OUTPUT_COUNT};

}  // namespace

class AutoConversionDlgTest : public QObject {
    Q_OBJECT

private:
    // Opens the dialog, selects `files` of src and the destination folder `destSub`
    // of dest ("" for dest itself).
    void Prepare(CAutoConversionDlg& dlg, const FolderFixture& folders, const QStringList& files,
                 const QString& destSub = QStringLiteral("out")) {
        QVERIFY(OpenDialog(dlg, folders));
        QVERIFY(Choose(dlg, dlg.SourceTree(), QStringLiteral("src")));
        QVERIFY(Choose(dlg, dlg.DestTree(), destSub.isEmpty() ? QStringLiteral("dest") : QStringLiteral("dest/") + destSub));
        SelectFiles(dlg.FileList(), files);
        QCOMPARE(dlg.FileList()->GetSelectedCount(), files.size());
    }

private slots:
    void cleanup() {
        const QStringList unexpected = std::exchange(UnexpectedMessages(), {});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
    }

    void initialStateOfEveryControl() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        // Before it opens: the constructor's values.
        QCOMPARE(dlg.m_nTrimLevel, 0);
        QCOMPARE(dlg.m_bFilterPict, 1);
        QCOMPARE(dlg.m_bFilterAll, 0);
        QVERIFY(OpenDialog(dlg, folders));

        QCOMPARE(dlg.windowTitle(), QStringLiteral("Auto Conversion"));
        QCOMPARE(dlg.m_nTrimLevel, 8);
        QCOMPARE(FieldText(dlg, IDC_TRIM_LEVEL), QStringLiteral("8"));
        QVERIFY(!Edit(dlg, IDC_TRIM_LEVEL)->isReadOnly());
        // Both trees open at the home folder (no run has chosen others yet): its
        // pictures are listed and it is the destination until another is chosen.
        QCOMPARE(FieldText(dlg, IDC_DEST), QString::fromStdString(folders.src));
        QVERIFY(!Edit(dlg, IDC_DEST)->isReadOnly());
        QVERIFY(Edit(dlg, IDC_DEST)->completer() != nullptr);
        for (int id : kStatusIds) {
            if (id == IDC_DEST) continue;
            QVERIFY2(FieldText(dlg, id).isEmpty(), qPrintable(dlg.GetDlgItem(id)->objectName()));
            QVERIFY(Edit(dlg, id)->isReadOnly());
        }
        struct Box {
            int id;
            const char* text;
            bool checked;
        };
        for (const Box& box : {Box{IDC_FILTER_PICT, "*.pct;*.pict;*.pic", true}, Box{IDC_FILTER_ALL, "*.*", false},
                               Box{IDC_ERROR_SKIP, "Error Skip", false}, Box{IDC_AUTO_TRIM, "Auto Trim", false},
                               Box{IDC_SUBFOLDERS, "Include subfolders", false}}) {
            QCOMPARE(Check(dlg, box.id)->text(), QString::fromUtf8(box.text));
            QCOMPARE(Check(dlg, box.id)->isChecked(), box.checked);
        }
        for (auto [id, text] : {std::pair{int(CAutoConversionDlg::IDOK), "OK"},
                                std::pair{int(CAutoConversionDlg::IDCANCEL), "Cancel"}, std::pair{IDC_ALL, "ALL"}}) {
            auto* button = qobject_cast<QPushButton*>(dlg.GetDlgItem(id));
            QVERIFY(button != nullptr);
            QCOMPARE(button->text(), QString::fromUtf8(text));
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        QStringList labels;
        for (QLabel* label : dlg.findChildren<QLabel*>()) labels << label->text();
        for (const char* text : {"Input", "Output", "Select", "Source Folder", "Source File", "Destination Folder",
                                 "Trim Level", "Dest"}) {
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        }
        QCOMPARE(Texts(dlg.FileList()), QStringList({".hidden.pct", "A.PCT", "b.pct", "c.Pic", "Zed.pic"}));
        QVERIFY(dlg.LogLines().isEmpty());
        // The trees are filled as the dialog opens: home, root, mounted volumes, in that order.
        // The trees show the folders from where they begin, in natural order, read as
        // they are needed; the home folder is the one chosen.
        QTRY_COMPARE(Children(dlg.SourceTree(), ""), QStringList({"dest", "media", "src"}));
        QTRY_COMPARE(Children(dlg.DestTree(), ""), QStringList({"dest", "media", "src"}));
        QCOMPARE(dlg.SourceTree()->CurrentPath(), QString::fromStdString(folders.src));
        QCOMPARE(dlg.DestTree()->CurrentPath(), QString::fromStdString(folders.src));

        // No close button, but a title and a minimize box.
        const Qt::WindowFlags flags = dlg.windowFlags();
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        // Bold 8-point font; only the Trim Level and Dest take the focus from Tab.
        QVERIFY(dlg.font().bold());
        QCOMPARE(dlg.font().pointSize(), 8);
        for (QWidget* w : dlg.findChildren<QWidget*>()) {
            if ((w->focusPolicy() & Qt::TabFocus) != 0 && !qobject_cast<QLabel*>(w) && !qobject_cast<QGroupBox*>(w)) {
                QVERIFY(w == dlg.GetDlgItem(IDC_TRIM_LEVEL) || w == dlg.GetDlgItem(IDC_DEST));
            }
        }
        // The list: list mode, several selectable; list and trees are views of Qt's
        // file system model, through the proxies of the filter and the natural order.
        QCOMPARE(dlg.FileList()->viewMode(), QListView::ListMode);
        QCOMPARE(dlg.FileList()->selectionMode(), QAbstractItemView::ExtendedSelection);
        auto* listProxy = qobject_cast<CPictFilterProxy*>(dlg.FileList()->model());
        QVERIFY(listProxy != nullptr);
        QVERIFY(qobject_cast<QFileSystemModel*>(listProxy->sourceModel()) != nullptr);
        for (CFolderTree* tree : {dlg.SourceTree(), dlg.DestTree()}) {
            auto* treeProxy = qobject_cast<CFolderOrderProxy*>(tree->model());
            QVERIFY(treeProxy != nullptr);
            QVERIFY(qobject_cast<QFileSystemModel*>(treeProxy->sourceModel()) != nullptr);
        }
    }

    void panesSideBySideAndScaledWithTheFont() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        auto geometryOf = [&dlg](int id) {
            QWidget* w = dlg.GetDlgItem(id);
            return QRect(w->mapTo(&dlg, QPoint(0, 0)), w->size());
        };
        const QRect source = geometryOf(IDC_SOURCE_TREE), list = geometryOf(IDC_FILE_LIST),
                    dest = geometryOf(IDC_DEST_TREE);
        QVERIFY(source.right() < list.left());
        QVERIFY(list.right() < dest.left());
        QCOMPARE(source.top(), list.top());
        QCOMPARE(list.top(), dest.top());
        QVERIFY(list.width() > source.width());  // 143 against 106 dialog units
        // Rows below the panes: Select/Dest, then Input with Trim Level, then Output with OK/Cancel.
        const QRect selected = geometryOf(IDC_SELECTED), destField = geometryOf(IDC_DEST),
                    input = geometryOf(IDC_INPUT), trim = geometryOf(IDC_TRIM_LEVEL),
                    output = geometryOf(IDC_OUTPUT), ok = geometryOf(CAutoConversionDlg::IDOK),
                    cancel = geometryOf(CAutoConversionDlg::IDCANCEL);
        QVERIFY(selected.top() > source.bottom());
        QVERIFY(destField.left() > selected.right());
        QVERIFY(input.top() > selected.bottom());
        QVERIFY(output.top() > input.bottom());
        QVERIFY(trim.left() > input.right());
        QVERIFY(ok.left() > output.right());
        QVERIFY(cancel.left() > ok.right());
        QVERIFY(qAbs(ok.center().y() - output.center().y()) <= 2);

        // A larger font makes a larger dialog in every direction.
        const QSize before = dlg.minimumSizeHint();
        QFont big = dlg.font();
        big.setPointSize(16);
        dlg.setFont(big);
        const QSize after = dlg.minimumSizeHint();
        QVERIFY(after.width() > before.width() * 3 / 2);
        QVERIFY(after.height() > before.height() * 3 / 2);
    }

    // What cannot be typed into the Trim Level (its validator refuses the key) may
    // still be put there from outside; OK then shows the one prompt, runs nothing
    // and takes no value from any control.
    void trimLevelChecksShowTheirPromptAndRunNothing_data() {
        QTest::addColumn<QString>("text");
        for (const char* text : {"33", "-1", "40", "99999999999999", "abc", "8x", "", "-", " "}) QTest::newRow(text) << text;
    }
    void trimLevelChecksShowTheirPromptAndRunNothing() {
        QFETCH(QString, text);
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        Prepare(dlg, folders, {"A.PCT"});
        dlg.m_bAutoTrim = 5;
        Edit(dlg, IDC_TRIM_LEVEL)->setText(text);
        Check(dlg, IDC_AUTO_TRIM)->setChecked(true);
        Check(dlg, IDC_FILTER_ALL)->setChecked(true);
        MessageBoxRecorder messages;
        QTest::mouseClick(dlg.GetDlgItem(CAutoConversionDlg::IDOK), Qt::LeftButton);
        QCOMPARE(messages.Texts(), QStringList({QStringLiteral("Trim Level: enter a whole number from 0 to 32.")}));
        QVERIFY(!dlg.IsRunning());
        QVERIFY(!std::filesystem::exists(folders.dest + "/out/A.bmp"));
        QVERIFY(FieldText(dlg, IDC_INPUT_COUNT).isEmpty());
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.m_bAutoTrim, 5);
        QCOMPARE(dlg.m_bFilterAll, 0);
        QCOMPARE(dlg.m_nTrimLevel, 8);
        QCOMPARE(dlg.focusWidget(), dlg.GetDlgItem(IDC_TRIM_LEVEL));
    }

    // Typing: keys that cannot make a number from 0 to 32 are refused.
    void trimLevelRefusesWhatCannotBeANumberInRange() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        QLineEdit* field = Edit(dlg, IDC_TRIM_LEVEL);
        struct Typed {
            const char* keys;
            const char* shown;
        };
        for (const Typed& typed : {Typed{"abc", ""}, Typed{"3x2", "32"}, Typed{"33", "3"}, Typed{"40", "4"},
                                   Typed{"-1", "-"}, Typed{"+12", "+12"}, Typed{"0", "0"}, Typed{"123", "12"}}) {
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(typed.keys));
            QCOMPARE(field->text(), QString::fromLatin1(typed.shown));
        }
    }

    void trimLevelsInRangeAreTaken_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("32") << "32" << 32;
        QTest::newRow("blanks and sign") << " +12\t" << 12;
    }
    void trimLevelsInRangeAreTaken() {
        QFETCH(QString, text);
        QFETCH(int, value);
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        Prepare(dlg, folders, {"A.PCT"});
        Edit(dlg, IDC_TRIM_LEVEL)->setText(text);
        QCOMPARE(RunMessages(dlg), QStringList({"Conversion End"}));
        QCOMPARE(dlg.m_nTrimLevel, value);
        QCOMPARE(dlg.GetOptions().trimLevel, value);
    }

    // Paths here may be far longer than 260 characters: a long Dest is taken whole.
    void aLongDestinationIsTakenWhole() {
        FolderFixture folders;
        std::string deep = folders.dest;
        for (int i = 0; i < 4; ++i) deep += "/" + std::string(90, char('a' + i));
        std::filesystem::create_directories(deep);
        CAutoConversionDlg dlg(nullptr);
        Prepare(dlg, folders, {"A.PCT"});
        Edit(dlg, IDC_DEST)->setText(QString::fromStdString(deep));
        QCOMPARE(RunMessages(dlg), QStringList({"Conversion End"}));
        QVERIFY(std::filesystem::exists(deep + "/A.bmp"));
    }

    void okWithoutSelectionOrDestinationDoesNothing() {
        FolderFixture folders;
        {
            CAutoConversionDlg dlg(nullptr);
            Prepare(dlg, folders, {});
            MessageBoxRecorder messages;
            dlg.OnOK();
            QVERIFY(!dlg.IsRunning());
            QVERIFY(messages.Texts().isEmpty());
            QVERIFY(dlg.LogLines().isEmpty());
            for (int id : {IDC_INPUT, IDC_OUTPUT, IDC_INPUT_COUNT, IDC_OUTPUT_COUNT}) QVERIFY(FieldText(dlg, id).isEmpty());
        }
        {
            CAutoConversionDlg dlg(nullptr);
            QVERIFY(OpenDialog(dlg, folders));
            QVERIFY(Choose(dlg, dlg.SourceTree(), QStringLiteral("src")));
            SelectFiles(dlg.FileList(), {"A.PCT"});
            Edit(dlg, IDC_DEST)->clear();
            MessageBoxRecorder messages;
            dlg.OnOK();
            QVERIFY(!dlg.IsRunning());
            QVERIFY(messages.Texts().isEmpty());
            QVERIFY(dlg.LogLines().isEmpty());
            QVERIFY(FieldText(dlg, IDC_INPUT_COUNT).isEmpty());
            QCOMPARE(FieldText(dlg, IDC_SELECTED), QStringLiteral("1 Files Selected"));
        }
    }

    void runConvertsTheSelectionInListOrder() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        Prepare(dlg, folders, {"c.Pic", "A.PCT", "b.pct"});
        TextRecorder inputPaints(Edit(dlg, IDC_INPUT));
        TextRecorder outputPaints(Edit(dlg, IDC_OUTPUT));
        QTest::mouseClick(dlg.GetDlgItem(CAutoConversionDlg::IDOK), Qt::LeftButton);
        QVERIFY(dlg.WaitForRun());
        const QStringList log = dlg.LogLines();

        const QString src = QString::fromStdString(folders.src);
        // "Conversion End" closes the run, after its counts; any message before them
        // (the engine's note on bands it wrote unjoined) names the compressed picture.
        QVERIFY(log.size() >= 3);
        QCOMPARE(log.mid(log.size() - 3), QStringList({"3 Files Input", "3 Files Output", "Conversion End"}));
        for (qsizetype i = 0; i + 3 < log.size(); ++i) {
            QVERIFY2(log[i].startsWith(src + "/c.Pic: "), qPrintable(log[i]));
        }
        auto* progress = qobject_cast<QProgressBar*>(dlg.GetDlgItem(IDC_PROGRESS));
        QCOMPARE(progress->value(), 3);
        QCOMPARE(progress->maximum(), 3);
        const QString out = QString::fromStdString(folders.dest + "/out/");
        // The fields followed the run, files in list order.
        QCOMPARE(inputPaints.shown, QStringList({"", src + "/A.PCT", src + "/b.pct", src + "/c.Pic", ""}));
        QCOMPARE(outputPaints.shown, QStringList({"", out + "A.bmp", "", out + "b.bmp", "", out + "c.jpg", ""}));
        QCOMPARE(FieldText(dlg, IDC_INPUT), QString());
        QCOMPARE(FieldText(dlg, IDC_OUTPUT), QString());
        QCOMPARE(FieldText(dlg, IDC_INPUT_COUNT), QStringLiteral("3 Files Input"));
        QCOMPARE(FieldText(dlg, IDC_OUTPUT_COUNT), QStringLiteral("3 Files Output"));
        QCOMPARE(FieldText(dlg, IDC_SELECTED), QStringLiteral("3 Files Selected"));
        QVERIFY(dlg.isVisible());

        // 8-bit 5 x 3: palette header and rows of 8 bytes; 32-bit 4 x 6: rows of 12 bytes.
        const auto a = testsupport::ReadFileBytes(folders.dest + "/out/A.bmp");
        QCOMPARE(a.size(), size_t(1078 + 8 * 3));
        QCOMPARE(a[0], uint8_t('B'));
        QCOMPARE(a[28], uint8_t(8));
        const auto b = testsupport::ReadFileBytes(folders.dest + "/out/b.bmp");
        QCOMPARE(b.size(), size_t(54 + 12 * 6));
        QCOMPARE(b[28], uint8_t(24));
        // The compressed picture: its JPEG data, not decoded (no profile: a .jpg).
        const oracle::DecodeResult c = oracle::DecodeJpeg(testsupport::ReadFileBytes(folders.dest + "/out/c.jpg"));
        QVERIFY2(c.ok, c.message.c_str());
        QCOMPARE(c.image.width, 32);

        // A second OK runs again, the dialog still open.
        const QStringList again = RunMessages(dlg);
        QVERIFY(!again.isEmpty());
        QCOMPARE(again.back(), QStringLiteral("Conversion End"));
        QCOMPARE(FieldText(dlg, IDC_INPUT_COUNT), QStringLiteral("3 Files Input"));
        QVERIFY(dlg.isVisible());
    }

    void profileSendsCompressedPicturesToBitmaps() {
        FolderFixture folders;
        CProfile profile;
        QVERIFY(profile.WriteProfileString("Option", "ext", "BMP"));
        CAutoConversionDlg dlg(nullptr);
        Prepare(dlg, folders, {"c.Pic"});
        const QStringList messages = RunMessages(dlg);
        QVERIFY(profile.RemoveSection("Option"));
        QCOMPARE(messages, QStringList({"Conversion End"}));
        const auto c = testsupport::ReadFileBytes(folders.dest + "/out/c.bmp");
        QCOMPARE(c.size(), size_t(54 + 96 * 24));
        QVERIFY(!std::filesystem::exists(folders.dest + "/out/c.jpg"));
    }

    // The format drop-down starts at the profile's Option/format; a run in another
    // writes its outputs in it and the choice into that one line of the profile.
    void formatChoiceGivesPngOutputsAndIsKeptInTheProfile() {
        FolderFixture folders;
        CProfile profile;
        const std::string hand = "; written by hand\n[Option]\next=bmp\n\n[Other]\nk=v\n";
        testsupport::WriteFileBytes(profile.GetPath(), std::vector<uint8_t>(hand.begin(), hand.end()));
        {
            CAutoConversionDlg dlg(nullptr);
            Prepare(dlg, folders, {"A.PCT", "b.pct", "c.Pic"});
            auto* format = qobject_cast<QComboBox*>(dlg.GetDlgItem(IDC_FORMAT));
            QVERIFY(format != nullptr);
            QCOMPARE(format->count(), 2);
            QCOMPARE(format->itemText(0), QStringLiteral("BMP"));
            QCOMPARE(format->itemText(1), QStringLiteral("PNG"));
            QCOMPARE(format->currentIndex(), 0);
            format->setCurrentIndex(1);
            QCOMPARE(RunMessages(dlg), QStringList({"Conversion End"}));
        }
        const std::string out = folders.dest + "/out/";
        QCOMPARE(testsupport::ListFolder(out), (std::set<std::string>{"A.png", "b.png", "c.png"}));
        for (const char* name : {"A.png", "b.png", "c.png"}) {
            const auto png = testsupport::ReadFileBytes(out + name);
            QVERIFY(png.size() > 26);
            QCOMPARE(std::string(png.begin() + 1, png.begin() + 4), std::string("PNG"));
            // 8-bit pictures as palette PNGs (colour type 3), the others as RGB (2).
            QCOMPARE(int(png[25]), std::string(name) == "A.png" ? 3 : 2);
        }
        // The run's folders go in a section of their own after the others.
        const auto text = testsupport::ReadFileBytes(profile.GetPath());
        const std::string folderLines = "\n[Auto Conversion]\nSource=" + folders.src + "\nDest=" + out.substr(0, out.size() - 1) + "\n";
        QCOMPARE(std::string(text.begin(), text.end()),
                 "; written by hand\n[Option]\next=bmp\nformat=png\n\n[Other]\nk=v\n" + folderLines);

        // The next dialog opens on PNG; going back to BMP changes that line only.
        CAutoConversionDlg again(nullptr);
        Prepare(again, folders, {"A.PCT"});
        auto* format = qobject_cast<QComboBox*>(again.GetDlgItem(IDC_FORMAT));
        QCOMPARE(format->currentIndex(), 1);
        QCOMPARE((format->focusPolicy() & Qt::TabFocus), 0);
        format->setCurrentIndex(0);
        RunMessages(again);
        QVERIFY(testsupport::FileExists(out + "A.bmp"));
        const auto after = testsupport::ReadFileBytes(profile.GetPath());
        QCOMPARE(std::string(after.begin(), after.end()),
                 "; written by hand\n[Option]\next=bmp\nformat=bmp\n\n[Other]\nk=v\n" + folderLines);
        std::remove(profile.GetPath().c_str());  // later tests start without a profile
    }

    void invalidFilesAreReportedAndTheWalkGoesOn() {
        FolderFixture folders;
        for (bool errorSkip : {false, true}) {
            CAutoConversionDlg dlg(nullptr);
            QVERIFY(OpenDialog(dlg, folders));
            QVERIFY(Choose(dlg, dlg.SourceTree(), QStringLiteral("src")));
            Check(dlg, IDC_FILTER_ALL)->click();
            QVERIFY(Choose(dlg, dlg.DestTree(), QStringLiteral("dest")));
            SelectFiles(dlg.FileList(), {"notes.txt", "A.PCT"});
            Check(dlg, IDC_ERROR_SKIP)->setChecked(errorSkip);
            dlg.OnOK();
            // The busy cursor is on while the walk goes on; OK pressed meanwhile starts nothing.
            QVERIFY(dlg.IsRunning());
            QVERIFY(QApplication::overrideCursor() != nullptr);
            QVERIFY(!dlg.GetDlgItem(CAutoConversionDlg::IDOK)->isEnabled());
            dlg.OnOK();
            QVERIFY(dlg.WaitForRun());
            QCOMPARE(QApplication::overrideCursor(), nullptr);
            QStringList shown = dlg.LogLines();
            shown.removeIf([](const QString& line) { return line.contains(QLatin1String(" Files ")); });
            const QString notes = QString::fromStdString(folders.src + "/notes.txt");
            // Each message after its file's name, with the reason beside the code.
            if (errorSkip) {
                QCOMPARE(shown, QStringList({"Conversion End"}));
            } else {
                QCOMPARE(shown, QStringList({notes + ": File Invalid 11: a text file", "Conversion End"}));
            }
            QCOMPARE(FieldText(dlg, IDC_INPUT_COUNT), QStringLiteral("2 Files Input"));
            QCOMPARE(FieldText(dlg, IDC_OUTPUT_COUNT), QStringLiteral("1 Files Output"));
            QVERIFY(std::filesystem::exists(folders.dest + "/A.bmp"));
            std::filesystem::remove(folders.dest + "/A.bmp");
        }
    }

    void fileErrorStopsTheRunAndConversionEndStillShows() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        Prepare(dlg, folders, {"A.PCT", "b.pct", "c.Pic"});
        // The destination chosen in the tree is gone by the time OK is pressed.
        std::filesystem::remove_all(folders.dest + "/out");
        const QStringList messages = RunMessages(dlg);
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages[0].contains(QStringLiteral(": FileExeption = fileNotFound: the file or folder does not exist")),
                 qPrintable(messages[0]));
        QCOMPARE(messages[1], QStringLiteral("Conversion End"));
        QCOMPARE(FieldText(dlg, IDC_INPUT_COUNT), QStringLiteral("1 Files Input"));
        // Nothing was written, so no output is counted.
        QCOMPARE(FieldText(dlg, IDC_OUTPUT_COUNT), QString());
        QVERIFY(FieldText(dlg, IDC_INPUT).isEmpty());
        QVERIFY(!std::filesystem::exists(folders.dest + "/out"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);  // the wait cursor is off again
    }

    void destinationWithADotReceivesItsOutputsInside() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        Prepare(dlg, folders, {"A.PCT"}, QStringLiteral("my.pics"));
        QCOMPARE(FieldText(dlg, IDC_DEST), QString::fromStdString(folders.dest + "/my.pics"));
        RunMessages(dlg);
        QVERIFY(std::filesystem::exists(folders.dest + "/my.pics/A.bmp"));
    }

    void enterRunsAndStaysOpenEscapeCloses() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        Prepare(dlg, folders, {"A.PCT"});
        // Enter in the Trim Level field, on the list and on the dialog itself: OK each time.
        QTest::keyClick(dlg.GetDlgItem(IDC_TRIM_LEVEL), Qt::Key_Return);
        QVERIFY(dlg.WaitForRun());
        QTest::keyClick(dlg.FileList(), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(dlg.WaitForRun());
        QTest::keyClick(&dlg, Qt::Key_Return);
        QVERIFY(dlg.WaitForRun());
        QCOMPARE(dlg.LogLines().filter(QStringLiteral("Conversion End")).size(), 3);
        QVERIFY(dlg.isVisible());
        QVERIFY(std::filesystem::exists(folders.dest + "/out/A.bmp"));

        QTest::keyClick(dlg.FileList(), Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void cancelClosesAndForgetsWhatWasChosen() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        Prepare(dlg, folders, {"A.PCT"});
        QTest::mouseClick(dlg.GetDlgItem(CAutoConversionDlg::IDCANCEL), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // The object lives on, with nothing chosen and nothing listed.
        QCOMPARE(dlg.FileList()->count(), 0);
        QVERIFY(dlg.SourceTree()->CurrentPath().isEmpty());

        // Opened again, the same object starts afresh, at the home folder (no run
        // chose other folders).
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.SourceTree()->CurrentPath(), QString::fromStdString(folders.src));
        QCOMPARE(Texts(dlg.FileList()), QStringList({".hidden.pct", "A.PCT", "b.pct", "c.Pic", "Zed.pic"}));
        QCOMPARE(FieldText(dlg, IDC_TRIM_LEVEL), QStringLiteral("8"));
    }
};

int main(int argc, char** argv) { return RunDialogTests<AutoConversionDlgTest>(argc, argv); }

#include "auto_conversion_dlg_test.moc"
