// The document and the status panes through the real application: opening each
// kind of picture, refused files, saving the image buffer, and the save dialog.
#include <QFileInfo>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

#include "bmp/bmp_file.h"
#include "platform/profile.h"
#include "tests/support/pict_writer.h"
#include "tests/ui/ui_test_util.h"
#include "ui/control_bars.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/resource.h"
#include "ui/vexo_app.h"
#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using uitest::Q;

class DocumentTest : public QObject {
    Q_OBJECT

private:
    uitest::HermeticProfile m_profile;  // set before any test runs

    static QString Pane(CVexoApp& app, int index) { return app.GetMainWnd()->m_wndStatusBar->GetPaneText(index); }

private slots:
    void init() { m_profile.Reset(); }

    void opensEachKindOfPicture_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("pane1");
        QTest::newRow("8-bit pixel map") << 8 << "Size 33 x 21 Bits 8";
        QTest::newRow("16-bit pixel map") << 16 << "Size 33 x 21 Bits 16";
        QTest::newRow("32-bit pixel map") << 32 << "Size 33 x 21 Bits 32";
        QTest::newRow("JPEG in three bands") << 3 << "Size 33 x 21 JPEG Frame 3";
        QTest::newRow("JPEG in one band") << 1 << "Size 33 x 21 JPEG Frame 1";
    }
    void opensEachKindOfPicture() {
        QFETCH(int, kind);
        QFETCH(QString, pane1);
        const std::vector<uint8_t> bytes = kind == 3   ? uitest::JpegPict(33, 21, {8, 8, 5})
                                           : kind == 1 ? uitest::JpegPict(33, 21, {21})
                                                       : uitest::PixelMapPict(kind, 33, 21);
        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(bytes, "picture.pct");
        QVERIFY(shown.opened);
        CVexoApp& app = shown.app;
        QVERIFY(messages.Texts().isEmpty());
        CVexoDoc* doc = app.GetDocument();
        QCOMPARE(doc->m_nWidth, 33);
        QCOMPARE(doc->m_nHeight, 21);
        QVERIFY(!doc->m_image.Empty());
        QCOMPARE(Pane(app, 1), pane1);
        QCOMPARE(Pane(app, 2), QStringLiteral("picture.pct"));
        QCOMPARE(doc->GetTitle(), QStringLiteral("picture.pct"));
        QCOMPARE(app.GetMainWnd()->windowTitle(), QStringLiteral("picture.pct - VEXO"));
        // The image buffer's depth follows the picture: 8 keeps its palette, the rest are 24-bit.
        QCOMPARE(int(LoadLE16(BmpFileBytes(doc->m_image).data() + 28)), kind == 8 ? 8 : 24);
    }

    void showsAPictureThatOnlyDrawsAsTheConverterDrawsIt() {
        // A frame of 20 x 10 with a black rectangle from (2, 2) to (8, 5).
        testsupport::PictPrefix prefix;
        prefix.frame = testsupport::PictRect{0, 0, 10, 20};
        testsupport::PictWriter w(prefix);
        w.U16(0x0031).U16(2).U16(2).U16(5).U16(8).End();
        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(w.Bytes(), "drawing.pct");
        QVERIFY(shown.opened);
        QVERIFY(messages.Texts().isEmpty());
        CVexoDoc* doc = shown.Doc();
        QCOMPARE(doc->m_nWidth, 20);
        QCOMPARE(doc->m_nHeight, 10);
        QVERIFY(!doc->m_image.Empty());
        // Two colours: an 8-bit bitmap, rows bottom-up, 20 bytes each, its palette's
        // entries blue, green, red, 0. (2, 2) black, (8, 2) and (2, 5) white.
        const std::vector<uint8_t> bmp = BmpFileBytes(doc->m_image);
        QCOMPARE(int(LoadLE16(bmp.data() + 28)), 8);
        const uint8_t* rows = bmp.data() + kBmpHeaderSize8;
        auto at = [&](int x, int y) { return bmp.data() + 54 + 4 * rows[(9 - y) * 20 + x]; };
        QCOMPARE(int(at(2, 2)[0]), 0);
        QCOMPARE(int(at(7, 4)[1]), 0);
        QCOMPARE(int(at(8, 2)[2]), 255);
        QCOMPARE(int(at(2, 5)[0]), 255);
    }

    void opensAOneBitPictureWithItsDepth() {
        // The status pane gives the source's depth, not the image buffer's.
        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(uitest::OneBitPict(), "one bit.pct");
        QVERIFY(shown.opened);
        CVexoApp& app = shown.app;
        QVERIFY(messages.Texts().isEmpty());
        QCOMPARE(Pane(app, 1), QStringLiteral("Size 8 x 8 Bits 1"));
        QVERIFY(!app.GetDocument()->m_image.Empty());
        QCOMPARE(int(LoadLE16(BmpFileBytes(app.GetDocument()->m_image).data() + 28)), 8);
    }

    void opensRealPictures_data() {
        // Sizes, depths and band counts as measured independently (corpus SOURCES.md).
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("pane1");
        QTest::addColumn<QString>("message");
        QTest::newRow("8-bit PackBitsRect") << "tm_VENUS.PCT" << "Size 300 x 150 Bits 8" << "";
        QTest::newRow("16-bit test chart") << "tm_mire16.pict" << "Size 64 x 64 Bits 16" << "";
        QTest::newRow("32-bit, obsolete header") << "tm_FLAG_B24.PCT" << "Size 124 x 124 Bits 32" << "";
        QTest::newRow("QuickTime JPEG, 3 bands") << "tm_J19.pict" << "Size 640 x 480 JPEG Frame 3" << "";
        QTest::newRow("QuickTime JPEG, 1 band") << "tm_qt_mire.pict" << "Size 64 x 64 JPEG Frame 1" << "";
        // Other codecs show their image's depth: an 8-bit palette PNG (its IHDR), raw
        // 24-bit RGB, Apple Video's 16-bit colours.
        QTest::newRow("QuickTime PNG") << "tm_qt_png.pict" << "Size 500 x 662 Bits 8" << "";
        QTest::newRow("QuickTime raw") << "tm_u2.pict" << "Size 160 x 159 Bits 24" << "";
        QTest::newRow("QuickTime Apple Video") << "ms_art_icon2_PICT27684.pict" << "Size 76 x 76 Bits 16" << "";
        QTest::newRow("version-1 picture") << "tm_FC10.PCT" << "Size 2265 x 2593 Bits 1" << "";
    }
    void opensRealPictures() {
        QFETCH(QString, file);
        QFETCH(QString, pane1);
        QFETCH(QString, message);
        const std::string path = testsupport::CorpusFile(file.toStdString());
        if (path.empty()) QSKIP("the corpus file is not here");
        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(path);
        CVexoApp& app = shown.app;
        // A refused picture opens the window with the message in it, reason beside the code.
        QVERIFY(messages.Texts().isEmpty());
        QCOMPARE(app.GetView()->LoadErrorText().section(QLatin1Char('\n'), 1).section(QStringLiteral(": "), 0, 0), message);
        QCOMPARE(Pane(app, 1), pane1);
        QCOMPARE(Pane(app, 2), pane1.isEmpty() ? QString() : file);
        QCOMPARE(app.GetDocument()->GetTitle(), message.isEmpty() ? file : UntitledText());
    }

    void refusedFilesShowTheirCodeAndReasonInTheWindow_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QByteArray other(600, '\x5A');  // another kind of file given a .pct name: no 0C 00 at 526
        QTest::newRow("not a version-2 picture") << other << "File Invalid 12";
        QTest::newRow("shorter than a picture header") << QByteArray(100, '\0') << "File Invalid 11";
    }
    void refusedFilesShowTheirCodeAndReasonInTheWindow() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        TempDir dir;
        const std::string good = dir.File("good.pct");
        const std::string bad = dir.File("a refused file.pct");
        WriteFileBytes(good, uitest::PixelMapPict(8, 10, 10));
        WriteFileBytes(bad, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        MessageBoxRecorder messages;
        CVexoApp app;
        app.InitInstance(QString());

        // Opened into an empty window: the message in place of the picture, with the
        // file's name and the reason beside the code; nothing in the title or the list.
        QVERIFY(app.OpenDocumentFile(Q(bad)) == nullptr);
        QVERIFY(messages.Texts().isEmpty());
        const QString error = app.GetView()->LoadErrorText();
        QVERIFY2(error.startsWith(QStringLiteral("a refused file.pct\n") + message + QStringLiteral(": ")), qPrintable(error));
        QVERIFY(error.size() > QStringLiteral("a refused file.pct\n").size() + message.size() + 4);
        CVexoDoc* doc = app.GetDocument();
        QVERIFY(doc->m_image.Empty());
        QVERIFY(doc->m_fileData.Data() == nullptr);
        QCOMPARE(doc->m_nWidth, 0);
        QCOMPARE(doc->m_nHeight, 0);
        QCOMPARE(app.GetMainWnd()->windowTitle(), QStringLiteral("VEXO"));
        QCOMPARE(Pane(app, 1), QString());
        QCOMPARE(Pane(app, 2), QString());
        QVERIFY(app.GetView()->GetDisplayImage().isNull());
        QVERIFY(app.GetRecentFiles().isEmpty());

        // With a picture on show it stays, and a line over it names what failed.
        QVERIFY(app.OpenDocumentFile(Q(good)) != nullptr);
        QVERIFY(app.GetView()->LoadErrorText().isEmpty());
        QVERIFY(app.OpenDocumentFile(Q(bad)) == nullptr);
        QCOMPARE(app.GetView()->NoticeText(), error);
        QCOMPARE(doc->GetTitle(), QStringLiteral("good.pct"));
        QCOMPARE(Pane(app, 1), QStringLiteral("Size 10 x 10 Bits 8"));
        QCOMPARE(app.GetRecentFiles(), QStringList{Q(good)});
        QVERIFY(messages.Texts().isEmpty());
    }

    // The viewer takes the pixel limit from the profile, as the converter does: a
    // picture one pixel over it is refused as larger than the limit, one at it opens.
    void thePixelLimitOfTheProfileApplies() {
        TempDir dir;
        const std::string picture = dir.File("ten.pct");
        WriteFileBytes(picture, uitest::PixelMapPict(8, 10, 10));  // 100 pixels
        QVERIFY(CProfile().WriteProfileString("Option", "maxpixels", "99"));
        MessageBoxRecorder messages;
        CVexoApp app;
        app.InitInstance(QString());
        QVERIFY(app.OpenDocumentFile(Q(picture)) == nullptr);
        QCOMPARE(app.GetView()->LoadErrorText(), QStringLiteral("ten.pct\nlarger than Option/maxpixels (10 \u00D7 10 pixels)"));
        QVERIFY(app.GetDocument()->m_image.Empty());

        QVERIFY(CProfile().WriteProfileString("Option", "maxpixels", "100"));
        QVERIFY(app.OpenDocumentFile(Q(picture)) != nullptr);
        QVERIFY(messages.Texts().isEmpty());
        QVERIFY(!app.GetDocument()->m_image.Empty());
        QCOMPARE(Pane(app, 1), QStringLiteral("Size 10 x 10 Bits 8"));
    }

    void aFileThatCannotBeOpenedKeepsThePictureOnShow() {
        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(uitest::PixelMapPict(32, 12, 7), "good.pct");
        CVexoApp& app = shown.app;
        QVERIFY(app.OpenDocumentFile(Q(shown.dir.File("missing.pct"))) == nullptr);
        QVERIFY(messages.Texts().isEmpty());
        QCOMPARE(app.GetView()->NoticeText(), QStringLiteral("missing.pct\nthe file or folder does not exist"));
        QCOMPARE(app.GetDocument()->GetTitle(), QStringLiteral("good.pct"));
        QCOMPARE(Pane(app, 1), QStringLiteral("Size 12 x 7 Bits 32"));
        QVERIFY(!app.GetView()->GetDisplayImage().isNull());
    }

    void aFolderIsNotOpenedAsAPicture() {
        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(uitest::PixelMapPict(8, 12, 7), "good.pct");
        CVexoApp& app = shown.app;
        QVERIFY(app.OpenDocumentFile(Q(shown.dir.path())) == nullptr);
        QVERIFY(messages.Texts().isEmpty());
        QVERIFY2(app.GetView()->NoticeText().startsWith(QFileInfo(Q(shown.dir.path())).fileName() + QStringLiteral("\n")),
                 qPrintable(app.GetView()->NoticeText()));
        QCOMPARE(app.GetDocument()->GetTitle(), QStringLiteral("good.pct"));
        QCOMPARE(Pane(app, 1), QStringLiteral("Size 12 x 7 Bits 8"));
        QCOMPARE(app.GetRecentFiles(), QStringList{Q(shown.path)});
    }

    void saveWritesTheImageBufferByteForByte_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("8-bit") << 8;
        QTest::newRow("16-bit") << 16;
        QTest::newRow("JPEG bands") << 2;
    }
    void saveWritesTheImageBufferByteForByte() {
        QFETCH(int, kind);
        uitest::OpenedPicture shown(kind == 2 ? uitest::JpegPict(21, 19, {16, 3}) : uitest::PixelMapPict(kind, 21, 19), "in.pct");
        CVexoApp& app = shown.app;
        CVexoDoc* doc = app.GetDocument();
        const std::vector<uint8_t> buffer = BmpFileBytes(doc->m_image);
        // 8 bits: the palette layout, 1078 + stride x height; otherwise 24 bits.
        const int32_t expected = kind == 8 ? 1078 + 24 * 19 : 54 + 64 * 19;
        QCOMPARE(BmpFileSize(doc->m_image), expected);

        const std::string saved = shown.dir.File("out.bmp");
        uitest::FileDialogAnswer answer(Q(saved));
        app.GetMainWnd()->GetCommand(ID_FILE_SAVE)->trigger();
        QCOMPARE(ReadFileBytes(saved), buffer);
        // Save As writes the same, over the existing file, and changes nothing else.
        WriteFileBytes(saved, std::vector<uint8_t>(5000, 1));
        app.GetMainWnd()->GetCommand(ID_FILE_SAVE_AS)->trigger();
        QCOMPARE(ReadFileBytes(saved), buffer);
        QCOMPARE(doc->GetTitle(), QStringLiteral("in.pct"));
        QCOMPARE(doc->GetPathName(), Q(shown.path));
        QCOMPARE(answer.Requests().size(), size_t{2});
        // No temporary is left beside the output.
        QCOMPARE(QDir(Q(shown.dir.path())).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void theSaveDialogGetsTheDocumentsValues() {
        uitest::OpenedPicture shown(uitest::PixelMapPict(8, 4, 4), "in.pct");
        uitest::FileDialogAnswer cancel;  // the user cancels: nothing is written
        shown.Doc()->OnFileSaveAs();
        QCOMPARE(answer(cancel).size(), size_t{1});
        const auto& request = cancel.Requests()[0];
        QVERIFY(!request.open);
        QCOMPARE(request.defExt, QStringLiteral("bmp"));
        QCOMPARE(request.fileName, Q(shown.dir.File("in.bmp")));  // the picture's name, in its folder
        QCOMPARE(request.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
        QCOMPARE(request.filter, QStringLiteral("BMP picture (*.bmp)|*.bmp|PNG picture (*.png)|*.png"));
        QCOMPARE(QDir(Q(shown.dir.path())).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("in.pct")});
    }

    void saveAsSuggestsThePicturesNameWithBmp_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suggested");
        QTest::newRow(".pct") << "photo.pct" << "photo.bmp";
        QTest::newRow(".PICT") << "Photo.PICT" << "Photo.bmp";
        QTest::newRow(".pic") << "scan.old.pic" << "scan.old.bmp";
        QTest::newRow("another extension") << "photo.dat" << "photo.dat.bmp";
        QTest::newRow("none") << "photo" << "photo.bmp";
    }
    void saveAsSuggestsThePicturesNameWithBmp() {
        QFETCH(QString, name);
        QFETCH(QString, suggested);
        uitest::OpenedPicture shown(uitest::PixelMapPict(8, 4, 4), name.toStdString());
        uitest::FileDialogAnswer cancel;
        shown.Doc()->OnFileSaveAs();
        QCOMPARE(cancel.Requests().size(), size_t{1});
        QCOMPARE(cancel.Requests()[0].fileName, Q(shown.dir.File(suggested.toStdString())));
    }

    // A name ending in .png is written as PNG: read back by Qt's own PNG decoder it
    // shows the pixels that Qt's BMP decoder reads from the BMP the picture saves as.
    void saveAsPngWritesThePictureAsPng_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("8-bit") << 8;
        QTest::newRow("32-bit") << 32;
        QTest::newRow("JPEG bands") << 2;
    }
    void saveAsPngWritesThePictureAsPng() {
        QFETCH(int, kind);
        uitest::OpenedPicture shown(kind == 2 ? uitest::JpegPict(21, 19, {16, 3}) : uitest::PixelMapPict(kind, 21, 19), "in.pct");
        uitest::FileDialogAnswer answer(Q(shown.dir.File("out.bmp")));
        shown.Doc()->OnFileSaveAs();
        answer.SetAnswer(Q(shown.dir.File("out.PNG")));
        shown.Doc()->OnFileSaveAs();
        const std::vector<uint8_t> png = ReadFileBytes(shown.dir.File("out.PNG"));
        QVERIFY(png.size() > 8);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(png.data()), 8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        const QImage fromPng = QImage(Q(shown.dir.File("out.PNG")), "PNG").convertToFormat(QImage::Format_RGB32);
        const QImage fromBmp = QImage(Q(shown.dir.File("out.bmp")), "BMP").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(fromPng.size(), QSize(21, 19));
        QCOMPARE(fromPng, fromBmp);
    }

    void saveWithoutAPictureShowsNoDialog() {
        TempDir dir;
        const std::string bad = dir.File("bad.pct");
        WriteFileBytes(bad, std::vector<uint8_t>(600, 0));
        MessageBoxRecorder messages;
        uitest::FileDialogAnswer answer(Q(dir.File("out.bmp")));
        CVexoApp app;
        app.InitInstance(QString());  // New: no picture
        app.GetMainWnd()->GetCommand(ID_FILE_SAVE)->trigger();
        app.GetMainWnd()->GetCommand(ID_FILE_SAVE_AS)->trigger();
        app.OpenDocumentFile(Q(bad));  // a refused file: no picture either
        app.GetDocument()->OnFileSave();
        app.GetDocument()->OnFileSaveAs();
        QVERIFY(answer.Requests().empty());
        QVERIFY(!testsupport::FileExists(dir.File("out.bmp")));
    }

    void aFailedSaveLeavesTheExistingFileAndSaysWhy() {
        // A disk too small for the image: the write fails part-way.
        TempDir dir;
        const std::string mountPoint = dir.File("small");
        QVERIFY(::mkdir(mountPoint.c_str(), 0777) == 0);
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0)
            QSKIP("cannot mount a small tmpfs here (needs root in a mount namespace)");
        struct Unmount {
            std::string path;
            ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
        } unmount{mountPoint};

        const std::string path = dir.File("in.pct");
        WriteFileBytes(path, uitest::PixelMapPict(32, 200, 200));  // a 120 KB image
        const std::string existing = mountPoint + "/old.bmp";
        WriteFileBytes(existing, {1, 2, 3});

        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(path);
        uitest::FileDialogAnswer answer(Q(existing));
        shown.Doc()->OnFileSaveAs();
        QCOMPARE(messages.Texts().size(), 1);
        QVERIFY(messages.Texts()[0].contains(QStringLiteral("old.bmp")));
        QVERIFY(messages.Texts()[0].contains(QStringLiteral("not enough space")));
        QCOMPARE(ReadFileBytes(existing), (std::vector<uint8_t>{1, 2, 3}));
        QCOMPARE(QDir(Q(mountPoint)).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.bmp")});
    }

    void saveIntoAMissingFolderSaysWhy() {
        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(uitest::PixelMapPict(8, 4, 4), "in.pct");
        uitest::FileDialogAnswer answer(Q(shown.dir.File("no such folder/out.bmp")));
        shown.Doc()->OnFileSaveAs();
        QCOMPARE(messages.Texts().size(), 1);
        QVERIFY(messages.Texts()[0].contains(QStringLiteral("could not be found")));
    }

    void newFreesThePicture() {
        uitest::OpenedPicture shown(uitest::PixelMapPict(8, 4, 4), "in.pct");
        CVexoApp& app = shown.app;
        app.GetMainWnd()->GetCommand(ID_FILE_NEW)->trigger();
        QVERIFY(app.GetDocument()->m_image.Empty());
        QCOMPARE(app.GetDocument()->GetTitle(), UntitledText());
        QCOMPARE(app.GetMainWnd()->windowTitle(), UntitledText() + QStringLiteral(" - VEXO"));
        QCOMPARE(Pane(app, 1), QString());
        QCOMPARE(Pane(app, 2), QString());
    }

private:
    static const std::vector<uitest::FileDialogAnswer::Request>& answer(const uitest::FileDialogAnswer& a) {
        return a.Requests();
    }
};

QTEST_MAIN(DocumentTest)
#include "document_test.moc"
