#include "ui/vexo_view.h"

#include "ui/auto_conversion_dlg.h"
#include "ui/bmp_display.h"
#include "ui/control_bars.h"
#include "ui/message_box.h"
#include "ui/resource.h"
#include "ui/vexo_doc.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLineStep = 20;  // pixels per arrow click; pages are the window's size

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
    // The rest of the window shows the window's background colour.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    connect(m_pDocument, &CVexoDoc::PictureFreed, this, &CVexoView::ReleaseDisplayImage);
    connect(m_pDocument, &CVexoDoc::ViewsNeedUpdate, this, &CVexoView::OnUpdate);
    connect(m_pDocument, &CVexoDoc::TitleChanged, this, &CVexoView::UpdateStatusPanes);
    UpdateScrollBars();
}

void CVexoView::OnInitialUpdate() {
    SetScrollSizes(QSize(100, 100));
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    OnUpdate();
}

void CVexoView::OnUpdate() {
    const CVexoDoc* doc = m_pDocument;
    if (doc->m_nWidth > 0 && doc->m_nHeight > 0) {
        if (m_displayImage.isNull()) {
            m_displayImage = DisplayImageFromBmp(doc->m_pImage, doc->m_nImageSize);
            if (m_displayImage.isNull()) {
                // The copy for the screen did not fit in memory: say so rather than
                // show an empty window as if the picture were blank.
                VexoMessageBox(QStringLiteral("There is not enough memory to show this picture (%1 x %2).")
                                   .arg(doc->m_nWidth)
                                   .arg(doc->m_nHeight));
            } else {
                m_displayImage.setDevicePixelRatio(viewport()->devicePixelRatioF());
            }
        }
        SetScrollSizes(QSize(doc->m_nWidth, doc->m_nHeight));
    } else {
        ReleaseDisplayImage();
    }
    UpdateStatusPanes();
    viewport()->update();
}

void CVexoView::ReleaseDisplayImage() { m_displayImage = QImage(); }

void CVexoView::OnDraw(QPainter& dc, const QRect& clip) {
    const CVexoDoc* doc = m_pDocument;
    if (doc->m_nWidth <= 0 || doc->m_nHeight <= 0 || m_displayImage.isNull()) return;
    // `clip` is in the window's units; the picture has `scale` of its pixels in each.
    // Only the part that shows is copied, so scrolling a huge picture costs one
    // window's worth, and source and target differ by exactly the device scale, so
    // every picture pixel lands on one screen pixel.
    const qreal scale = m_displayImage.devicePixelRatio();
    const QRectF shown = QRectF(clip) & QRectF(QPointF(0, 0), m_displayImage.deviceIndependentSize());
    if (shown.isEmpty()) return;
    const QRectF source(shown.topLeft() * scale, shown.size() * scale);
    dc.drawImage(shown, m_displayImage, source);
}

void CVexoView::paintEvent(QPaintEvent* event) {
    const qreal scale = viewport()->devicePixelRatioF();
    if (!m_displayImage.isNull() && m_displayImage.devicePixelRatio() != scale) m_displayImage.setDevicePixelRatio(scale);
    if (scale != m_scrollScale) {
        // Moved to a screen of another scale: the ranges follow, outside this paint.
        QMetaObject::invokeMethod(this, &CVexoView::UpdateScrollBars, Qt::QueuedConnection);
    }
    QPainter dc(viewport());
    const QPoint origin = GetScrollPosition();
    dc.translate(-origin);
    OnDraw(dc, event->rect().translated(origin));
}

QString CVexoView::StatusSizeText() const {
    const CVexoDoc* doc = m_pDocument;
    if (doc->m_nWidth <= 0 || doc->m_nHeight <= 0) return QString();
    if (doc->m_nBands == 0) return QString::asprintf("Size %d x %d Bits %d", doc->m_nWidth, doc->m_nHeight, doc->m_nBits);
    return QString::asprintf("Size %d x %d JPEG Frame %d", doc->m_nWidth, doc->m_nHeight, doc->m_nBands);
}

QString CVexoView::StatusTitleText() const {
    const CVexoDoc* doc = m_pDocument;
    if (doc->m_nWidth <= 0 || doc->m_nHeight <= 0) return QString();
    return FirstCharacters(doc->GetTitle(), 32);
}

void CVexoView::UpdateStatusPanes() {
    CStatusBar* bar = FindStatusBar(window());
    if (bar == nullptr) return;
    bar->SetPaneText(1, StatusSizeText());
    bar->SetPaneText(2, StatusTitleText());
}

void CVexoView::OnConv() {
    // No parent: the dialog stands on its own and, run modally, blocks every window
    // of the program until it closes. The view and its document stay as they are.
    CAutoConversionDlg dialog(nullptr);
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
    // The picture in the window's units: its pixels over the screen's scale (one
    // unit per pixel on an ordinary screen), rounded up so that nothing is cut off.
    const qreal scale = viewport()->devicePixelRatioF();
    return QSize(static_cast<int>(std::ceil(m_totalSize.width() / scale - 1e-6)),
                 static_cast<int>(std::ceil(m_totalSize.height() / scale - 1e-6)));
}

void CVexoView::UpdateScrollBars() {
    m_scrollScale = viewport()->devicePixelRatioF();
    const QSize total = TotalSizeInWindowUnits();
    const QSize area = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setPageStep(std::max(1, area.width()));
    v->setPageStep(std::max(1, area.height()));
    h->setSingleStep(kLineStep);
    v->setSingleStep(kLineStep);
    h->setRange(0, std::max(0, total.width() - area.width()));
    v->setRange(0, std::max(0, total.height() - area.height()));
}

void CVexoView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CVexoView::scrollContentsBy(int dx, int dy) {
    // Moves what is already painted and repaints only the uncovered strip.
    viewport()->scroll(dx, dy);
}

QSize CVexoView::viewportSizeHint() const { return TotalSizeInWindowUnits(); }
