// The window's paints while the document loads a picture, for the tests that the
// viewer never blocks repainting: from construction to Stop(), something asks the
// view for a repaint every 5 ms (as a window being uncovered or resized would), and
// each paint that comes while the document is loading is counted, with whether the
// view showed its busy state in it.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"

namespace uitest {

class LoadPaints : public QObject {
public:
    LoadPaints(CVexoDoc* doc, CVexoView* view) : m_doc(doc), m_view(view) {
        m_view->viewport()->installEventFilter(this);
        QObject::connect(&m_ticker, &QTimer::timeout, m_view->viewport(), [this] { m_view->viewport()->update(); });
        m_ticker.start(5);
    }
    ~LoadPaints() override { Stop(); }

    void Stop() {
        m_ticker.stop();
        m_view->viewport()->removeEventFilter(this);
    }

    int whileLoading = 0;
    bool busyShown = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_doc->IsLoading()) {
            ++whileLoading;
            busyShown = busyShown || m_view->IsBusy();
        }
        return false;
    }

private:
    CVexoDoc* m_doc;
    CVexoView* m_view;
    QTimer m_ticker;
};

}  // namespace uitest
