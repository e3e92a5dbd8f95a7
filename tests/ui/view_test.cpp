// The scroll view: the displayable image built from the BMP buffer, pixels on
// screen, the scroll range, the status panes' texts, and dropped files.
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <QtTest>

#include "bmp/bmp_file.h"
#include "tests/ui/ui_test_util.h"
#include "ui/bmp_display.h"
#include "ui/control_bars.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/vexo_app.h"
#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;
using uitest::Q;

namespace {

// A BMP image buffer as the decoder builds it, with pixel (x, y) from the top.
std::vector<uint8_t> BmpBuffer(int bits, int width, int height) {
    BmpLayout layout;
    if (!BmpImageLayout(bits, width, height, layout) || layout.length < kBmpHeaderSize24) return {};
    std::vector<uint8_t> bmp(static_cast<size_t>(layout.length), 0xEE);  // padding shows if read
    WriteBmpHeaders(bmp.data(), width, height, layout.bmpBits, layout.headerSize, layout.stride);
    if (bits == 8) {
        for (int i = 0; i < 256; ++i) {
            uint8_t r, g, b;
            uitest::PaletteRgb(i, r, g, b);
            uint8_t* entry = bmp.data() + 54 + 4 * i;
            entry[0] = b, entry[1] = g, entry[2] = r, entry[3] = 0;
        }
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bmp.data() + layout.headerSize + static_cast<size_t>(height - 1 - y) * layout.stride;
        for (int x = 0; x < width; ++x) {
            if (bits == 8) {
                row[x] = uitest::PatternIndex(x, y);
            } else {
                uitest::PatternRgb(x, y, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            }
        }
    }
    return bmp;
}

QMimeData* Urls(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    urls << QUrl(QStringLiteral("https://example.org/not-a-file.pct"));  // not local: left out
    data->setUrls(urls);
    return data;
}

}  // namespace

class ViewTest : public QObject {
    Q_OBJECT

private:
    uitest::HermeticProfile m_profile;  // set before any test runs

private slots:
    void init() { m_profile.Reset(); }

    void displayImageHasEveryPixelTopDown_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("width");
        QTest::newRow("8-bit, rows padded") << 8 << 13;
        QTest::newRow("8-bit, no padding") << 8 << 16;
        QTest::newRow("24-bit, rows padded") << 24 << 7;
        QTest::newRow("24-bit, no padding") << 24 << 4;
    }
    void displayImageHasEveryPixelTopDown() {
        QFETCH(int, bits);
        QFETCH(int, width);
        const int height = 9;
        const std::vector<uint8_t> bmp = BmpBuffer(bits, width, height);
        CImage decoded;
        QVERIFY(ReadBmp(bmp.data(), bmp.size(), nullptr, decoded));
        const QImage image = DisplayImageOf(decoded);
        QCOMPARE(image.size(), QSize(width, height));
        // No more memory than the buffer: the layout's own depth.
        QCOMPARE(image.depth(), bits);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) QCOMPARE(image.pixel(x, y), uitest::PatternColour(bits, x, y));
    }

    void damagedBuffersGiveNoImage_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<int>("cut");  // bytes taken off the end
        QTest::newRow("one byte short") << 0 << 0u << 1;
        QTest::newRow("header only") << 0 << 0u << 4 * 10 + 8;
        QTest::newRow("height beyond the buffer") << 22 << 0x7FFFFFFFu << 0;
        QTest::newRow("width beyond the buffer") << 18 << 0x40000000u << 0;
        QTest::newRow("top-down rows") << 22 << quint32(-10) << 0;
        QTest::newRow("zero width") << 18 << 0u << 0;
        QTest::newRow("pixels past the end") << 10 << 60u << 0;
        QTest::newRow("pixels inside the palette") << 10 << 54u << 0;
        QTest::newRow("4 bits") << 28 << 4u << 0;
        QTest::newRow("compressed") << 30 << 1u << 0;
    }
    void damagedBuffersGiveNoImage() {
        QFETCH(int, offset);
        QFETCH(quint32, value);
        QFETCH(int, cut);
        std::vector<uint8_t> bmp = BmpBuffer(8, 10, 4);
        if (offset == 28) {
            StoreLE16(bmp.data() + offset, value);
        } else if (offset != 0) {
            StoreLE32(bmp.data() + offset, value);
        }
        bmp.resize(bmp.size() - static_cast<size_t>(cut));
        // Such a buffer never becomes an image; the display of no image is none.
        CImage decoded;
        QVERIFY(!ReadBmp(bmp.data(), bmp.size(), nullptr, decoded));
        QVERIFY(DisplayImageOf(decoded).isNull());
        QVERIFY(!ReadBmp(nullptr, 0, nullptr, decoded));
        QVERIFY(!ReadBmp(bmp.data(), 20, nullptr, decoded));
        QVERIFY(DisplayImageOf(decoded).isNull());
    }

    void aPictureThatCannotBeShownIsReported() {
        // The document holds a picture whose screen copy cannot be made (its size, but
        // no image to copy).
        CVexoDoc doc;
        doc.m_nWidth = 10;
        doc.m_nHeight = 10;
        doc.m_nBits = 8;
        MessageBoxRecorder messages;
        CVexoView view(&doc);
        view.OnInitialUpdate();
        // Said in the window, in place of the picture.
        QVERIFY(messages.Texts().isEmpty());
        QVERIFY(view.LoadErrorText().contains(QStringLiteral("10 x 10")));
        QVERIFY(view.GetDisplayImage().isNull());
        view.resize(50, 50);
        const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.pixel(0, 0), QApplication::palette().color(QPalette::Window).rgb());
    }

    void thePictureIsDrawnCentredExactly_data() {
        QTest::addColumn<int>("bits");
        QTest::newRow("8-bit") << 8;
        QTest::newRow("32-bit") << 32;
    }
    void thePictureIsDrawnCentredExactly() {
        QFETCH(int, bits);
        uitest::OpenedPicture shown(uitest::PixelMapPict(bits, 37, 23));
        CVexoApp& app = shown.app;
        CVexoView* view = app.GetView();
        view->resize(120, 90);
        const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(shot.width() >= 37 && shot.height() >= 23);
        // Smaller than the window: in its middle, on whole pixels.
        const QPoint o((shot.width() - 37) / 2, (shot.height() - 23) / 2);
        QCOMPARE(view->PictureOrigin(), QPointF(o));
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) QCOMPARE(shot.pixel(o.x() + x, o.y() + y) | 0xFF000000u, uitest::PatternColour(bits == 8 ? 8 : 24, x, y));
        // The rest of the window is the background colour.
        const QRgb background = QApplication::palette().color(QPalette::Window).rgb();
        QCOMPARE(shot.pixel(o.x() + 37, o.y()), background);
        QCOMPARE(shot.pixel(o.x(), o.y() + 23), background);
        QCOMPARE(shot.pixel(o.x() - 1, o.y()), background);
        QCOMPARE(shot.pixel(0, 0), background);
        QCOMPARE(shot.pixel(shot.width() - 1, shot.height() - 1), background);
    }

    void scrollRangeEqualsThePictureAndScrolledPixelsFollow() {
        uitest::OpenedPicture shown(uitest::PixelMapPict(32, 300, 220), "big.pct");
        CVexoApp& app = shown.app;
        CVexoView* view = app.GetView();
        view->resize(130, 110);
        QCOMPARE(view->GetTotalSize(), QSize(300, 220));
        QScrollBar* h = view->horizontalScrollBar();
        QScrollBar* v = view->verticalScrollBar();
        QCOMPARE(h->maximum() + h->pageStep(), 300);
        QCOMPARE(v->maximum() + v->pageStep(), 220);
        QCOMPARE(h->pageStep(), view->viewport()->width());

        h->setValue(h->maximum());
        v->setValue(40);
        const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint origin = view->GetScrollPosition();
        QCOMPARE(origin, QPoint(300 - view->viewport()->width(), 40));
        for (const QPoint& at : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() - 1), QPoint(17, 5)})
            QCOMPARE(shot.pixel(at) | 0xFF000000u, uitest::PatternColour(24, origin.x() + at.x(), origin.y() + at.y()));

        // A smaller picture next: the range follows it and the view starts at the origin.
        const std::string small = shown.dir.File("small.pct");
        WriteFileBytes(small, uitest::PixelMapPict(8, 50, 30));
        app.OpenDocumentFile(Q(small));
        QCOMPARE(view->GetTotalSize(), QSize(50, 30));
        QCOMPARE(view->GetScrollPosition(), QPoint(0, 0));
        QCOMPARE(h->maximum(), 0);
        QCOMPARE(v->maximum(), 0);

        // New: the initial size of 100 x 100.
        app.OnFileNew();
        QCOMPARE(view->GetTotalSize(), QSize(100, 100));
        QVERIFY(view->GetDisplayImage().isNull());
    }

    void titlePaneShowsTheFirst32Characters() {
        const QString name = QStringLiteral("a picture with a very long name, longer than the pane.pct");
        uitest::OpenedPicture shown(uitest::PixelMapPict(8, 3, 3), name.toStdString());
        CVexoApp& app = shown.app;
        QCOMPARE(app.GetMainWnd()->m_wndStatusBar->GetPaneText(2), name.left(32));
        QCOMPARE(app.GetDocument()->GetTitle(), name);

        // Characters, not UTF-16 units: a character outside the basic plane is kept whole.
        const QString wide = QString(31, QLatin1Char('x')) + QString::fromUcs4(U"\U0001F5BC") + QStringLiteral("y.pct");
        const std::string widePath = shown.dir.File(wide.toStdString());
        WriteFileBytes(widePath, uitest::PixelMapPict(8, 3, 3));
        app.OpenDocumentFile(Q(widePath));
        QCOMPARE(app.GetMainWnd()->m_wndStatusBar->GetPaneText(2), wide.left(33));
    }

    void droppingTwoFilesOpensBothAndShowsTheSecond() {
        TempDir dir;
        const std::string first = dir.File("first.pct");
        const std::string second = dir.File("second.pct");
        WriteFileBytes(first, uitest::PixelMapPict(8, 11, 6));
        WriteFileBytes(second, uitest::PixelMapPict(16, 9, 8));
        CVexoApp app;
        app.InitInstance(QString());
        CMainFrame* frame = app.GetMainWnd();
        QStringList opened;
        QObject::connect(app.GetDocument(), &CVexoDoc::TitleChanged, [&](const QString& t) { opened << t; });

        std::unique_ptr<QMimeData> data(Urls({Q(first), Q(second)}));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(app.GetDocument()->GetTitle(), QStringLiteral("second.pct"));
        QCOMPARE(opened, (QStringList{"first.pct", "second.pct"}));
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(1), QStringLiteral("Size 9 x 8 Bits 16"));
        QCOMPARE(app.GetRecentFiles(), (QStringList{Q(second), Q(first)}));

        // A drag without local files is refused.
        QMimeData web;
        web.setUrls({QUrl(QStringLiteral("https://example.org/x.pct"))});
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
        refused.setAccepted(false);
        QApplication::sendEvent(frame, &refused);
        QVERIFY(!refused.isAccepted());
    }
};

QTEST_MAIN(ViewTest)
#include "view_test.moc"
