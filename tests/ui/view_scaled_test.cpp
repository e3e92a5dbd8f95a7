// The view on a screen the desktop scales by 2: still one screen pixel per picture
// pixel, and the scroll bars, which count window units, cover the whole picture.
#include <QScrollBar>
#include <QtTest>

#include "tests/ui/ui_test_util.h"
#include "ui/vexo_app.h"
#include "ui/vexo_view.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;
using uitest::Q;

namespace {

QRgb Expected32(int x, int y) {
    uint8_t r, g, b;
    uitest::PatternRgb(x, y, r, g, b);
    return qRgb(r, g, b);
}

}  // namespace

class ViewScaledTest : public QObject {
    Q_OBJECT

private:
    uitest::HermeticProfile m_profile;  // set before any test runs

private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    void everyPicturePixelIsOneScreenPixel() {
        TempDir dir;
        const std::string path = dir.File("p.pct");
        WriteFileBytes(path, uitest::PixelMapPict(32, 300, 220));
        CVexoApp app;
        app.InitInstance(Q(path));
        CVexoView* view = app.GetView();
        view->resize(100, 80);
        QCOMPARE(view->viewport()->devicePixelRatioF(), 2.0);
        QCOMPARE(view->GetTotalSize(), QSize(300, 220));
        QScrollBar* h = view->horizontalScrollBar();
        QScrollBar* v = view->verticalScrollBar();
        QCOMPARE((h->maximum() + h->pageStep()) * 2, 300);
        QCOMPARE((v->maximum() + v->pageStep()) * 2, 220);

        QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.width(), view->viewport()->width() * 2);
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3) QCOMPARE(shot.pixel(x, y) | 0xFF000000u, Expected32(x, y));

        // Scrolled to the far corner: the last picture pixel is the last screen pixel.
        h->setValue(h->maximum());
        v->setValue(v->maximum());
        shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int left = 300 - shot.width();
        const int top = 220 - shot.height();
        for (const QPoint& at : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() - 1), QPoint(7, 11)})
            QCOMPARE(shot.pixel(at) | 0xFF000000u, Expected32(left + at.x(), top + at.y()));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    ViewScaledTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "view_scaled_test.moc"
