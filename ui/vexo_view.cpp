#include "ui/vexo_view.h"

#include "ui/auto_conversion_dlg.h"
#include "ui/bmp_display.h"
#include "ui/control_bars.h"
#include "ui/message_box.h"
#include "ui/resource.h"
#include "ui/vexo_doc.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLineStep = 20;  // pixels per arrow click; pages are the window's size

// Zoom steps in screen pixels per picture pixel: whole factors and their
// inverses, with the halves between the first few, so that steps up and down
// meet the same values and actual size is always one of them.
constexpr double kZoomSteps[] = {1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3,
                                 1.0 / 2,  2.0 / 3,  1,        1.5,       2,       3,       4,       6,
                                 8,        12,       16,       24,        32};
constexpr double kMinZoom = kZoomSteps[0];
constexpr double kMaxZoom = kZoomSteps[std::size(kZoomSteps) - 1];

// The first `count` characters, never splitting a character that takes two UTF-16 units.
QString FirstCharacters(const QString& text, int count) {
    int units = 0;
    for (int taken = 0; taken < count && units < text.size(); ++taken) {
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    }
    return text.left(units);
}

CStatusBar* FindStatusBar(QWidget* mainWindow) {
    if (mainWindow == nullptr) return nullptr;
    for (CStatusBar* bar : mainWindow->findChildren<CStatusBar*>()) {
        if (bar->property("controlId").toInt() == AFX_IDW_STATUS_BAR) return bar;
    }
    return nullptr;
}

}  // namespace

CVexoView::CVexoView(CVexoDoc* document, QWidget* parent) : QAbstractScrollArea(parent), m_pDocument(document) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
    UpdateBackground();
    connect(m_pDocument, &CVexoDoc::PictureFreed, this, &CVexoView::ReleaseDisplayImage);
    connect(m_pDocument, &CVexoDoc::ViewsNeedUpdate, this, &CVexoView::OnUpdate);
    connect(m_pDocument, &CVexoDoc::TitleChanged, this, &CVexoView::UpdateStatusPanes);
    connect(m_pDocument, &CVexoDoc::LoadStarted, this, [this](const QString& name) {
        m_strLoading = name.isEmpty() ? tr("picture") : name;
        viewport()->setCursor(Qt::BusyCursor);
        viewport()->update();
    });
    connect(m_pDocument, &CVexoDoc::LoadEnded, this, [this] {
        m_strLoading.clear();
        viewport()->unsetCursor();
        viewport()->update();
    });
    UpdateScrollBars();
}

qreal CVexoView::ActualSizeZoom() const {
    return std::max<qreal>(1, std::round(viewport()->devicePixelRatioF()));
}

void CVexoView::ShowLoadError(const QString& text) {
    m_strLoadError = text;
    m_strNotice.clear();
    viewport()->update();
}

void CVexoView::ShowNotice(const QString& text) {
    m_strNotice = text;
    viewport()->update();
}

void CVexoView::OnInitialUpdate() {
    m_strLoadError.clear();
    m_strNotice.clear();
    // Every picture starts at actual size, unless the user asked to see pictures whole.
    if (!m_bFit) m_zoom = ActualSizeZoom();
    SetScrollSizes(QSize(100, 100));
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    OnUpdate();
}

void CVexoView::OnUpdate() {
    const CVexoDoc* doc = m_pDocument;
    if (doc->m_nWidth > 0 && doc->m_nHeight > 0) {
        if (m_picture.IsNull()) {
            QImage prepared = m_pDocument->TakePreparedDisplay();
            m_picture.SetImage(prepared.isNull() ? DisplayImageOf(doc->m_image)
                                                 : std::move(prepared));
            if (m_picture.IsNull()) {
                // The copy for the screen did not fit in memory: say so rather than
                // show an empty window as if the picture were blank.
                ShowLoadError(tr("There is not enough memory to show this picture (%1 x %2).")
                                  .arg(doc->m_nWidth)
                                  .arg(doc->m_nHeight));
            }
        }
        SetScrollSizes(QSize(doc->m_nWidth, doc->m_nHeight));
        if (m_bFit) ApplyZoom(FitZoom(), QPointF());
    } else {
        ReleaseDisplayImage();
    }
    UpdateStatusPanes();
    viewport()->update();
}

void CVexoView::ReleaseDisplayImage() { m_picture.Clear(); }

qreal CVexoView::UnitsPerPixel() const { return m_zoom / viewport()->devicePixelRatioF(); }

void CVexoView::OnDraw(QPainter& dc, const QRect& clip) {
    const CVexoDoc* doc = m_pDocument;
    if (doc->m_nWidth <= 0 || doc->m_nHeight <= 0 || m_picture.IsNull()) return;
    // `clip` is in the window's units. Only the part that shows is drawn, so
    // scrolling or zooming a huge picture costs one window's worth; at actual size
    // source and target differ by exactly the device scale, so every picture pixel
    // lands on one screen pixel.
    m_picture.Draw(dc, QRectF(clip), UnitsPerPixel(), m_zoom);
}

void CVexoView::paintEvent(QPaintEvent* event) {
    const qreal scale = viewport()->devicePixelRatioF();
    if (scale != m_scrollScale) {
        // Moved to a screen of another scale: the ranges follow, outside this paint.
        QMetaObject::invokeMethod(this, &CVexoView::UpdateScrollBars, Qt::QueuedConnection);
    }
    QPainter dc(viewport());
    const QPointF origin = PictureOrigin();
    dc.translate(origin);
    OnDraw(dc, event->rect().translated(-origin.toPoint()));
    dc.resetTransform();
    // Texts over the picture or in its place: the load under way, a file that could
    // not be opened, a file passed over.
    const QRect area = viewport()->rect();
    const QColor ink = m_bFullScreenLook ? QColor(0xE0, 0xE0, 0xE0) : palette().color(QPalette::WindowText);
    if (!m_strLoadError.isEmpty() && m_picture.IsNull()) {
        QFont heading = font();
        heading.setBold(true);
        dc.setFont(heading);
        dc.setPen(ink);
        const QString text = tr("Cannot open this picture") + QLatin1Char('\n') + m_strLoadError;
        dc.drawText(area.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    auto banner = [&](const QString& text, int top) {
        const QFontMetrics metrics(font());
        const QRect box(area.left(), top, area.width(), metrics.height() * (1 + int(text.count(QLatin1Char('\n')))) + 8);
        dc.fillRect(box, QColor(0, 0, 0, 170));
        dc.setPen(Qt::white);
        dc.setFont(font());
        dc.drawText(box.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter, text);
        return box.bottom() + 1;
    };
    int top = area.top();
    if (!m_strLoading.isEmpty()) top = banner(tr("Loading %1...").arg(m_strLoading), top);
    if (!m_strNotice.isEmpty()) banner(tr("Passed over: %1").arg(QString(m_strNotice).replace(QLatin1Char('\n'), QLatin1String(": "))), top);
}

QPointF CVexoView::PictureOrigin() const {
    QPointF origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // Centred where it is smaller than the window, on whole window units.
    const QSize total = TotalSizeInWindowUnits();
    const QSize area = viewport()->size();
    if (total.width() < area.width()) origin.setX((area.width() - total.width()) / 2);
    if (total.height() < area.height()) origin.setY((area.height() - total.height()) / 2);
    return origin;
}

QString CVexoView::StatusSizeText() const {
    const CVexoDoc* doc = m_pDocument;
    if (doc->m_nWidth <= 0 || doc->m_nHeight <= 0) return QString();
    if (doc->m_nBands == 0) return tr("Size %1 x %2 Bits %3").arg(doc->m_nWidth).arg(doc->m_nHeight).arg(doc->m_nBits);
    return tr("Size %1 x %2 JPEG Frame %3").arg(doc->m_nWidth).arg(doc->m_nHeight).arg(doc->m_nBands);
}

QString CVexoView::StatusTitleText() const {
    const CVexoDoc* doc = m_pDocument;
    if (doc->m_nWidth <= 0 || doc->m_nHeight <= 0) return QString();
    return FirstCharacters(doc->GetTitle(), 32);
}

QString CVexoView::StatusZoomText() const {
    const CVexoDoc* doc = m_pDocument;
    if (doc->m_nWidth <= 0 || doc->m_nHeight <= 0) return QString();
    // What one picture pixel takes in the window's units: on a screen scaled by 2,
    // actual size is 50 %.
    const double percent = 100.0 * UnitsPerPixel();
    const double rounded = percent < 10 ? std::round(percent * 10) / 10 : std::round(percent);
    return m_bFit ? tr("Zoom %1% (Fit)").arg(rounded, 0, 'g', 6) : tr("Zoom %1%").arg(rounded, 0, 'g', 6);
}

void CVexoView::UpdateStatusPanes() {
    CStatusBar* bar = FindStatusBar(window());
    if (bar == nullptr) return;
    bar->SetPaneText(1, StatusSizeText());
    bar->SetPaneText(2, StatusTitleText());
    bar->SetPaneText(3, StatusZoomText());
}

void CVexoView::OnConv() {
    // No parent: the dialog stands on its own and, run modally, blocks every window
    // of the program until it closes. The view and its document stay as they are.
    CAutoConversionDlg dialog(nullptr);
    // The runs share the threads the pictures are decoded on.
    dialog.SetThreads(m_pDocument != nullptr ? m_pDocument->Threads() : nullptr);
    dialog.exec();
}

void CVexoView::SetScrollSizes(const QSize& total) {
    if (total == m_totalSize) return;
    m_totalSize = total;
    UpdateScrollBars();
}

QPoint CVexoView::GetScrollPosition() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QSize CVexoView::TotalSizeInWindowUnits() const {
    // The picture in the window's units: its pixels times the zoom over the
    // screen's scale, rounded up so that nothing is cut off.
    const qreal units = UnitsPerPixel();
    return QSize(static_cast<int>(std::ceil(m_totalSize.width() * units - 1e-6)),
                 static_cast<int>(std::ceil(m_totalSize.height() * units - 1e-6)));
}

void CVexoView::UpdateScrollBars() {
    m_scrollScale = viewport()->devicePixelRatioF();
    const QSize total = TotalSizeInWindowUnits();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // The room with no scroll bar shown, less each bar the picture needs: measured on
    // the viewport as it is, a bar shown for an earlier, smaller window would keep
    // itself needed for ever.
    // (Bars drawn over the picture, as some styles do, take no room.)
    const int barWidth = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, v) != 0
                             ? 0
                             : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, v);
    // maximumViewportSize leaves out the bars that are switched on for good, which
    // here are only the ones this function switched on last time.
    QSize room = maximumViewportSize();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) room.rwidth() += barWidth;
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) room.rheight() += barWidth;
    bool needH = total.width() > room.width();
    bool needV = total.height() > room.height();
    if (needH && !needV) needV = total.height() > room.height() - barWidth;
    if (needV && !needH) needH = total.width() > room.width() - barWidth;
    const QSize area(std::max(1, room.width() - (needV ? barWidth : 0)),
                     std::max(1, room.height() - (needH ? barWidth : 0)));
    // The bars follow at once, so the viewport is `area` from here on.
    const Qt::ScrollBarPolicy hPolicy = needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy vPolicy = needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (horizontalScrollBarPolicy() != hPolicy) setHorizontalScrollBarPolicy(hPolicy);
    if (verticalScrollBarPolicy() != vPolicy) setVerticalScrollBarPolicy(vPolicy);
    h->setPageStep(std::max(1, area.width()));
    v->setPageStep(std::max(1, area.height()));
    h->setSingleStep(kLineStep);
    v->setSingleStep(kLineStep);
    h->setRange(0, std::max(0, total.width() - area.width()));
    v->setRange(0, std::max(0, total.height() - area.height()));
}

qreal CVexoView::NextZoomStep(qreal zoom, int direction) {
    if (direction > 0) {
        for (double step : kZoomSteps)
            if (step > zoom * (1 + 1e-6)) return step;
        return kMaxZoom;
    }
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < zoom * (1 - 1e-6)) return *it;
    return kMinZoom;
}

void CVexoView::ApplyZoom(qreal zoom, const QPointF& anchor) {
    zoom = std::clamp<qreal>(zoom, kMinZoom, kMaxZoom);
    // The picture point under the anchor, in picture pixels, stays under it.
    const QPointF before = (anchor - PictureOrigin()) / UnitsPerPixel();
    // The whole window is repainted below, so the scroll bars' moves need not
    // shift what is painted now.
    const bool wasRepaintingAll = m_bRepaintingAll;
    m_bRepaintingAll = true;
    m_zoom = zoom;
    UpdateScrollBars();
    const QPointF centring = PictureOrigin() + QPointF(GetScrollPosition());
    const QPointF scrolled = before * UnitsPerPixel() + centring - anchor;
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(scrolled.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(scrolled.y())));
    m_bRepaintingAll = wasRepaintingAll;
    UpdateStatusPanes();
    viewport()->update();
}

void CVexoView::SetZoom(qreal zoom, const QPointF& anchor) {
    m_bFit = false;
    ApplyZoom(zoom, anchor);
}

void CVexoView::ZoomIn() { SetZoom(NextZoomStep(m_zoom, +1), QRectF(viewport()->rect()).center()); }

void CVexoView::ZoomOut() { SetZoom(NextZoomStep(m_zoom, -1), QRectF(viewport()->rect()).center()); }

void CVexoView::ZoomActualSize() { SetZoom(ActualSizeZoom(), QRectF(viewport()->rect()).center()); }

qreal CVexoView::FitZoom() const {
    if (m_totalSize.isEmpty()) return 1;
    // The room the picture would have without scroll bars, in device pixels.
    const QSize room = maximumViewportSize();
    const qreal scale = viewport()->devicePixelRatioF();
    const qreal fit = std::min(room.width() * scale / m_totalSize.width(), room.height() * scale / m_totalSize.height());
    return std::min<qreal>(ActualSizeZoom(), fit);
}

void CVexoView::ZoomToFit() {
    m_bFit = true;
    ApplyZoom(FitZoom(), QPointF());
}

void CVexoView::SetFullScreenLook(bool fullScreen) {
    if (m_bFullScreenLook == fullScreen) return;
    m_bFullScreenLook = fullScreen;
    UpdateBackground();
    viewport()->update();
}

void CVexoView::UpdateBackground() {
    // Around the picture: the desktop's window colour, or near-black in full screen,
    // where nothing else should draw the eye.
    QPalette colours = viewport()->palette();
    colours.setColor(QPalette::Window, m_bFullScreenLook ? QColor(0x18, 0x18, 0x18)
                                                         : palette().color(QPalette::Window));
    viewport()->setPalette(colours);
    viewport()->setBackgroundRole(QPalette::Window);
}

void CVexoView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    if (m_bFit) {
        const qreal fit = FitZoom();
        if (std::abs(fit - m_zoom) > 1e-9) ApplyZoom(fit, QPointF());
    }
}

void CVexoView::scrollContentsBy(int dx, int dy) {
    // Moves what is already painted and repaints only the uncovered strip; while
    // zooming everything is repainted anyway, and moving it first would only
    // copy a window's worth of pixels for nothing.
    if (m_bRepaintingAll) {
        viewport()->update();
        return;
    }
    viewport()->scroll(dx, dy);
}

void CVexoView::wheelEvent(QWheelEvent* event) {
    if ((event->modifiers() & Qt::ControlModifier) == 0) {
        m_nWheelRemainder = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    if (m_pDocument->m_nWidth <= 0 || m_pDocument->m_nHeight <= 0) return;
    // One step per notch (120); a touchpad's small deltas add up to notches.
    m_nWheelRemainder += event->angleDelta().y();
    int steps = m_nWheelRemainder / 120;
    m_nWheelRemainder -= steps * 120;
    qreal zoom = m_zoom;
    for (; steps > 0; --steps) zoom = NextZoomStep(zoom, +1);
    for (; steps < 0; ++steps) zoom = NextZoomStep(zoom, -1);
    if (zoom != m_zoom) SetZoom(zoom, event->position());
}

void CVexoView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton || event->button() == Qt::ForwardButton) {
        event->accept();
        emit BrowseRequested(event->button() == Qt::ForwardButton ? 1 : -1);
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

QSize CVexoView::viewportSizeHint() const { return TotalSizeInWindowUnits(); }
