// Scrolling a 10000 x 10000 picture: the displayable image is built once per load,
// and every scroll step repaints only what it uncovers. Prints the load's build
// time and the time per scroll step for both BMP layouts, at actual size and
// zoomed in, zoomed out and fitted (as ratios to actual size), and the time of a
// zoom step; the first paint at each zoom (which may build the half-size copies a
// reduction draws from) apart; then the picture's drawing alone at each zoom, without
// the window's scrolling and flushing, which on a busy machine vary more than the
// drawing costs. Asserts nothing.
//
//   QT_QPA_PLATFORM=offscreen build/bin/viewer_scroll_bench [SIZE]
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bmp/bmp_file.h"
#include "ui/bmp_display.h"
#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"
#include "ui/zoomed_picture.h"

namespace {

using View = CVexoView;

struct Timings {
    double notchMs = 0;  // one wheel notch: moves, paints the strip
    double jumpMs = 0;   // jumps: every step paints the whole window
};

Timings Measure(CVexoView& view) {
    constexpr int kSteps = 200;
    QScrollBar* v = view.verticalScrollBar();
    QScrollBar* h = view.horizontalScrollBar();
    Timings t;
    QElapsedTimer timer;
    timer.start();
    // Down notch by notch, and back up at the end: every step moves the picture.
    v->setValue(0);
    QApplication::processEvents();
    int direction = 1;
    int moved = 0;
    for (int i = 0; i < kSteps; ++i) {
        const int notch = 3 * v->singleStep();
        if (v->value() + direction * notch > v->maximum() || v->value() + direction * notch < 0) direction = -direction;
        const int before = v->value();
        v->setValue(v->value() + direction * notch);
        if (v->value() != before) ++moved;
        QApplication::processEvents();
    }
    if (moved < kSteps) std::printf("  (%d of %d wheel steps moved: the picture is not much taller than the window)\n",
                                    moved, kSteps);
    t.notchMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kSteps;
    timer.restart();
    for (int i = 0; i < kSteps; ++i) {
        h->setValue((i * 997) % (h->maximum() + 1));
        v->setValue((i * 1543) % (v->maximum() + 1));
        view.viewport()->repaint();
        QApplication::processEvents();
    }
    t.jumpMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kSteps;
    return t;
}

// The picture's drawing alone, without the window's scrolling and flushing around
// it: a wheel step's strip and a whole window drawn into a window-sized image at
// every zoom, the median of five rounds, as ratios to actual size.
void MeasureDrawing(const QImage& display, const QSize& window) {
    CZoomedPicture picture;
    picture.SetImage(display);
    QImage target(window, QImage::Format_ARGB32_Premultiplied);
    struct Setting {
        const char* name;
        qreal zoom;
    } const settings[] = {{"actual size", 1}, {"400 %", 4}, {"150 %", 1.5}, {"67 %", 2.0 / 3}, {"25 %", 0.25},
                          {"fit", std::min<qreal>(1, qreal(window.height()) / display.height())}};
    auto draw = [&](qreal zoom, int height, int reps) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < reps; ++i) {
            QPainter dc(&target);
            const int y = (i * 37) % std::max(1, window.height());
            dc.translate(0, -y);
            picture.Draw(dc, QRectF(0, y, window.width(), height), zoom, zoom);
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e6 / reps;
    };
    auto median = [&](qreal zoom, int height, int reps) {
        std::vector<double> rounds;
        for (int r = 0; r < 5; ++r) rounds.push_back(draw(zoom, height, reps));
        std::sort(rounds.begin(), rounds.end());
        return rounds[2];
    };
    for (const Setting& setting : settings) draw(setting.zoom, window.height(), 1);  // builds the copies
    const double baseStrip = median(1, 60, 200), baseFull = median(1, window.height(), 40);
    std::printf("  drawing alone (median of 5):\n");
    for (const Setting& setting : settings) {
        const double strip = median(setting.zoom, 60, 200), full = median(setting.zoom, window.height(), 40);
        std::printf("  %-11s %.3f ms per strip (x%.2f), %.3f ms per window (x%.2f)\n", setting.name, strip,
                    strip / baseStrip, full, full / baseFull);
    }
}

void Run(int bits, int size) {
    CVexoDoc doc;
    CImage& image = doc.m_image;
    if (!image.Reset(bits == 8 ? PixelFormat::kIndexed8 : PixelFormat::kBgr24, size, size)) return;
    for (int i = 0; i < 256; ++i) {
        const int k = 54 + 4 * i;  // the pattern the palette had as part of a bitmap file
        image.Palette()[i] = PaletteEntry{static_cast<uint8_t>((k + 2) * 31), static_cast<uint8_t>((k + 1) * 31),
                                          static_cast<uint8_t>(k * 31)};
    }
    image.SetPaletteSize(256);
    uint8_t* pixels = image.Pixels();
    for (int64_t i = 0; i < image.PixelBytes(); ++i) pixels[i] = static_cast<uint8_t>((i + BmpHeaderSize(image)) * 31);
    doc.m_nWidth = size;
    doc.m_nHeight = size;
    doc.m_nBits = bits == 8 ? 8 : 32;

    CVexoView view(&doc);
    view.resize(1280, 960);
    view.show();
    for (int i = 0; i < 20 && !view.windowHandle()->isExposed(); ++i) QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    view.OnInitialUpdate();  // builds the displayable image
    const double buildMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    // Actual size is the yardstick; every zoomed view is given as a ratio to it.
    struct Setting {
        const char* name;
        qreal zoom;  // 0: fit to the window
    } const settings[] = {{"actual size", 1}, {"400 %", 4}, {"150 %", 1.5}, {"25 %", 0.25}, {"fit", 0}};
    double baseNotch = 0, baseJump = 0;
    std::printf("%2d-bit %d x %d: image built in %.1f ms (%dx%d window)\n", bits, size, size, buildMs,
                view.viewport()->width(), view.viewport()->height());
    for (const Setting& setting : settings) {
        const QPointF centre(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
        if (setting.zoom > 0) {
            view.SetZoom(setting.zoom, centre);
        } else {
            view.ZoomToFit();
        }
        // The first paint at a zoom may build the half-size copies a reduction
        // draws from, once per picture: timed on its own, outside the steps.
        QElapsedTimer first;
        first.start();
        view.viewport()->repaint();
        QApplication::processEvents();
        const double firstMs = static_cast<double>(first.nsecsElapsed()) / 1e6;
        const Timings t = Measure(view);
        if (setting.zoom == 1) {
            baseNotch = t.notchMs;
            baseJump = t.jumpMs;
        }
        std::printf("  %-11s %.2f ms per wheel step (x%.2f), %.2f ms per full repaint (x%.2f), first paint %.1f ms\n",
                    setting.name, t.notchMs, baseNotch > 0 ? t.notchMs / baseNotch : 0, t.jumpMs,
                    baseJump > 0 ? t.jumpMs / baseJump : 0, firstMs);
    }
    // Zooming itself: one step in and one out around the pointer, each repainted.
    view.ZoomActualSize();
    QApplication::processEvents();
    constexpr int kZoomSteps = 40;
    QElapsedTimer timer2;
    timer2.start();
    for (int i = 0; i < kZoomSteps; ++i) {
        const QPointF at(view.viewport()->width() * 0.3, view.viewport()->height() * 0.6);
        view.SetZoom(View::NextZoomStep(view.GetZoom(), i % 2 == 0 ? 1 : -1), at);
        view.viewport()->repaint();
        QApplication::processEvents();
    }
    const double zoomMs = static_cast<double>(timer2.nsecsElapsed()) / 1e6 / kZoomSteps;
    std::printf("  zoom step   %.2f ms (x%.2f of a full repaint at actual size)\n", zoomMs,
                baseJump > 0 ? zoomMs / baseJump : 0);
    MeasureDrawing(view.GetDisplayImage(), view.viewport()->size());
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int size = argc > 1 ? std::atoi(argv[1]) : 10000;
    Run(8, size);
    Run(24, size);
    return 0;
}
