// The single view: the document's picture at one screen pixel per picture pixel
// in a scrolling window, its size and depth and the document's title in the status
// bar, and the "&Conv" command that opens the Auto Conversion dialog.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QSize>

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

    // MM_TEXT: one unit is one picture pixel, drawn on one screen pixel. On a screen
    // scaled by the desktop (two screen pixels per window unit, say) the scroll bars
    // count window units, so they cover the picture's pixels over that scale.
    void SetScrollSizes(const QSize& total);
    QSize GetTotalSize() const { return m_totalSize; }
    QSize TotalSizeInWindowUnits() const;
    QPoint GetScrollPosition() const;
    const QImage& GetDisplayImage() const { return m_displayImage; }

    // Status texts for the document as it is: pane 1 (size and depth), pane 2 (title).
    QString StatusSizeText() const;
    QString StatusTitleText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;

private:
    void UpdateScrollBars();
    void UpdateStatusPanes();
    void ReleaseDisplayImage();

    CVexoDoc* m_pDocument;
    QSize m_totalSize{100, 100};
    qreal m_scrollScale = 1;  // the screen scale the scroll ranges were set for
    QImage m_displayImage;  // built from the document's BMP image once per load
};
