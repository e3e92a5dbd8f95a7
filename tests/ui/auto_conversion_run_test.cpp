// Conversion runs of the dialog on their own thread: a long run stopped halfway,
// the window answering meanwhile, the sub-folder walk, the log's Copy and Save, and
// the folders the dialog opens at next time.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>

#include <filesystem>
#include <set>
#include <string>

#include "platform/profile.h"
#include "tests/ui/auto_conversion_fixture.h"
#include "ui/dialog_host.h"

using namespace convtest;

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

class AutoConversionRunTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        const QStringList unexpected = std::exchange(UnexpectedMessages(), {});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
    }

    // 500 pictures, Cancel pressed once half of them are done: the run stops after
    // the file in hand, leaves no temporary, and the counts, the outputs on the disk
    // and the log agree.
    void cancelHalfwayStopsAfterTheFileInHand() {
        FolderFixture folders;
        const std::string many = folders.src + "/many";
        std::filesystem::create_directory(many);
        const std::vector<uint8_t> picture = uitest::PixelMapPict(32, 320, 240);
        constexpr int kFiles = 500;
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/p%03d.pct", i);
            testsupport::WriteFileBytes(many + name, picture);
        }
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        QVERIFY(Choose(dlg, dlg.SourceTree(), "src/many"));
        QCOMPARE(Texts(dlg.FileList()).size(), kFiles);
        QVERIFY(Choose(dlg, dlg.DestTree(), "dest/out"));
        QTest::mouseClick(dlg.GetDlgItem(IDC_ALL), Qt::LeftButton);

        auto* progress = qobject_cast<QProgressBar*>(dlg.GetDlgItem(IDC_PROGRESS));
        auto* cancel = qobject_cast<QPushButton*>(dlg.GetDlgItem(CAutoConversionDlg::IDCANCEL));
        // The run's thread waits once the 250th file is done until Cancel has been
        // pressed, so that the press lands at that file however busy the machine is;
        // the files after it are then under way on the work threads.
        QSemaphore halfway;
        QSemaphore pressed;
        connect(&dlg, &CAutoConversionDlg::RunStarting, this, [&](CDialogHost* host) {
            connect(host, &CDialogHost::FileFinished, host, [&](int done) {
                if (done != kFiles / 2) return;
                halfway.release();
                pressed.acquire();
            }, Qt::DirectConnection);
        });
        PaintCounter paints(progress);
        QTest::mouseClick(dlg.GetDlgItem(CAutoConversionDlg::IDOK), Qt::LeftButton);
        // OK returned at once: the run goes on while the dialog answers and paints.
        QVERIFY(dlg.IsRunning());
        QCOMPARE(cancel->text(), QStringLiteral("Stop"));
        QCOMPARE(progress->maximum(), kFiles);
        // (Released whatever happens, so that a failure never leaves the run waiting.)
        const bool reached = halfway.tryAcquire(1, 120000);
        if (reached) QTest::mouseClick(cancel, Qt::LeftButton);
        pressed.release();
        QVERIFY(reached);
        QVERIFY(dlg.WaitForRun(120000));
        QVERIFY2(paints.paints > 1, qPrintable(QString::number(paints.paints)));

        const ConversionSummary& summary = dlg.LastSummary();
        QVERIFY(summary.stopRequested);
        const int done = summary.filesInput;
        QCOMPARE(done, kFiles / 2);
        // The outputs are exactly those of the first `done` files, whole, and nothing else.
        std::set<std::string> expected;
        for (int i = 0; i < done; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%03d.bmp", i);
            expected.insert(name);
        }
        const std::string out = folders.dest + "/out";
        QCOMPARE(Names(out), expected);
        for (const std::string& name : expected) QCOMPARE(std::filesystem::file_size(out + "/" + name), uintmax_t(54 + 960 * 240));
        QCOMPARE(summary.filesOutput, done);
        QCOMPARE(FieldText(dlg, IDC_INPUT_COUNT), QStringLiteral("%1 Files Input").arg(done));
        QCOMPARE(FieldText(dlg, IDC_OUTPUT_COUNT), QStringLiteral("%1 Files Output").arg(done));
        QCOMPARE(progress->value(), done);
        const QStringList log = dlg.LogLines();
        QCOMPARE(log, QStringList({QStringLiteral("Stopped after %1 of %2 files").arg(done).arg(kFiles),
                                   QStringLiteral("%1 Files Input").arg(done), QStringLiteral("%1 Files Output").arg(done),
                                   QStringLiteral("Conversion End")}));
        // Stopping did not close the dialog; Cancel between runs does.
        QVERIFY(dlg.isVisible());
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QVERIFY(dlg.GetDlgItem(CAutoConversionDlg::IDOK)->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
    }

    // "Include subfolders" walks the source folder as vexo-convert -r does: the
    // pictures of every sub-folder into the same sub-folder of Dest, beside the
    // selected files of the folder itself.
    void includeSubfoldersConvertsIntoTheSameSubfolders() {
        FolderFixture folders;
        testsupport::WriteFileBytes(folders.src + "/alpha/in-alpha.pct", uitest::IndexedPict(4, 4));
        testsupport::WriteFileBytes(folders.src + "/alpha/deep/in-deep.PICT", uitest::IndexedPict(3, 2));
        testsupport::WriteFileBytes(folders.src + "/Mid/notes.txt", {'x'});
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        QVERIFY(Choose(dlg, dlg.SourceTree(), "src"));
        QVERIFY(Choose(dlg, dlg.DestTree(), "dest/out"));
        SelectFiles(dlg.FileList(), {"A.PCT"});
        Check(dlg, IDC_SUBFOLDERS)->setChecked(true);
        QCOMPARE(RunMessages(dlg), QStringList({"Conversion End"}));
        const std::string out = folders.dest + "/out";
        QCOMPARE(Names(out), (std::set<std::string>{"A.bmp", "alpha"}));
        QCOMPARE(Names(out + "/alpha"), (std::set<std::string>{"in-alpha.bmp", "deep"}));
        QCOMPARE(Names(out + "/alpha/deep"), (std::set<std::string>{"in-deep.bmp"}));
        QCOMPARE(std::filesystem::file_size(out + "/alpha/deep/in-deep.bmp"), uintmax_t(1078 + 4 * 2));
        QCOMPARE(FieldText(dlg, IDC_INPUT_COUNT), QStringLiteral("3 Files Input"));
    }

    // Copy puts the whole log on the clipboard; Save Log writes it to the file chosen.
    void logIsCopiedAndSaved() {
        FolderFixture folders;
        CAutoConversionDlg dlg(nullptr);
        QVERIFY(OpenDialog(dlg, folders));
        QVERIFY(Choose(dlg, dlg.SourceTree(), "src"));
        Check(dlg, IDC_FILTER_ALL)->click();
        QVERIFY(Choose(dlg, dlg.DestTree(), "dest"));
        SelectFiles(dlg.FileList(), {"notes.txt", "b.pct"});
        RunMessages(dlg);
        const QString notes = uitest::Q(folders.src + "/notes.txt");
        const QString expected = notes + ": File Invalid 11: a text file\n2 Files Input\n1 Files Output\nConversion End\n";
        QTest::mouseClick(dlg.GetDlgItem(IDC_COPY_LOG), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);

        const std::string saved = folders.File("run.log");
        uitest::FileDialogAnswer answer(uitest::Q(saved));
        QTest::mouseClick(dlg.GetDlgItem(IDC_SAVE_LOG), Qt::LeftButton);
        QCOMPARE(answer.Requests().size(), size_t(1));
        QVERIFY(!answer.Requests()[0].open);
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(saved);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), expected);
    }

    // The next dialog opens at the folders of the last run, read down to them.
    void reopensAtTheLastRunsFolders() {
        FolderFixture folders;
        {
            CAutoConversionDlg dlg(nullptr);
            QVERIFY(OpenDialog(dlg, folders));
            testsupport::WriteFileBytes(folders.src + "/alpha/x.pct", uitest::IndexedPict(2, 2));
            QVERIFY(Choose(dlg, dlg.SourceTree(), "src/alpha"));
            QVERIFY(Choose(dlg, dlg.DestTree(), "dest/my.pics"));
            SelectFiles(dlg.FileList(), {"x.pct"});
            QCOMPARE(RunMessages(dlg), QStringList({"Conversion End"}));
        }
        CAutoConversionDlg again(nullptr);
        QVERIFY(OpenDialog(again, folders));
        QCOMPARE(FieldText(again, IDC_DEST), uitest::Q(folders.dest + "/my.pics"));
        QCOMPARE(again.DestTree()->CurrentPath(), uitest::Q(folders.dest + "/my.pics"));
        QCOMPARE(again.SourceTree()->CurrentPath(), uitest::Q(folders.src + "/alpha"));
        QCOMPARE(Texts(again.FileList()), QStringList({"x.pct"}));
        std::remove(CProfile().GetPath().c_str());
    }
};

int main(int argc, char** argv) { return RunDialogTests<AutoConversionRunTest>(argc, argv); }

#include "auto_conversion_run_test.moc"
