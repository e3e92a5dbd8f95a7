// The view on a screen the desktop scales by 2: still one screen pixel per picture
// pixel, and the scroll bars, which count window units, cover the whole picture.
#include <QScrollBar>
#include <QtTest>

#include "tests/ui/ui_test_util.h"
#include "ui/vexo_app.h"
#include "ui/vexo_view.h"


class ViewScaledTest : public QObject {
    Q_OBJECT

private:
    uitest::HermeticProfile m_profile;  // set before any test runs

private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    // Actual size on a screen scaled by 2: one picture pixel per window unit, that is
    // a square of 2 x 2 screen pixels, the picture as large as on an unscaled screen.
    void everyPicturePixelIsOneWindowUnitOfWholeScreenPixels() {
        uitest::OpenedPicture shown(uitest::PixelMapPict(32, 300, 220));
        CVexoApp& app = shown.app;
        CVexoView* view = app.GetView();
        view->resize(100, 80);
        QCOMPARE(view->viewport()->devicePixelRatioF(), 2.0);
        QCOMPARE(view->GetTotalSize(), QSize(300, 220));
        QScrollBar* h = view->horizontalScrollBar();
        QScrollBar* v = view->verticalScrollBar();
        QCOMPARE(h->maximum() + h->pageStep(), 300);
        QCOMPARE(v->maximum() + v->pageStep(), 220);
        QCOMPARE(view->StatusZoomText(), QStringLiteral("Zoom 100%"));

        QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.width(), view->viewport()->width() * 2);
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3) QCOMPARE(shot.pixel(x, y) | 0xFF000000u, uitest::PatternColour(32, x / 2, y / 2));

        // Scrolled to the far corner: the last picture pixel is the last 2 x 2 screen pixels.
        h->setValue(h->maximum());
        v->setValue(v->maximum());
        shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int left = 300 - shot.width() / 2;
        const int top = 220 - shot.height() / 2;
        for (const QPoint& at : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() - 1), QPoint(7, 11)})
            QCOMPARE(shot.pixel(at) | 0xFF000000u, uitest::PatternColour(32, left + at.x() / 2, top + at.y() / 2));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    ViewScaledTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "view_scaled_test.moc"
