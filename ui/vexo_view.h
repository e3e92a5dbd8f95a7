// The single view: the document's picture in a scrolling window, at one screen
// pixel per picture pixel to begin with and zoomed on request, its size and depth,
// the document's title and the zoom in the status bar, and the "&Conv" command
// that opens the Auto Conversion dialog.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QSize>

#include "ui/zoomed_picture.h"

class CVexoDoc;
class QPainter;

class CVexoView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CVexoView(CVexoDoc* document, QWidget* parent = nullptr);

    CVexoDoc* GetDocument() const { return m_pDocument; }

    // After every New and Open: the initial scroll size of 100 x 100 at the origin,
    // then the update for the document as it now is.
    void OnInitialUpdate();
    // The document changed: builds the displayable image once, sets the scroll size
    // to the picture and the status panes, and repaints.
    void OnUpdate();
    // Paints the picture into `dc`, whose origin is the picture's top-left corner;
    // `clip` is the part to paint, in window units (picture pixels on a screen the
    // desktop does not scale).
    void OnDraw(QPainter& dc, const QRect& clip);
    // Command ID_CONV: runs the Auto Conversion dialog modally.
    void OnConv();

    // MM_TEXT: one unit is one picture pixel, drawn on one screen pixel at actual
    // size. On a screen scaled by the desktop (two screen pixels per window unit,
    // say) the scroll bars count window units, so they cover the picture's pixels
    // times the zoom over that scale.
    void SetScrollSizes(const QSize& total);
    QSize GetTotalSize() const { return m_totalSize; }
    QSize TotalSizeInWindowUnits() const;
    QPoint GetScrollPosition() const;
    const QImage& GetDisplayImage() const { return m_picture.Image(); }

    // Zoom: screen (device) pixels per picture pixel; 1 is actual size.
    qreal GetZoom() const { return m_zoom; }
    // Sets the zoom, keeping the picture point under `anchor` (viewport
    // coordinates) where it is; leaves fitting.
    void SetZoom(qreal zoom, const QPointF& anchor);
    void ZoomIn();
    void ZoomOut();
    void ZoomActualSize();
    // The whole picture in the window, reduced as far as needed but never
    // enlarged; kept while the window changes size, until another zoom is chosen.
    void ZoomToFit();
    bool IsFitting() const { return m_bFit; }
    // The zoom steps, from 1/32 to 32.
    static qreal NextZoomStep(qreal zoom, int direction);

    // A picture that could not be opened: the message in place of the picture, until
    // the next one is shown.
    void ShowLoadError(const QString& text);
    QString LoadErrorText() const { return m_strLoadError; }
    // A file passed over while the picture on show stays: a line above the picture,
    // until the next picture is shown.
    void ShowNotice(const QString& text);
    QString NoticeText() const { return m_strNotice; }
    // While a picture loads: its name over the window and the busy pointer.
    bool IsBusy() const { return !m_strLoading.isEmpty(); }
    // Device pixels per picture pixel at actual size: one picture pixel per window
    // unit, on whole device pixels (2 on a screen scaled by 2).
    qreal ActualSizeZoom() const;

    // Full-screen look: a dark background; the picture is centred in the window
    // wherever it is smaller than it.
    void SetFullScreenLook(bool fullScreen);
    bool HasFullScreenLook() const { return m_bFullScreenLook; }
    // Where the picture's top-left corner is, in viewport coordinates.
    QPointF PictureOrigin() const;

    // Status texts for the document as it is: pane 1 (size and depth), pane 2
    // (title), pane 3 (zoom, in window units: what the window shows per picture pixel).
    QString StatusSizeText() const;
    QString StatusTitleText() const;
    QString StatusZoomText() const;

signals:
    // The mouse's Back (-1) or Forward (+1) button.
    void BrowseRequested(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QSize viewportSizeHint() const override;

private:
    void UpdateScrollBars();
    void UpdateStatusPanes();
    void ReleaseDisplayImage();
    // Window units per picture pixel.
    qreal UnitsPerPixel() const;
    void ApplyZoom(qreal zoom, const QPointF& anchor);
    qreal FitZoom() const;
    void UpdateBackground();

    CVexoDoc* m_pDocument;
    QSize m_totalSize{100, 100};
    qreal m_scrollScale = 1;  // the screen scale the scroll ranges were set for
    qreal m_zoom = 1;
    bool m_bFit = false;
    bool m_bFullScreenLook = false;
    bool m_bRepaintingAll = false;  // a zoom is under way: scrolling moves no pixels
    int m_nWheelRemainder = 0;  // wheel angle not yet turned into zoom steps
    CZoomedPicture m_picture;  // built from the document's image once per load
    QString m_strLoadError;
    QString m_strNotice;
    QString m_strLoading;  // the name of the picture being loaded, else empty
};
