// The viewer on Mac files of several pictures: each picture shown as the same
// picture opened on its own shows, Alt+Right/Alt+Left and Page Down/Page Up step
// through the pictures before the files beside, the title names the resource and
// the status bar says how many pictures the file holds.
#include <QtTest>

#include <cstring>

#include "bmp/bmp_file.h"
#include "tests/support/mac_writer.h"
#include "tests/ui/ui_test_util.h"
#include "ui/control_bars.h"
#include "ui/main_frame.h"
#include "ui/vexo_app.h"
#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;
using uitest::Q;
using uitest::ShowActive;

namespace {

std::vector<uint8_t> Headerless(const std::vector<uint8_t>& picture) {
    return std::vector<uint8_t>(picture.begin() + 512, picture.end());
}

}  // namespace

class MacFileViewTest : public QObject {
    Q_OBJECT

private:
    uitest::HermeticProfile m_profile;

    // The BMP image a picture gives opened on its own, as a plain file.
    static std::vector<uint8_t> Alone(const std::vector<uint8_t>& picture) {
        TempDir dir;  // of its own: not one of the folder's files being stepped through
        const std::string path = dir.File("alone.pct");
        WriteFileBytes(path, picture);
        CVexoDoc doc;
        if (!doc.OnOpenDocument(Q(path)) || doc.m_image.Empty()) return {};
        return BmpFileBytes(doc.m_image);
    }
    static std::vector<uint8_t> Shown(const CVexoDoc* doc) {
        if (doc->m_image.Empty()) return {};
        return BmpFileBytes(doc->m_image);
    }

private slots:
    void stepsThroughThePicturesBeforeTheFilesBeside() {
        TempDir dir;
        const std::vector<uint8_t> first = uitest::IndexedPict(6, 4);
        const std::vector<uint8_t> second = uitest::IndexedPict(8, 5, 40);
        const std::vector<uint8_t> third = uitest::PixelMapPict(16, 10, 3);
        testsupport::TestResource a;
        a.id = 128;
        a.hasName = true;
        a.name = "One";
        a.data = Headerless(first);
        testsupport::TestResource b;
        b.id = 129;
        b.data = Headerless(second);
        testsupport::TestResource c;
        c.id = 130;
        c.data = Headerless(third);
        WriteFileBytes(dir.File("a.pct"), uitest::IndexedPict(3, 3));
        WriteFileBytes(dir.File("b.pct"), testsupport::WriteResourceFork({c, a, b}));
        WriteFileBytes(dir.File("c.pct"), uitest::IndexedPict(5, 2));

        uitest::OpenedPicture shown(dir.File("b.pct"));
        QVERIFY(shown.opened);
        CMainFrame* frame = shown.ShowActive();
        CVexoDoc* doc = shown.Doc();
        QCOMPARE(doc->PictureCount(), 3);
        QCOMPARE(doc->GetTitle(), QStringLiteral("b.pct \u2014 PICT 128 \"One\""));
        QCOMPARE(frame->windowTitle(), QStringLiteral("b.pct \u2014 PICT 128 \"One\" - VEXO"));
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(4), QStringLiteral("Picture 1 of 3, file 2 / 3"));
        QVERIFY(Shown(doc) == Alone(first));

        QTest::keyClick(frame, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(doc->GetTitle(), QStringLiteral("b.pct \u2014 PICT 129"));
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(4), QStringLiteral("Picture 2 of 3, file 2 / 3"));
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(1), QStringLiteral("Size 8 x 5 Bits 8"));
        QVERIFY(Shown(doc) == Alone(second));

        QTest::keyClick(frame, Qt::Key_PageDown);
        QCOMPARE(doc->GetTitle(), QStringLiteral("b.pct \u2014 PICT 130"));
        QVERIFY(Shown(doc) == Alone(third));

        // Past the last picture: the next file.
        QTest::keyClick(frame, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(doc->GetTitle(), QStringLiteral("c.pct"));
        QCOMPARE(doc->PictureCount(), 0);
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(4), QStringLiteral("3 / 3"));

        // Back into the file of pictures: at its last one.
        QTest::keyClick(frame, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(doc->GetTitle(), QStringLiteral("b.pct \u2014 PICT 130"));
        QTest::keyClick(frame, Qt::Key_PageUp);
        QTest::keyClick(frame, Qt::Key_PageUp);
        QCOMPARE(doc->GetTitle(), QStringLiteral("b.pct \u2014 PICT 128 \"One\""));
        QTest::keyClick(frame, Qt::Key_PageUp);
        QCOMPARE(doc->GetTitle(), QStringLiteral("a.pct"));
    }

    // A picture of the file that does not decode is shown as its reason, under its
    // own name, in place of the one before; the next step goes on past it.
    void aPictureThatDoesNotDecodeTakesTheWindowWithItsReason() {
        TempDir dir;
        const std::vector<uint8_t> first = uitest::IndexedPict(6, 4);
        const std::vector<uint8_t> third = uitest::IndexedPict(8, 5, 40);
        testsupport::TestResource a;
        a.id = 128;
        a.data = Headerless(first);
        testsupport::TestResource broken;
        broken.id = 129;
        broken.data = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '!', '!', '!'};
        testsupport::TestResource c;
        c.id = 130;
        c.data = Headerless(third);
        WriteFileBytes(dir.File("b.pct"), testsupport::WriteResourceFork({a, broken, c}));

        uitest::OpenedPicture shown(dir.File("b.pct"));
        QVERIFY(shown.opened);
        CVexoApp& app = shown.app;
        CMainFrame* frame = shown.ShowActive();
        CVexoDoc* doc = app.GetDocument();
        QCOMPARE(doc->PictureCount(), 3);
        QVERIFY(Shown(doc) == Alone(first));

        QTest::keyClick(frame, Qt::Key_PageDown);
        QCOMPARE(doc->GetTitle(), QStringLiteral("b.pct \u2014 PICT 129"));
        QVERIFY(doc->m_image.Empty());
        QVERIFY2(app.GetView()->LoadErrorText().contains(QStringLiteral("PICT 129")),
                 qPrintable(app.GetView()->LoadErrorText()));
        QVERIFY2(app.GetView()->LoadErrorText().contains(QStringLiteral("File Invalid")),
                 qPrintable(app.GetView()->LoadErrorText()));

        QTest::keyClick(frame, Qt::Key_PageDown);
        QCOMPARE(doc->GetTitle(), QStringLiteral("b.pct \u2014 PICT 130"));
        QVERIFY(Shown(doc) == Alone(third));
        QVERIFY(app.GetView()->LoadErrorText().isEmpty());
    }

    // Whatever runs while a picture of the file decodes (the window goes on) may let
    // go of the file: the decode keeps what it reads, and its result is not shown.
    void aStepOutlivesTheDocumentLettingGoOfTheFile() {
        TempDir dir;
        testsupport::TestResource a;
        a.id = 128;
        a.data = Headerless(uitest::IndexedPict(6, 4));
        testsupport::TestResource b;
        b.id = 129;
        b.data = Headerless(uitest::PixelMapPict(16, 10, 3));
        WriteFileBytes(dir.File("b.pct"), testsupport::WriteResourceFork({a, b}));

        CVexoDoc doc;
        QVERIFY(doc.OnOpenDocument(Q(dir.File("b.pct"))));
        doc.SetPathName(Q(dir.File("b.pct")));
        QCOMPARE(doc.PictureCount(), 2);
        const QMetaObject::Connection during =
            connect(&doc, &CVexoDoc::LoadStarted, &doc, [&doc] { doc.OnNewDocument(); });
        QVERIFY(!doc.StepPicture(1));
        disconnect(during);
        QCOMPARE(doc.PictureCount(), 0);
        QCOMPARE(doc.PictureIndex(), 0);
        QVERIFY(doc.m_image.Empty());
        QVERIFY(!doc.StepPicture(1));
    }

    void aMacBinaryOfOnePictureIsTitledAsTheFile() {
        TempDir dir;
        testsupport::TestMacFile file;
        file.name = "One";
        file.dataFork = uitest::IndexedPict(7, 3);
        WriteFileBytes(dir.File("One.bin"), testsupport::WriteMacBinary(file, 2));
        uitest::OpenedPicture shown(dir.File("One.bin"));
        QVERIFY(shown.opened);
        QCOMPARE(shown.Doc()->GetTitle(), QStringLiteral("One.bin"));
        QCOMPARE(shown.Doc()->PictureCount(), 1);
        QVERIFY(Shown(shown.Doc()) == Alone(file.dataFork));
    }
};

QTEST_MAIN(MacFileViewTest)
#include "mac_file_view_test.moc"
