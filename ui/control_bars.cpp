#include "ui/control_bars.h"

#include "ui/resource.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <memory>

// The resources live in this static library; a program must pull them in by name.
static void InitVexoResources() { Q_INIT_RESOURCE(vexo); }

namespace {

// A status pane without indicator text: as wide as its text, a quarter of the
// screen while it has none. A pane with a text never gives up any of it, so that a
// size or a zoom is never shown cut; only the title pane may shrink (and the
// message pane beside them), so that the panes never force a very wide window.
class PaneLabel : public QLabel {
public:
    PaneLabel(QWidget* parent, bool elastic) : QLabel(parent), m_bElastic(elastic) {}
    QSize sizeHint() const override {
        QSize hint = QLabel::sizeHint();
        if (text().isEmpty()) {
            if (const QScreen* screen = QGuiApplication::primaryScreen()) hint.setWidth(screen->size().width() / 4);
        }
        return hint;
    }
    QSize minimumSizeHint() const override {
        const QSize own = QLabel::minimumSizeHint();
        if (m_bElastic || text().isEmpty()) return QSize(0, own.height());
        return QSize(QLabel::sizeHint().width(), own.height());
    }

private:
    bool m_bElastic;
};

}  // namespace

QImage LoadToolbarBitmap() {
    InitVexoResources();
    return QImage(QStringLiteral(":/vexo/icons/toolbar.xpm"));
}

QImage LoadScaledToolbarStrip(int scale) {
    if (scale != 2 && scale != 4) return QImage();
    InitVexoResources();
    return QImage(QStringLiteral(":/vexo/icons/toolbar-%1x.png").arg(scale));
}

QString ToolbarThemeIconName(int id) {
    switch (id) {
    case ID_FILE_NEW: return QStringLiteral("document-new");
    case ID_FILE_OPEN: return QStringLiteral("document-open");
    case ID_FILE_SAVE: return QStringLiteral("document-save");
    case ID_EDIT_CUT: return QStringLiteral("edit-cut");
    case ID_EDIT_COPY: return QStringLiteral("edit-copy");
    case ID_EDIT_PASTE: return QStringLiteral("edit-paste");
    case ID_FILE_PRINT: return QStringLiteral("document-print");
    case ID_APP_ABOUT: return QStringLiteral("help-about");
    case ID_CONTEXT_HELP: return QStringLiteral("help-contextual");
    default: return QString();
    }
}

QImage LoadApplicationIcon() {
    InitVexoResources();
    return QImage(QStringLiteral(":/vexo/icons/vexo-32.png"));
}

QIcon ApplicationIcon() {
    InitVexoResources();
    QIcon icon;
    for (int size : kApplicationIconSizes) icon.addFile(QStringLiteral(":/vexo/icons/vexo-%1.png").arg(size));
    return icon;
}

bool CStatusBar::Create(QWidget* parent, int id) {
    setParent(parent);
    setObjectName(QStringLiteral("statusbar_%1").arg(id));
    setProperty("controlId", id);
    return true;
}

bool CStatusBar::SetIndicators(const int* ids, int count) {
    if (ids == nullptr || count < 1) return false;
    for (QLabel* pane : m_panes) delete pane;
    m_panes.clear();
    for (int i = 1; i < count; ++i) {
        // Pane 2 holds the document's title: the one that may be cut.
        auto* pane = new PaneLabel(this, i == 2);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setTextFormat(Qt::PlainText);
        pane->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        addPermanentWidget(pane);
        m_panes.push_back(pane);
    }
    return true;
}

bool CStatusBar::SetPaneText(int index, const QString& text) {
    if (index < 1 || index > static_cast<int>(m_panes.size())) return false;
    QLabel* pane = m_panes[static_cast<size_t>(index - 1)];
    if (pane->text() != text) {
        pane->setText(text);
        pane->repaint();
    }
    return true;
}

int CStatusBar::WidthForPaneTexts() const {
    // The message pane's share and the size grip, then every pane with a text at its
    // own width, with the bar's spacing between them.
    const int spacing = std::max(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this), 6);
    int width = fontMetrics().averageCharWidth() * 8 + style()->pixelMetric(QStyle::PM_SizeGripSize, nullptr, this);
    for (const QLabel* pane : m_panes) {
        if (!pane->text().isEmpty()) width += pane->sizeHint().width() + spacing;
    }
    return width;
}

QString CStatusBar::GetPaneText(int index) const {
    if (index == 0) return currentMessage();
    if (index < 1 || index > static_cast<int>(m_panes.size())) return QString();
    return m_panes[static_cast<size_t>(index - 1)]->text();
}

bool CToolBar::Create(QWidget* parent, int id) {
    setParent(parent);
    setObjectName(QStringLiteral("toolbar_%1").arg(id));
    setProperty("controlId", id);
    setWindowTitle(tr("Toolbar"));
    setIconSize(QSize(kButtonWidth, kButtonHeight));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    return true;
}

bool CToolBar::LoadBitmap(const QImage& bitmap) {
    if (bitmap.isNull() || bitmap.height() != kButtonHeight || bitmap.width() < kButtonWidth) return false;
    m_bitmap = bitmap;
    return true;
}

bool CToolBar::SetButtons(const int* ids, int count, const std::function<QAction*(int)>& action) {
    if (ids == nullptr || m_bitmap.isNull()) return false;
    clear();
    int image = 0;
    for (int i = 0; i < count; ++i) {
        if (ids[i] == ID_SEPARATOR) {
            addSeparator();
            continue;
        }
        QAction* command = action(ids[i]);
        if (command == nullptr) return false;
        if ((image + 1) * kButtonWidth > m_bitmap.width()) return false;
        QIcon drawing(QPixmap::fromImage(m_bitmap.copy(image * kButtonWidth, 0, kButtonWidth, kButtonHeight)));
        for (int scale : {2, 4}) {
            const QImage strip = LoadScaledToolbarStrip(scale);
            if (strip.width() < (image + 1) * kButtonWidth * scale || strip.height() != kButtonHeight * scale) continue;
            drawing.addPixmap(QPixmap::fromImage(strip.copy(image * kButtonWidth * scale, 0, kButtonWidth * scale,
                                                            kButtonHeight * scale)));
        }
        ++image;
        const QString themeName = ToolbarThemeIconName(ids[i]);
        command->setIcon(themeName.isEmpty() ? drawing : QIcon::fromTheme(themeName, drawing));
        command->setIconVisibleInMenu(false);  // menus show text only
        addAction(command);
    }
    return true;
}
