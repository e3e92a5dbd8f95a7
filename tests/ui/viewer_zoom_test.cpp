// Viewing beyond actual size: zoom steps and fit (the scale and the scroll ranges),
// exact enlarged pixels, reduced pictures averaged, Ctrl+wheel around the pointer,
// the next and previous picture of the folder, full screen, Copy Picture, and the
// window's first size.
#include <QClipboard>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/ui/ui_test_util.h"
#include "ui/control_bars.h"
#include "ui/folder_pictures.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/natural_order.h"
#include "ui/resource.h"
#include "ui/vexo_app.h"
#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"
#include "ui/zoomed_picture.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;
using uitest::Q;
using uitest::ShowActive;

namespace {

QImage Shot(CVexoView* view) { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

void Trigger(CVexoApp& app, int id) {
    QAction* action = app.GetMainWnd()->GetCommand(id);
    QVERIFY(action != nullptr);
    QVERIFY(action->isEnabled());
    action->trigger();
}

QString PaneText(CVexoApp& app, int pane) { return app.GetMainWnd()->m_wndStatusBar->GetPaneText(pane); }

}  // namespace

class ViewerZoomTest : public QObject {
    Q_OBJECT

private:
    uitest::HermeticProfile m_profile;  // set before any test runs

private slots:
    void init() { m_profile.Reset(); }

    void zoomStepsChangeTheScaleAndTheScrollRanges() {
        uitest::OpenedPicture shown(uitest::PixelMapPict(32, 300, 200));
        CVexoApp& app = shown.app;
        CVexoView* view = app.GetView();
        view->resize(100, 80);
        QCOMPARE(view->GetZoom(), 1.0);  // actual size to begin with
        QCOMPARE(PaneText(app, 3), QStringLiteral("Zoom 100%"));

        // Steps up and down meet the same values and come back to actual size.
        const double up[] = {1.5, 2, 3, 4, 6, 8};
        for (double expected : up) {
            Trigger(app, ID_VIEW_ZOOM_IN);
            QCOMPARE(view->GetZoom(), expected);
            // The scroll range covers the picture at that scale, in window units.
            QCOMPARE(view->horizontalScrollBar()->maximum() + view->horizontalScrollBar()->pageStep(),
                     qCeil(300 * expected));
            QCOMPARE(view->verticalScrollBar()->maximum() + view->verticalScrollBar()->pageStep(),
                     qCeil(200 * expected));
        }
        QCOMPARE(PaneText(app, 3), QStringLiteral("Zoom 800%"));
        for (int i = 0; i < 6; ++i) Trigger(app, ID_VIEW_ZOOM_OUT);
        QCOMPARE(view->GetZoom(), 1.0);
        Trigger(app, ID_VIEW_ZOOM_OUT);
        QCOMPARE(view->GetZoom(), 2.0 / 3);
        QCOMPARE(PaneText(app, 3), QStringLiteral("Zoom 67%"));
        Trigger(app, ID_VIEW_ZOOM_OUT);
        QCOMPARE(view->GetZoom(), 0.5);
        QCOMPARE(view->horizontalScrollBar()->maximum(), 150 - view->viewport()->width());

        // The ends of the scale hold.
        for (int i = 0; i < 40; ++i) Trigger(app, ID_VIEW_ZOOM_OUT);
        QCOMPARE(view->GetZoom(), 1.0 / 32);
        for (int i = 0; i < 40; ++i) Trigger(app, ID_VIEW_ZOOM_IN);
        QCOMPARE(view->GetZoom(), 32.0);

        Trigger(app, ID_VIEW_ZOOM_ACTUAL);
        QCOMPARE(view->GetZoom(), 1.0);
        QCOMPARE(view->horizontalScrollBar()->maximum(), 300 - view->viewport()->width());
    }

    void fitShowsTheWholePictureAndFollowsTheWindow() {
        uitest::OpenedPicture shown(uitest::PixelMapPict(32, 400, 200), "big.pct");
        CVexoApp& app = shown.app;
        CVexoView* view = app.GetView();
        view->resize(200, 150);
        Trigger(app, ID_VIEW_ZOOM_FIT);
        QVERIFY(view->IsFitting());
        QCOMPARE(view->GetZoom(), 0.5);  // 400 across into 200
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        QCOMPARE(PaneText(app, 3), QStringLiteral("Zoom 50% (Fit)"));

        view->resize(100, 150);  // narrower: fit follows
        QCOMPARE(view->GetZoom(), 0.25);
        view->resize(1000, 1000);  // never enlarged beyond actual size
        QCOMPARE(view->GetZoom(), 1.0);
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);

        // Another zoom ends fitting; a picture opened while fitting is fitted too.
        view->resize(200, 150);
        Trigger(app, ID_VIEW_ZOOM_IN);
        QVERIFY(!view->IsFitting());
        Trigger(app, ID_VIEW_ZOOM_FIT);
        const std::string second = shown.dir.File("tall.pct");
        WriteFileBytes(second, uitest::PixelMapPict(8, 60, 600));
        app.OpenDocumentFile(Q(second));
        QVERIFY(view->IsFitting());
        view->resize(200, 150);  // the frame laid the view out again while the picture loaded
        QCOMPARE(view->GetZoom(), 0.25);  // 600 down into 150
        QTRY_COMPARE(view->verticalScrollBar()->maximum(), 0);
    }

    void enlargedPixelsAreExactSquares_data() {
        QTest::addColumn<int>("bits");
        QTest::newRow("8-bit") << 8;
        QTest::newRow("32-bit") << 32;
    }
    void enlargedPixelsAreExactSquares() {
        QFETCH(int, bits);
        uitest::OpenedPicture shown(uitest::PixelMapPict(bits, 9, 7), "icon.pct");
        CVexoApp& app = shown.app;
        CVexoView* view = app.GetView();
        view->resize(60, 40);  // smaller than the enlarged picture: scrolled parts too
        for (int i = 0; i < 4; ++i) Trigger(app, ID_VIEW_ZOOM_IN);
        QCOMPARE(view->GetZoom(), 4.0);
        auto expected = [bits](int x, int y) { return bits == 8 ? uitest::PatternColour(8, x, y) : uitest::PatternColour(32, x, y); };
        for (const QPoint& scroll : {QPoint(0, 0), QPoint(5, 3), QPoint(36 - 60 + 36, 28 - 40 + 12)}) {
            view->horizontalScrollBar()->setValue(scroll.x());
            view->verticalScrollBar()->setValue(scroll.y());
            // The picture's corner in the window: scrolled, or centred where it is smaller.
            const QPoint at = -view->PictureOrigin().toPoint();
            const QImage shot = Shot(view);
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    if (at.x() + x < 0 || at.y() + y < 0) continue;
                    const int px = (at.x() + x) / 4, py = (at.y() + y) / 4;
                    if (px >= 9 || py >= 7) continue;
                    QCOMPARE(shot.pixel(x, y) | 0xFF000000u, expected(px, py));
                }
        }
    }

    void reducedPicturesAreAveraged() {
        // Two by two blocks of one colour each, at 1/2 and 1/4: every screen pixel is
        // the average of the picture pixels it covers.
        QImage picture(8, 8, QImage::Format_BGR888);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) picture.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(200, 100, 0) : qRgb(0, 20, 40));
        const QImage half = HalveImage(picture);
        QCOMPARE(half.size(), QSize(4, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) QCOMPARE(half.pixel(x, y), qRgb(100, 60, 20));
        // Odd sizes: the last column averages the one column it has.
        QImage odd(3, 1, QImage::Format_RGB32);
        odd.setPixel(0, 0, qRgb(10, 10, 10));
        odd.setPixel(1, 0, qRgb(30, 30, 30));
        odd.setPixel(2, 0, qRgb(90, 0, 255));
        const QImage oddHalf = HalveImage(odd);
        QCOMPARE(oddHalf.size(), QSize(2, 1));
        QCOMPARE(oddHalf.pixel(0, 0), qRgb(20, 20, 20));
        QCOMPARE(oddHalf.pixel(1, 0), qRgb(90, 0, 255));

        // In the view, a 1/4 view of a checkerboard is one flat colour, not the
        // alternating pixels point sampling would pick.
        uitest::OpenedPicture shown(uitest::PixelMapPict(32, 64, 64));
        CVexoApp& app = shown.app;
        CVexoView* view = app.GetView();
        view->resize(50, 50);
        view->SetZoom(0.25, QPointF());
        const QImage shot = Shot(view);
        // Picture pixels 4x..4x+3 by 4y..4y+3 averaged, channel by channel, within
        // the rounding of two halving steps.
        for (int y = 2; y < 14; y += 5)
            for (int x = 2; x < 14; x += 5) {
                int r = 0, g = 0, b = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) {
                        const QRgb c = uitest::PatternColour(32, 4 * x + dx, 4 * y + dy);
                        r += qRed(c), g += qGreen(c), b += qBlue(c);
                    }
                const QRgb got = shot.pixel(view->PictureOrigin().toPoint() + QPoint(x, y));
                QVERIFY2(qAbs(qRed(got) - r / 16) <= 2 && qAbs(qGreen(got) - g / 16) <= 2 && qAbs(qBlue(got) - b / 16) <= 2,
                         qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
            }
    }

    // The picture drawn straight through a painter onto a window-sized image, the
    // way the view paints, scrolled to `scroll` (device pixels).
    static QImage Painted(CZoomedPicture& picture, qreal zoom, const QPoint& scroll, const QSize& size) {
        QImage out(size, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter dc(&out);
        dc.translate(-scroll);
        picture.Draw(dc, QRectF(QRect(scroll, size)), zoom, zoom);
        dc.end();
        return out.convertToFormat(QImage::Format_RGB32);
    }

    void everyDepthShowsItsColoursAtEveryZoom_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("zoom");
        for (const auto format : {QImage::Format_Indexed8, QImage::Format_BGR888, QImage::Format_RGB888}) {
            for (const double zoom : {2.0 / 3, 0.5, 0.25, 1.0, 1.5, 3.0}) {
                QTest::addRow("format %d at %.3f", int(format), zoom) << int(format) << zoom;
            }
        }
    }
    void everyDepthShowsItsColoursAtEveryZoom() {
        // Blocks of 8 x 8 pixels, each one colour: well inside a block every zoom,
        // nearest, averaged or blended, shows exactly that colour, whichever the
        // layout the colour is read from and wherever the window is scrolled.
        QFETCH(int, format);
        QFETCH(double, zoom);
        constexpr int kBlocks = 12, kBlock = 8;
        auto blockColour = [](int bx, int by) { return qRgb(bx * 20 + 5, 250 - by * 19, (bx * 7 + by * 13) * 3 % 256); };
        QImage image(kBlocks * kBlock, kBlocks * kBlock, static_cast<QImage::Format>(format));
        QList<QRgb> palette;
        for (int by = 0; by < kBlocks; ++by)
            for (int bx = 0; bx < kBlocks; ++bx) palette.append(blockColour(bx, by));
        if (image.format() == QImage::Format_Indexed8) image.setColorTable(palette);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int block = (y / kBlock) * kBlocks + x / kBlock;
                if (image.format() == QImage::Format_Indexed8) {
                    image.setPixel(x, y, static_cast<uint>(block));
                } else {
                    image.setPixel(x, y, palette[block]);
                }
            }
        CZoomedPicture picture;
        picture.SetImage(image);
        const QSize window(37, 29);
        int checked = 0;
        for (const QPoint& scroll : {QPoint(0, 0), QPoint(13, 7), QPoint(31, 22)}) {
            const QImage shot = Painted(picture, zoom, scroll, window);
            for (int y = 0; y < window.height(); ++y)
                for (int x = 0; x < window.width(); ++x) {
                    // The picture point under the device pixel's centre, at least two
                    // picture pixels inside its block.
                    const double px = (scroll.x() + x + 0.5) / zoom, py = (scroll.y() + y + 0.5) / zoom;
                    if (px >= image.width() || py >= image.height()) continue;
                    const double fx = std::fmod(px, kBlock), fy = std::fmod(py, kBlock);
                    if (fx < 2 || fx > kBlock - 2 || fy < 2 || fy > kBlock - 2) continue;
                    const QRgb want = blockColour(static_cast<int>(px) / kBlock, static_cast<int>(py) / kBlock);
                    const QRgb got = shot.pixel(x, y);
                    QVERIFY2(qAbs(qRed(got) - qRed(want)) <= 1 && qAbs(qGreen(got) - qGreen(want)) <= 1 &&
                                 qAbs(qBlue(got) - qBlue(want)) <= 1,
                             qPrintable(QStringLiteral("scroll (%1,%2) pixel (%3,%4): %5 for %6")
                                            .arg(scroll.x()).arg(scroll.y()).arg(x).arg(y)
                                            .arg(got, 8, 16).arg(want, 8, 16)));
                    ++checked;
                }
        }
        QVERIFY(checked > 100);
    }

    void enlargingByAFractionRepeatsEveryPixelOnceOrTwice() {
        // At 150 % two picture pixels take three screen pixels: along a row and a
        // column every picture pixel shows, in order, on one or two screen pixels,
        // none skipped and none drawn three times.
        QImage image(40, 30, QImage::Format_BGR888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, uitest::PatternColour(32, x, y));
        CZoomedPicture picture;
        picture.SetImage(image);
        const QPoint scroll(7, 5);
        const QImage shot = Painted(picture, 1.5, scroll, QSize(45, 39));
        auto runs = [](const std::vector<QRgb>& line, const std::vector<QRgb>& pixels) {
            // The line as runs of one colour: their colours are consecutive picture
            // pixels and each is one or two long (the first and last may be cut).
            size_t start = 0;
            std::vector<QRgb> colours;
            for (size_t i = 1; i <= line.size(); ++i) {
                if (i < line.size() && line[i] == line[start]) continue;
                const size_t length = i - start;
                if (start > 0 && i < line.size() && length != 1 && length != 2) return false;
                colours.push_back(line[start]);
                start = i;
            }
            auto first = std::find(pixels.begin(), pixels.end(), colours.front());
            return first != pixels.end() && static_cast<size_t>(pixels.end() - first) >= colours.size() &&
                   std::equal(colours.begin(), colours.end(), first);
        };
        for (int y = 0; y < shot.height(); y += 4) {
            const int py = static_cast<int>((scroll.y() + y + 0.5) / 1.5);
            std::vector<QRgb> line, pixels;
            for (int x = 0; x < shot.width(); ++x) line.push_back(shot.pixel(x, y) | 0xFF000000u);
            for (int x = 0; x < image.width(); ++x) pixels.push_back(uitest::PatternColour(32, x, py));
            QVERIFY2(runs(line, pixels), qPrintable(QStringLiteral("row %1").arg(y)));
        }
        for (int x = 0; x < shot.width(); x += 4) {
            const int px = static_cast<int>((scroll.x() + x + 0.5) / 1.5);
            std::vector<QRgb> line, pixels;
            for (int y = 0; y < shot.height(); ++y) line.push_back(shot.pixel(x, y) | 0xFF000000u);
            for (int y = 0; y < image.height(); ++y) pixels.push_back(uitest::PatternColour(32, px, y));
            QVERIFY2(runs(line, pixels), qPrintable(QStringLiteral("column %1").arg(x)));
        }
    }

    void ctrlWheelZoomsAroundThePointer() {
        uitest::OpenedPicture shown(uitest::PixelMapPict(32, 400, 300));
        CVexoApp& app = shown.app;
        CVexoView* view = app.GetView();
        view->resize(200, 150);
        view->horizontalScrollBar()->setValue(40);
        view->verticalScrollBar()->setValue(30);
        const QPointF pointer(50, 20);  // over picture pixel (90, 50)
        QWheelEvent notch(pointer, view->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &notch);
        QCOMPARE(view->GetZoom(), 1.5);
        // Picture pixel (90, 50) is still under the pointer: 135 - 50, 75 - 20.
        QCOMPARE(view->GetScrollPosition(), QPoint(85, 55));
        const QImage shot = Shot(view);
        QCOMPARE(shot.pixel(50, 20) | 0xFF000000u, uitest::PatternColour(32, 90, 50));

        // Without Ctrl the wheel scrolls.
        QWheelEvent scroll(pointer, view->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &scroll);
        QCOMPARE(view->GetZoom(), 1.5);
        QVERIFY(view->GetScrollPosition().y() > 55);
    }

    void namesSortNaturally() {
        QStringList names{"m10.pct", "M2.pct", "m1.pct", "m02.pct", "a.pct", "m1b.pct", "B.pct"};
        std::sort(names.begin(), names.end(), NaturalLess);
        QCOMPARE(names, (QStringList{"a.pct", "B.pct", "m1.pct", "m1b.pct", "M2.pct", "m02.pct", "m10.pct"}));
        QCOMPARE(NaturalCompare("x", "x"), 0);
        QVERIFY(NaturalCompare("A", "a") != 0);  // one fixed order even so
    }

    void nextAndPreviousFollowTheFolderInNaturalOrder() {
        TempDir dir;
        for (const char* name : {"m1.pct", "m10.pct", "m2.PCT", "notes.txt", "m3.pict", "m4.pic"})
            WriteFileBytes(dir.File(name), uitest::PixelMapPict(8, 4 + static_cast<int>(std::strlen(name)), 3));
        QVERIFY(QDir().mkdir(Q(dir.File("m5.pct"))));  // a folder with a PICT name is no picture
        uitest::OpenedPicture shown(dir.File("m1.pct"));
        CVexoApp& app = shown.app;
        QCOMPARE(PaneText(app, 4), QStringLiteral("1 / 5"));
        QStringList seen{app.GetDocument()->GetTitle()};
        for (int i = 0; i < 5; ++i) {
            Trigger(app, ID_FILE_NEXT_PICTURE);
            seen << app.GetDocument()->GetTitle();
        }
        // Stops at the last picture.
        QCOMPARE(seen, (QStringList{"m1.pct", "m2.PCT", "m3.pict", "m4.pic", "m10.pct", "m10.pct"}));
        QCOMPARE(PaneText(app, 4), QStringLiteral("5 / 5"));
        // The title stays as it always is.
        QCOMPARE(app.GetMainWnd()->windowTitle(), QStringLiteral("m10.pct - VEXO"));
        Trigger(app, ID_FILE_PREVIOUS_PICTURE);
        QCOMPARE(app.GetDocument()->GetTitle(), QStringLiteral("m4.pic"));
        QCOMPARE(PaneText(app, 4), QStringLiteral("4 / 5"));

        // The mouse's Back and Forward buttons do the same.
        CVexoView* view = app.GetView();
        QTest::mouseClick(view->viewport(), Qt::BackButton, Qt::NoModifier, QPoint(2, 2));
        QCOMPARE(app.GetDocument()->GetTitle(), QStringLiteral("m3.pict"));
        QTest::mouseClick(view->viewport(), Qt::ForwardButton, Qt::NoModifier, QPoint(2, 2));
        QCOMPARE(app.GetDocument()->GetTitle(), QStringLiteral("m4.pic"));

        // A picture removed meanwhile: the neighbours of where it was.
        QVERIFY(QFile::remove(Q(dir.File("m4.pic"))));
        Trigger(app, ID_FILE_NEXT_PICTURE);
        QCOMPARE(app.GetDocument()->GetTitle(), QStringLiteral("m10.pct"));
        QCOMPARE(StepInFolder(Q(dir.File("m4.pic")), -1), Q(dir.File("m3.pict")));
        QCOMPARE(StepInFolder(Q(dir.File("m1.pct")), -1), QString());
    }

    void browsingWithoutAFileDoesNothing() {
        CVexoApp app;
        app.InitInstance(QString());
        Trigger(app, ID_FILE_NEXT_PICTURE);
        QCOMPARE(app.GetDocument()->GetTitle(), UntitledText());
        QCOMPARE(PaneText(app, 4), QString());
    }

    void fullScreenShowsThePictureAloneOnDark() {
        uitest::OpenedPicture shown(uitest::PixelMapPict(32, 40, 30));
        CVexoApp& app = shown.app;
        CMainFrame* frame = app.GetMainWnd();
        CVexoView* view = app.GetView();
        const QRgb window = QApplication::palette().color(QPalette::Window).rgb();
        QCOMPARE(Shot(view).pixel(view->viewport()->width() - 1, view->viewport()->height() - 1), window);

        Trigger(app, ID_VIEW_FULL_SCREEN);
        QVERIFY(frame->IsFullScreen());
        QTRY_VERIFY(frame->windowState() & Qt::WindowFullScreen);
        QVERIFY(frame->menuBar()->isHidden());
        QVERIFY(frame->m_wndToolBar->isHidden());
        QVERIFY(frame->m_wndStatusBar->isHidden());
        const QImage shot = Shot(view);
        const QRgb corner = shot.pixel(0, 0);
        QVERIFY(qGray(corner) < 48);  // dark around the picture
        // The picture in the middle, pixel for pixel.
        const QPointF origin = view->PictureOrigin();
        QCOMPARE(origin, QPointF((view->viewport()->width() - 40) / 2, (view->viewport()->height() - 30) / 2));
        for (const QPoint& p : {QPoint(0, 0), QPoint(39, 29), QPoint(17, 3)})
            QCOMPARE(shot.pixel(origin.toPoint() + p) | 0xFF000000u, uitest::PatternColour(32, p.x(), p.y()));

        // Escape leaves it, with the bars back.
        ShowActive(frame);
        QTest::keyClick(frame, Qt::Key_Escape);
        QVERIFY(!frame->IsFullScreen());
        QTRY_VERIFY(!(frame->windowState() & Qt::WindowFullScreen));
        QVERIFY(!frame->menuBar()->isHidden());
        QVERIFY(!frame->m_wndToolBar->isHidden());
        QVERIFY(!frame->m_wndStatusBar->isHidden());
        QTRY_COMPARE(view->PictureOrigin(), QPointF((view->viewport()->width() - 40) / 2, (view->viewport()->height() - 30) / 2));
        QCOMPARE(Shot(view).pixel(view->viewport()->width() - 1, view->viewport()->height() - 1), window);
        // F11 toggles.
        QTest::keyClick(frame, Qt::Key_F11);
        QVERIFY(frame->IsFullScreen());
        QTest::keyClick(frame, Qt::Key_F11);
        QVERIFY(!frame->IsFullScreen());
    }

    void copyPicturePutsThePictureOnTheClipboard_data() {
        QTest::addColumn<int>("bits");
        QTest::newRow("8-bit") << 8;
        QTest::newRow("32-bit") << 32;
    }
    void copyPicturePutsThePictureOnTheClipboard() {
        QFETCH(int, bits);
        uitest::OpenedPicture shown(uitest::PixelMapPict(bits, 13, 9));
        CVexoApp& app = shown.app;
        QGuiApplication::clipboard()->clear();
        ShowActive(app.GetMainWnd());
        QTest::keyClick(app.GetMainWnd(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(), QSize(13, 9));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x)
                QCOMPARE(copied.pixel(x, y) | 0xFF000000u, bits == 8 ? uitest::PatternColour(8, x, y) : uitest::PatternColour(32, x, y));
    }

    void ctrlQQuitsAsCtrlXDoes() {
        CVexoApp app;
        app.InitInstance(QString());
        ShowActive(app.GetMainWnd());
        QTest::keyClick(app.GetMainWnd(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!app.GetMainWnd()->isVisible());
    }

    void theWindowOpensAtTheSizeOfThePicture() {
        TempDir dir;
        const std::string small = dir.File("small.pct");
        WriteFileBytes(small, uitest::PixelMapPict(8, 640, 400));
        {
            uitest::OpenedPicture shown(small);
            CVexoApp& app = shown.app;
            ShowActive(app.GetMainWnd());
            QTest::qWait(20);  // laid out as shown
            CVexoView* view = app.GetView();
            QCOMPARE(view->viewport()->size(), QSize(640, 400));  // no scroll bars, no room left over
            QCOMPARE(view->horizontalScrollBar()->maximum(), 0);  // all of it shows
            QCOMPARE(view->verticalScrollBar()->maximum(), 0);
            QVERIFY(app.GetMainWnd()->width() < 800);  // and no more room than it needs
        }
        {
            CVexoApp app;
            app.InitInstance(QString());
            QCOMPARE(app.GetMainWnd()->size(), QSize(800, 600).boundedTo(QGuiApplication::primaryScreen()->availableSize() * 0.9));
        }
        {
            // A tiny picture: the window is still wide enough for every status pane's text.
            const std::string tiny = dir.File("a picture with a rather long file name, version 2.pct");
            WriteFileBytes(tiny, uitest::PixelMapPict(16, 12, 10));
            uitest::OpenedPicture shown(tiny);
            CMainFrame* frame = shown.ShowActive();
            QTest::qWait(20);
            for (QLabel* pane : frame->m_wndStatusBar->findChildren<QLabel*>()) {
                if (pane->text().isEmpty() || !pane->isVisible()) continue;
                const int room = pane->contentsRect().width();
                QVERIFY2(pane->fontMetrics().horizontalAdvance(pane->text()) <= room,
                         qPrintable(QStringLiteral("%1 in %2").arg(pane->text()).arg(room)));
            }
        }
        const std::string huge = dir.File("huge.pct");
        WriteFileBytes(huge, uitest::PixelMapPict(8, 4000, 3000));
        uitest::OpenedPicture shown(huge);
        CVexoApp& app = shown.app;
        const QSize screen = QGuiApplication::primaryScreen()->availableSize();
        QVERIFY(app.GetMainWnd()->width() <= screen.width());
        QVERIFY(app.GetMainWnd()->height() <= screen.height());
    }
};

QTEST_MAIN(ViewerZoomTest)

#include "viewer_zoom_test.moc"
