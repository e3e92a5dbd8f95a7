// Mac files of pictures whatever their names, in the two places the GUI lists a
// folder's pictures: the conversion dialog's file list and the viewer's stepping
// from file to file. Both list what vexo-convert's folder walk takes: PICT names,
// and resource files, MacBinary, BinHex, AppleSingle and plain files whose
// AppleDouble (._NAME, .AppleDouble/NAME) has PICT resources or the Finder type PICT;
// AppleDouble files never, and no other file.
#include <QProgressBar>
#include <QtTest>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/file_arguments.h"
#include "bmp/bmp_file.h"
#include "tests/support/mac_writer.h"
#include "tests/support/pict_writer.h"
#include "tests/ui/auto_conversion_fixture.h"
#include "tests/ui/load_paints.h"
#include "ui/control_bars.h"
#include "ui/main_frame.h"
#include "ui/vexo_app.h"
#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;
using uitest::Q;

namespace {

std::vector<uint8_t> Headerless(const std::vector<uint8_t>& picture) {
    return std::vector<uint8_t>(picture.begin() + 512, picture.end());
}

std::vector<uint8_t> TextBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

testsupport::TestResource Resource(int16_t id, const std::vector<uint8_t>& picture, const std::string& name = "") {
    testsupport::TestResource resource;
    resource.id = id;
    resource.hasName = !name.empty();
    resource.name = name;
    resource.data = Headerless(picture);
    return resource;
}

// The pictures of the folder below, as they are written.
struct MacFolder {
    std::vector<uint8_t> plain = uitest::IndexedPict(3, 3);
    std::vector<uint8_t> clip = uitest::IndexedPict(4, 2, 10);
    std::vector<uint8_t> drawing = uitest::IndexedPict(5, 4, 20);
    std::vector<uint8_t> served = uitest::PixelMapPict(16, 6, 3);
    std::vector<uint8_t> one = uitest::IndexedPict(6, 4, 30);
    std::vector<uint8_t> two = uitest::IndexedPict(8, 5, 40);
    std::vector<uint8_t> three = uitest::PixelMapPict(32, 7, 2);
    std::vector<uint8_t> scrap = uitest::IndexedPict(9, 3, 50);
    std::vector<uint8_t> venus = uitest::PixelMapPict(16, 10, 4);
};

//   a.pct               a plain picture
//   Clip                AppleSingle, Finder type PICT, the picture its data fork
//   Drawing + ._Drawing a plain picture without a PICT name, Finder type PICT in its AppleDouble
//   netatalk + .AppleDouble/netatalk   text, with a PICT resource in its AppleDouble
//   Pictures            a resource file of three pictures
//   Scrap.hqx           BinHex, a PICT resource
//   Venus picture.bin   MacBinary II, Finder type PICT, the picture its data fork
// and, not pictures: ._stray.pct (an AppleDouble of nothing with a PICT name),
// Icons.rsrc (no PICT resource), Letter.bin (MacBinary of a text), notes.txt.
void WriteMacFolder(const std::string& folder, const MacFolder& p) {
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/.AppleDouble");
    WriteFileBytes(folder + "/a.pct", p.plain);

    testsupport::TestMacFile clip;
    clip.name = "Clip";
    clip.dataFork = p.clip;
    WriteFileBytes(folder + "/Clip", testsupport::WriteAppleSingle(clip, false));

    WriteFileBytes(folder + "/Drawing", p.drawing);
    testsupport::TestMacFile drawingInfo;
    drawingInfo.name = "Drawing";
    WriteFileBytes(folder + "/._Drawing", testsupport::WriteAppleSingle(drawingInfo, true));

    WriteFileBytes(folder + "/netatalk", TextBytes("a note kept on a file server\n"));
    testsupport::TestMacFile served;
    served.name = "netatalk";
    served.type = "TEXT";
    served.resourceFork = testsupport::WriteResourceFork({Resource(128, p.served)});
    WriteFileBytes(folder + "/.AppleDouble/netatalk", testsupport::WriteAppleSingle(served, true));

    WriteFileBytes(folder + "/Pictures",
                   testsupport::WriteResourceFork({Resource(130, p.three), Resource(128, p.one, "One"),
                                                   Resource(129, p.two)}));

    testsupport::TestMacFile scrap;
    scrap.name = "Scrap";
    scrap.type = "ZSYS";
    scrap.creator = "MACS";
    scrap.resourceFork = testsupport::WriteResourceFork({Resource(128, p.scrap)});
    const std::string hqx = testsupport::WriteBinHex(scrap);
    WriteFileBytes(folder + "/Scrap.hqx", TextBytes(hqx));

    testsupport::TestMacFile venus;
    venus.name = "Venus picture";
    venus.dataFork = p.venus;
    WriteFileBytes(folder + "/Venus picture.bin", testsupport::WriteMacBinary(venus, 2));

    testsupport::TestMacFile stray;
    stray.name = "stray.pct";
    stray.resourceFork = testsupport::WriteResourceFork({Resource(128, p.plain)});
    WriteFileBytes(folder + "/._stray.pct", testsupport::WriteAppleSingle(stray, true));

    testsupport::TestResource icon;
    icon.type = "ICN#";
    icon.data = std::vector<uint8_t>(256, 0x5A);
    WriteFileBytes(folder + "/Icons.rsrc", testsupport::WriteResourceFork({icon}));

    testsupport::TestMacFile letter;
    letter.name = "Letter";
    letter.type = "TEXT";
    letter.dataFork = TextBytes("Dear reader,\nthis is no picture.\n");
    WriteFileBytes(folder + "/Letter.bin", testsupport::WriteMacBinary(letter, 2));

    WriteFileBytes(folder + "/notes.txt", TextBytes("hello"));
}

const QStringList kMacFolderPictures = {"a.pct",    "Clip",      "Drawing",          "netatalk",
                                        "Pictures", "Scrap.hqx", "Venus picture.bin"};

std::vector<uint8_t> Shown(const CVexoDoc* doc) {
    if (doc->m_image.Empty()) return {};
    return BmpFileBytes(doc->m_image);
}

// The BMP image a picture gives opened on its own, as a plain file.
std::vector<uint8_t> Alone(const std::vector<uint8_t>& picture) {
    TempDir dir;
    const std::string path = dir.File("alone.pct");
    WriteFileBytes(path, picture);
    CVexoDoc doc;
    if (!doc.OnOpenDocument(Q(path)) || doc.m_image.Empty()) return {};
    return BmpFileBytes(doc.m_image);
}

// The dialog opened on the test's folders, with `pictures` written to src/Mac and
// that folder chosen.
bool OpenOnMacFolder(CAutoConversionDlg& dlg, const convtest::FolderFixture& folders, const MacFolder& pictures) {
    WriteMacFolder(folders.src + "/Mac", pictures);
    return convtest::OpenDialog(dlg, folders) && convtest::Choose(dlg, dlg.SourceTree(), QStringLiteral("src/Mac"));
}

}  // namespace

class MacFolderListTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        const QStringList unexpected = convtest::UnexpectedMessages();
        convtest::UnexpectedMessages().clear();
        QCOMPARE(unexpected, QStringList());
    }

    void theDialogListsTheMacFilesOfPicturesAndNoAppleDouble() {
        convtest::FolderFixture folders;
        const MacFolder pictures;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenOnMacFolder(dlg, folders, pictures));
        QCOMPARE(convtest::Texts(dlg.FileList()), kMacFolderPictures);

        // The same files vexo-convert's walk of the folder takes.
        QStringList walked;
        for (const ConversionInput& input : ExpandFileArguments({folders.src + "/Mac"}, false).inputs) {
            walked << QFileInfo(Q(input.path)).fileName();
        }
        std::sort(walked.begin(), walked.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(walked, kMacFolderPictures);

        // "*.*" lists every file, the AppleDouble files and the others too.
        convtest::Check(dlg, IDC_FILTER_ALL)->click();
        QVERIFY(convtest::WaitForList(dlg.FileList()));
        const QStringList all = convtest::Texts(dlg.FileList());
        for (const char* name : {"._Drawing", "._stray.pct", "Icons.rsrc", "Letter.bin", "notes.txt", "Pictures"}) {
            QVERIFY2(all.contains(QLatin1String(name)), name);
        }
        convtest::Check(dlg, IDC_FILTER_PICT)->click();
        QCOMPARE(convtest::Texts(dlg.FileList()), kMacFolderPictures);

        // A file that becomes a Mac file of pictures while listed is listed once looked at again.
        QVERIFY(convtest::Choose(dlg, dlg.SourceTree(), QStringLiteral("src")));
        testsupport::TestMacFile later;
        later.name = "Later";
        later.dataFork = pictures.plain;
        WriteFileBytes(folders.src + "/Mac/Later", testsupport::WriteMacBinary(later, 3));
        QVERIFY(convtest::Choose(dlg, dlg.SourceTree(), QStringLiteral("src/Mac")));
        QStringList withLater = kMacFolderPictures;
        withLater.insert(3, QStringLiteral("Later"));
        QTRY_COMPARE(convtest::Texts(dlg.FileList()), withLater);
    }

    void theDialogConvertsTheMacFilesItLists() {
        convtest::FolderFixture folders;
        const MacFolder pictures;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenOnMacFolder(dlg, folders, pictures));
        QVERIFY(convtest::Choose(dlg, dlg.DestTree(), QStringLiteral("dest/out")));
        convtest::SelectFiles(dlg.FileList(), {"Pictures", "Drawing"});
        QCOMPARE(dlg.FileList()->GetSelectedCount(), 2);
        const QStringList messages = convtest::RunMessages(dlg);
        QVERIFY2(messages.endsWith(QStringLiteral("Conversion End")), qPrintable(messages.join('\n')));
        const std::set<std::string> written = testsupport::ListFolder(folders.dest + "/out");
        QCOMPARE(written, (std::set<std::string>{"Drawing.bmp", "Pictures_PICT128_One.bmp", "Pictures_PICT129.bmp",
                                                 "Pictures_PICT130.bmp"}));
    }

    // The progress bar counts files, however many pictures a file holds: a file of
    // three pictures is one file (done, when its pictures are reported), and the
    // last file is the third, after all five outputs.
    void theProgressBarCountsAMacFileOnce() {
        convtest::FolderFixture folders;
        const MacFolder p;
        const std::string source = folders.src + "/Three";
        std::filesystem::create_directories(source);
        WriteFileBytes(source + "/a.pct", p.plain);
        WriteFileBytes(source + "/Pictures", testsupport::WriteResourceFork({Resource(128, p.one, "One"),
                                                                             Resource(129, p.two),
                                                                             Resource(130, p.three)}));
        WriteFileBytes(source + "/z.pct", p.clip);
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(convtest::OpenDialog(dlg, folders));
        QVERIFY(convtest::Choose(dlg, dlg.SourceTree(), QStringLiteral("src/Three")));
        QVERIFY(convtest::Choose(dlg, dlg.DestTree(), QStringLiteral("dest/out")));
        dlg.FileList()->SelectAllItems();
        QCOMPARE(dlg.FileList()->GetSelectedCount(), 3);
        auto* bar = qobject_cast<QProgressBar*>(dlg.GetDlgItem(IDC_PROGRESS));
        QVERIFY(bar != nullptr);
        QStringList seen;  // each value the bar takes, with the outputs counted by then
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            if (value > 0) seen << QStringLiteral("%1: %2").arg(value).arg(convtest::FieldText(dlg, IDC_OUTPUT_COUNT));
        });
        const QStringList messages = convtest::RunMessages(dlg);
        QVERIFY2(messages.endsWith(QStringLiteral("Conversion End")), qPrintable(messages.join('\n')));
        QCOMPARE(seen, QStringList({"1: 1 Files Output", "2: 2 Files Output", "3: 5 Files Output"}));
        QCOMPARE(bar->text(), QStringLiteral("3 of 3 files"));
    }

    // "Include subfolders" looks at the sub-folders' files (a Mac file read whole to
    // find its pictures) off the GUI thread: the dialog goes on answering while it
    // does, and the bar's total is every file found.
    void theSubFolderWalkLeavesTheDialogAnswering() {
        convtest::FolderFixture folders;
        const std::string source = folders.src + "/Archive";
        std::filesystem::create_directories(source + "/deep");
        const std::vector<uint8_t> big = uitest::PixelMapPict(32, 700, 500);
        WriteFileBytes(source + "/a.pct", uitest::IndexedPict(3, 3));
        testsupport::TestMacFile file;
        file.name = "Scrap";
        file.type = "ZSYS";
        file.resourceFork = testsupport::WriteResourceFork({Resource(128, big)});
        const std::string hqx = testsupport::WriteBinHex(file);
        // Files of other names the walk has to look inside, and one it takes.
        for (int i = 0; i < 24; ++i) WriteFileBytes(source + "/deep/Other" + std::to_string(i) + ".hqx", TextBytes(hqx.substr(0, hqx.size() - 200)));
        WriteFileBytes(source + "/deep/Scrap.hqx", TextBytes(hqx));
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(convtest::OpenDialog(dlg, folders));
        QVERIFY(convtest::Choose(dlg, dlg.SourceTree(), QStringLiteral("src/Archive")));
        QVERIFY(convtest::Choose(dlg, dlg.DestTree(), QStringLiteral("dest/out")));
        convtest::SelectFiles(dlg.FileList(), {"a.pct"});
        convtest::Check(dlg, IDC_SUBFOLDERS)->setChecked(true);
        // Ticks of the GUI thread's event loop before the first file's conversion shows.
        int ticks = 0;
        bool started = false;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (!convtest::FieldText(dlg, IDC_INPUT).isEmpty()) started = true;
            if (!started) ++ticks;
        });
        ticker.start(2);
        const QStringList messages = convtest::RunMessages(dlg);
        ticker.stop();
        QVERIFY2(messages.endsWith(QStringLiteral("Conversion End")), qPrintable(messages.join('\n')));
        qInfo("event-loop ticks while the sub-folders were walked: %d", ticks);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        auto* bar = qobject_cast<QProgressBar*>(dlg.GetDlgItem(IDC_PROGRESS));
        QCOMPARE(bar->text(), QStringLiteral("2 of 2 files"));
        QCOMPARE(testsupport::ListFolder(folders.dest + "/out/deep"), (std::set<std::string>{"Scrap_PICT128.bmp"}));
    }

    // Thousands of files that are no pictures: each looked at once, off the GUI
    // thread; the Mac file among them found, none of the others.
    void aFolderOfThousandsOfOtherFilesListsItsPicturesOnly() {
        convtest::FolderFixture folders;
        const std::string many = folders.src + "/many";
        std::filesystem::create_directories(many);
        for (int i = 0; i < 5000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/note%04d.txt", i);
            WriteFileBytes(many + name, TextBytes(std::string(600, static_cast<char>('a' + i % 26))));
        }
        const MacFolder pictures;
        WriteFileBytes(many + "/Pictures", testsupport::WriteResourceFork({Resource(128, pictures.one)}));
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(convtest::OpenDialog(dlg, folders));
        QVERIFY(convtest::Choose(dlg, dlg.SourceTree(), QStringLiteral("src/many")));
        QCOMPARE(convtest::Texts(dlg.FileList()), QStringList({"Pictures"}));

        // Another folder chosen while the first is still being looked at: only its
        // own files, whatever answers for the first come late.
        WriteMacFolder(folders.src + "/Mac", pictures);
        QVERIFY(convtest::Choose(dlg, dlg.SourceTree(), QStringLiteral("src")));
        QVERIFY(convtest::Choose(dlg, dlg.SourceTree(), QStringLiteral("src/many")));
        dlg.SourceTree()->SelectPath(Q(folders.src + "/Mac"));
        QVERIFY(convtest::WaitForList(dlg.FileList()));
        QCOMPARE(convtest::Texts(dlg.FileList()), kMacFolderPictures);
    }

    void theViewerStepsThroughTheMacFilesOfTheFolder() {
        TempDir dir;
        const MacFolder p;
        WriteMacFolder(dir.path(), p);
        uitest::OpenedPicture shown(dir.File("a.pct"));
        QVERIFY(shown.opened);
        CVexoApp& app = shown.app;
        CMainFrame* frame = shown.ShowActive();
        CVexoDoc* doc = app.GetDocument();
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(4), QStringLiteral("1 / 7"));

        struct Step {
            const char* file;
            const char* title;
            const std::vector<uint8_t>* picture;
            const char* pane;
        };
        const std::vector<Step> forward = {
            {"Clip", "Clip", &p.clip, "2 / 7"},
            {"Drawing", "Drawing", &p.drawing, "3 / 7"},
            {"netatalk", "netatalk \u2014 PICT 128", &p.served, "4 / 7"},
            {"Pictures", "Pictures \u2014 PICT 128 \"One\"", &p.one, "Picture 1 of 3, file 5 / 7"},
            {"Pictures", "Pictures \u2014 PICT 129", &p.two, "Picture 2 of 3, file 5 / 7"},
            {"Pictures", "Pictures \u2014 PICT 130", &p.three, "Picture 3 of 3, file 5 / 7"},
            {"Scrap.hqx", "Scrap.hqx \u2014 PICT 128", &p.scrap, "6 / 7"},
            {"Venus picture.bin", "Venus picture.bin", &p.venus, "7 / 7"},
        };
        for (const Step& step : forward) {
            QTest::keyClick(frame, Qt::Key_Right, Qt::AltModifier);
            QTRY_COMPARE(QFileInfo(doc->GetPathName()).fileName(), QString::fromUtf8(step.file));
            QCOMPARE(doc->GetTitle(), QString::fromUtf8(step.title));
            QCOMPARE(frame->m_wndStatusBar->GetPaneText(4), QString::fromUtf8(step.pane));
            QVERIFY2(Shown(doc) == Alone(*step.picture), step.title);
        }
        // The last picture of the folder: no further.
        QTest::keyClick(frame, Qt::Key_PageDown);
        QCOMPARE(QFileInfo(doc->GetPathName()).fileName(), QStringLiteral("Venus picture.bin"));
        // Back, past the AppleDouble files, into the resource file at its last picture.
        QTest::keyClick(frame, Qt::Key_PageUp);
        QTRY_COMPARE(QFileInfo(doc->GetPathName()).fileName(), QStringLiteral("Scrap.hqx"));
        QTest::keyClick(frame, Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(doc->GetTitle(), QStringLiteral("Pictures \u2014 PICT 130"));
        for (int i = 0; i < 5; ++i) QTest::keyClick(frame, Qt::Key_PageUp);
        QTRY_COMPARE(QFileInfo(doc->GetPathName()).fileName(), QStringLiteral("Clip"));

        // A folder on the command line opens its first picture, and a folder of Mac
        // files alone is not one that "holds no PICT pictures".
        TempDir macOnly;
        WriteFileBytes(macOnly.File("Pictures"), testsupport::WriteResourceFork({Resource(128, p.one, "One")}));
        uitest::OpenedPicture secondShown(macOnly.path());
        QVERIFY(secondShown.opened);
        CVexoApp& second = secondShown.app;
        QCOMPARE(QFileInfo(second.GetDocument()->GetPathName()).fileName(), QStringLiteral("Pictures"));
        QVERIFY(Shown(second.GetDocument()) == Alone(p.one));
    }

    // Stepping to a 10000 x 10000 picture inside a resource file decodes it as a
    // load from a file does: the window goes on painting, with its busy line.
    void theWindowPaintsWhileAHugePictureOfAMacFileDecodes() {
        TempDir dir;
        const std::vector<uint8_t> small = uitest::PixelMapPict(8, 20, 20);
        WriteFileBytes(dir.File("Pictures"), testsupport::WriteResourceFork(
                                                 {Resource(128, small), Resource(129, uitest::FlatIndexedPict(10000, 10000))}));
        uitest::OpenedPicture shown(dir.File("Pictures"));
        QVERIFY(shown.opened);
        CVexoApp& app = shown.app;
        CMainFrame* frame = shown.ShowActive();
        CVexoView* view = app.GetView();
        uitest::LoadPaints paints(app.GetDocument(), view);
        QTest::keyClick(frame, Qt::Key_PageDown);
        paints.Stop();
        QCOMPARE(app.GetDocument()->GetTitle(), QStringLiteral("Pictures \u2014 PICT 129"));
        QVERIFY2(paints.whileLoading >= 2, qPrintable(QString::number(paints.whileLoading)));
        QVERIFY(paints.busyShown);
        QVERIFY(!view->IsBusy());
        QCOMPARE(view->GetDisplayImage().size(), QSize(10000, 10000));
        QCOMPARE(QColor(view->GetDisplayImage().pixel(9999, 9999)), QColor(200, 200, 200));
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(4), QStringLiteral("Picture 2 of 2, file 1 / 1"));
    }

    // Save As from a Mac file: the converter's name offered, the shown picture written.
    void savingAPictureOfAMacFile() {
        TempDir dir;
        const MacFolder p;
        WriteMacFolder(dir.path(), p);
        uitest::OpenedPicture shown(dir.File("Pictures"));
        QVERIFY(shown.opened);
        CVexoApp& app = shown.app;
        app.OnBrowseFolder(1);
        QCOMPARE(app.GetDocument()->GetTitle(), QStringLiteral("Pictures \u2014 PICT 129"));
        {
            uitest::FileDialogAnswer answer(Q(dir.File("saved.bmp")));
            app.GetDocument()->OnFileSaveAs();
            QCOMPARE(answer.Requests().back().fileName, Q(dir.File("Pictures_PICT129.bmp")));
        }
        QVERIFY(testsupport::ReadFileBytes(dir.File("saved.bmp")) == Alone(p.two));
        app.OpenDocumentFile(Q(dir.File("Venus picture.bin")));
        uitest::FileDialogAnswer answer(Q(dir.File("venus.bmp")));
        app.GetDocument()->OnFileSaveAs();
        QCOMPARE(answer.Requests().back().fileName, Q(dir.File("Venus picture.bmp")));
        QVERIFY(testsupport::ReadFileBytes(dir.File("venus.bmp")) == Alone(p.venus));
    }
};

int main(int argc, char** argv) { return convtest::RunDialogTests<MacFolderListTest>(argc, argv); }
#include "mac_folder_list_test.moc"
