#include "ui/main_frame.h"

#include "platform/profile.h"
#include "ui/control_bars.h"
#include "ui/resource.h"
#include "ui/vexo_view.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QCloseEvent>
#include <QUrl>

namespace {

// The recent-file entry as the menu shows it: its number, then the path with the
// home folder as "~"; a long path keeps its end, where the file's name is.
QString RecentEntryText(int index, const QString& path) {
    QString shown = QDir::toNativeSeparators(path);
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QLatin1String("/") && shown.startsWith(home + QLatin1Char('/')))
        shown = QLatin1Char('~') + shown.mid(home.size());
    constexpr int kMaxShown = 60;
    if (shown.size() > kMaxShown) shown = QStringLiteral("...") + shown.right(kMaxShown - 3);
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

}  // namespace

QStringList DroppedLocalFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files << url.toLocalFile();
    }
    return files;
}

CMainFrame::CMainFrame() { setWindowTitle(WindowTitleText()); }

bool CMainFrame::LoadFrame(int resourceId) {
    if (resourceId != IDR_MAINFRAME) return false;
    setWindowIcon(ApplicationIcon());
    BuildMenu();
    if (OnCreate() != 0) return false;
    OnUpdateFrameTitle(QString());
    return true;
}

QAction* CMainFrame::MakeAction(int id, const QString& text, const QList<QKeySequence>& keys) {
    auto* action = new QAction(text, this);
    action->setData(id);
    m_commands.insert(id, action);
    action->setStatusTip(PromptStatusText(id));
    const QString tip = PromptToolTip(id);
    if (!tip.isEmpty()) action->setToolTip(tip);
    action->setEnabled(false);  // until a handler is routed to it
    if (!keys.isEmpty()) {
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // Held by the window too, so that the keys work while the menu bar is hidden
        // (full screen).
        addAction(action);
    }
    return action;
}

void CMainFrame::BuildActions() {
    const auto ctrl = [](int key) { return QKeySequence(Qt::CTRL | static_cast<Qt::Key>(key)); };
    m_actFileNew = MakeAction(ID_FILE_NEW, tr("&New"), {ctrl(Qt::Key_N)});
    m_actFileOpen = MakeAction(ID_FILE_OPEN, tr("&Open..."), {ctrl(Qt::Key_O)});
    m_actFileSave = MakeAction(ID_FILE_SAVE, tr("&Save"), {ctrl(Qt::Key_S)});
    m_actFileSaveAs = MakeAction(ID_FILE_SAVE_AS, tr("Save &As..."));
    // Print, Undo, Cut, Copy and Paste are never live, and their keys belong to other
    // commands (Ctrl+X exits, Ctrl+C converts) or to none: their items name no key.
    m_actFilePrint = MakeAction(ID_FILE_PRINT, tr("&Print..."));
    m_actFilePrintPreview = MakeAction(ID_FILE_PRINT_PREVIEW, tr("Print Pre&view"));
    m_actFilePrintSetup = MakeAction(ID_FILE_PRINT_SETUP, tr("P&rint Setup..."));
    for (int i = 0; i < kRecentFileCount; ++i) m_actRecentFile[i] = MakeAction(ID_FILE_MRU_FILE1 + i, QString());
    // Ctrl+Q is the desktop's usual key for quitting, beside the historic Ctrl+X.
    m_actAppExit = MakeAction(ID_APP_EXIT, tr("E&xit"), {ctrl(Qt::Key_X), ctrl(Qt::Key_Q)});
    m_actEditUndo = MakeAction(ID_EDIT_UNDO, tr("&Undo"));
    m_actEditCut = MakeAction(ID_EDIT_CUT, tr("Cu&t"));
    m_actEditCopy = MakeAction(ID_EDIT_COPY, tr("&Copy"));
    m_actEditPaste = MakeAction(ID_EDIT_PASTE, tr("&Paste"));
    m_actEditCopyPicture =
        MakeAction(ID_EDIT_COPY_PICTURE, tr("Copy &Picture"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
    m_actViewToolbar = MakeAction(ID_VIEW_TOOLBAR, tr("&Toolbar"));
    m_actViewToolbar->setCheckable(true);
    m_actViewStatusBar = MakeAction(ID_VIEW_STATUS_BAR, tr("&Status Bar"));
    m_actViewStatusBar->setCheckable(true);
    // Ctrl+= is Ctrl++ on keyboards where '+' needs Shift.
    m_actViewZoomIn = MakeAction(ID_VIEW_ZOOM_IN, tr("Zoom &In"), {ctrl(Qt::Key_Plus), ctrl(Qt::Key_Equal)});
    m_actViewZoomOut = MakeAction(ID_VIEW_ZOOM_OUT, tr("Zoom &Out"), {ctrl(Qt::Key_Minus)});
    m_actViewZoomActual = MakeAction(ID_VIEW_ZOOM_ACTUAL, tr("&Actual Size"), {ctrl(Qt::Key_0)});
    m_actViewZoomFit = MakeAction(ID_VIEW_ZOOM_FIT, tr("&Fit to Window"), {QKeySequence(Qt::Key_F)});
    m_actViewFullScreen = MakeAction(ID_VIEW_FULL_SCREEN, tr("F&ull Screen"), {QKeySequence(Qt::Key_F11)});
    m_actViewFullScreen->setCheckable(true);
    m_actViewLeaveFullScreen =
        MakeAction(ID_VIEW_LEAVE_FULL_SCREEN, tr("Leave Full Screen"), {QKeySequence(Qt::Key_Escape)});
    // Page Down and Page Up as well: in a Mac file of several pictures they are the
    // keys people reach for to turn its pages.
    m_actGoNext = MakeAction(ID_FILE_NEXT_PICTURE, tr("&Next Picture"),
                             {QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_PageDown)});
    m_actGoPrevious = MakeAction(ID_FILE_PREVIOUS_PICTURE, tr("&Previous Picture"),
                                 {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_PageUp)});
    m_actHelpIndex = MakeAction(ID_HELP_INDEX, tr("&Index"));
    m_actHelpUsing = MakeAction(ID_HELP_USING, tr("&Using Help"));
    m_actAppAbout = MakeAction(ID_APP_ABOUT, tr("&About Vexo..."));
    // "&Conv" on the menu bar, and the same command in the File menu, where its key
    // is shown.
    m_actConv = MakeAction(ID_CONV, tr("&Conv"));
    m_actAutoConversion = new QAction(tr("Auto &Conversion..."), this);
    m_actAutoConversion->setShortcut(ctrl(Qt::Key_C));
    m_actAutoConversion->setShortcutContext(Qt::WindowShortcut);
    m_actAutoConversion->setEnabled(false);
    addAction(m_actAutoConversion);
    connect(m_actAutoConversion, &QAction::triggered, m_actConv, &QAction::trigger);
    connect(m_actConv, &QAction::enabledChanged, m_actAutoConversion, &QAction::setEnabled);
    m_actContextHelp = MakeAction(ID_CONTEXT_HELP, tr("Help"));
}

void CMainFrame::BuildMenu() {
    BuildActions();
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(tr("&File"));
    file->addActions({m_actFileNew, m_actFileOpen, m_actFileSave, m_actFileSaveAs});
    file->addSeparator();
    file->addAction(m_actAutoConversion);
    file->addSeparator();
    file->addActions({m_actFilePrint, m_actFilePrintPreview, m_actFilePrintSetup});
    file->addSeparator();
    m_pRecentPlaceholder = new QAction(tr("Recent File"), this);
    m_pRecentPlaceholder->setEnabled(false);
    file->addAction(m_pRecentPlaceholder);
    for (QAction* entry : m_actRecentFile) {
        entry->setVisible(false);
        file->addAction(entry);
    }
    file->addSeparator();
    file->addAction(m_actAppExit);

    QMenu* edit = bar->addMenu(tr("&Edit"));
    edit->addAction(m_actEditUndo);
    edit->addSeparator();
    edit->addActions({m_actEditCut, m_actEditCopy, m_actEditPaste});
    edit->addSeparator();
    edit->addAction(m_actEditCopyPicture);

    QMenu* view = bar->addMenu(tr("&View"));
    view->addActions({m_actViewToolbar, m_actViewStatusBar});
    view->addSeparator();
    view->addActions({m_actViewZoomIn, m_actViewZoomOut, m_actViewZoomActual, m_actViewZoomFit});
    view->addSeparator();
    view->addAction(m_actViewFullScreen);

    QMenu* go = bar->addMenu(tr("&Go"));
    go->addActions({m_actGoNext, m_actGoPrevious});

    QMenu* help = bar->addMenu(tr("&Help"));
    help->addActions({m_actHelpIndex, m_actHelpUsing});
    help->addSeparator();
    help->addAction(m_actAppAbout);

    // "&Conv" is a command on the menu bar itself, not a menu.
    bar->addAction(m_actConv);
}

QList<QAction*> CMainFrame::Commands() const {
    QList<QAction*> all{m_actFileNew,      m_actFileOpen,         m_actFileSave,        m_actFileSaveAs,
                        m_actAutoConversion, m_actFilePrint,      m_actFilePrintPreview, m_actFilePrintSetup};
    for (QAction* entry : m_actRecentFile) all << entry;
    all << QList<QAction*>{m_actAppExit,        m_actEditUndo,     m_actEditCut,      m_actEditCopy,
                           m_actEditPaste,      m_actEditCopyPicture, m_actViewToolbar, m_actViewStatusBar,
                           m_actViewZoomIn,     m_actViewZoomOut,  m_actViewZoomActual, m_actViewZoomFit,
                           m_actViewFullScreen, m_actViewLeaveFullScreen, m_actGoNext, m_actGoPrevious,
                           m_actHelpIndex,      m_actHelpUsing,    m_actAppAbout,     m_actConv, m_actContextHelp};
    return all;
}

int CMainFrame::OnCreate() {
    m_wndStatusBar = new CStatusBar(this);
    // The message pane, size and depth, title; then zoom and the place in the folder.
    static const int kIndicators[] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    if (!m_wndStatusBar->Create(this, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar->SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
        return -1;
    setStatusBar(m_wndStatusBar);

    m_wndToolBar = new CToolBar(this);
    static const int kButtons[] = {
        ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_EDIT_CUT, ID_EDIT_COPY,
        ID_EDIT_PASTE, ID_SEPARATOR, ID_FILE_PRINT, ID_APP_ABOUT, ID_CONTEXT_HELP,
    };
    if (!m_wndToolBar->Create(this, AFX_IDW_TOOLBAR) || !m_wndToolBar->LoadBitmap(LoadToolbarBitmap()) ||
        !m_wndToolBar->SetButtons(kButtons, static_cast<int>(std::size(kButtons)),
                                  [this](int id) { return GetCommand(id); }))
        return -1;
    // Dockable on every side, docked at the top to begin with.
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);

    // The View menu's two commands show or hide the bars and show their state.
    QAction* toolbarCommand = GetCommand(ID_VIEW_TOOLBAR);
    RouteCommand(ID_VIEW_TOOLBAR, [this, toolbarCommand] { m_wndToolBar->setVisible(toolbarCommand->isChecked()); });
    toolbarCommand->setChecked(true);
    connect(m_wndToolBar, &QToolBar::visibilityChanged, toolbarCommand, [this, toolbarCommand](bool) {
        // Hidden with its window (minimised) still counts as shown.
        toolbarCommand->setChecked(!m_wndToolBar->isHidden());
    });
    QAction* statusCommand = GetCommand(ID_VIEW_STATUS_BAR);
    RouteCommand(ID_VIEW_STATUS_BAR, [this, statusCommand] { m_wndStatusBar->setVisible(statusCommand->isChecked()); });
    statusCommand->setChecked(true);
    return 0;
}

QAction* CMainFrame::GetCommand(int id) const { return m_commands.value(id, nullptr); }

void CMainFrame::RouteCommand(int id, std::function<void()> handler) {
    QAction* action = GetCommand(id);
    if (action == nullptr) return;
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
}

void CMainFrame::SetView(CVexoView* view) {
    m_pView = view;
    setCentralWidget(view);
}

void CMainFrame::OnUpdateFrameTitle(const QString& documentTitle) {
    setWindowTitle(documentTitle.isEmpty() ? WindowTitleText()
                                           : QStringLiteral("%1 - %2").arg(documentTitle, WindowTitleText()));
}

void CMainFrame::SetRecentFileList(const QStringList& paths) {
    m_pRecentPlaceholder->setVisible(paths.isEmpty());
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* entry = GetCommand(ID_FILE_MRU_FILE1 + i);
        const bool used = i < paths.size();
        entry->setVisible(used);
        entry->setText(used ? RecentEntryText(i, paths[i]) : QString());
    }
}

void CMainFrame::SetFullScreen(bool on) {
    if (on == m_bFullScreen) return;
    if (on) {
        m_bWasMaximized = isMaximized();
        m_bToolBarWasShown = !m_wndToolBar->isHidden();
        m_bStatusBarWasShown = !m_wndStatusBar->isHidden();
        m_bFullScreen = true;
        menuBar()->hide();
        m_wndToolBar->hide();
        m_wndStatusBar->hide();
        if (m_pView != nullptr) m_pView->SetFullScreenLook(true);
        showFullScreen();
    } else {
        m_bFullScreen = false;
        menuBar()->show();
        m_wndToolBar->setVisible(m_bToolBarWasShown);
        m_wndStatusBar->setVisible(m_bStatusBarWasShown);
        if (m_pView != nullptr) m_pView->SetFullScreenLook(false);
        if (m_bWasMaximized) {
            showMaximized();
        } else {
            showNormal();
        }
    }
    if (QAction* command = GetCommand(ID_VIEW_FULL_SCREEN)) command->setChecked(on);
    if (QAction* command = GetCommand(ID_VIEW_TOOLBAR)) command->setChecked(m_bFullScreen ? m_bToolBarWasShown : !m_wndToolBar->isHidden());
}

void CMainFrame::SetFolderPositionText(const QString& text) {
    if (m_wndStatusBar != nullptr) m_wndStatusBar->SetPaneText(4, text);
}

namespace {

constexpr const char* kWindowSection = "Window";

}  // namespace

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Full screen is left as it was entered; what is kept is the window the user
    // arranged. Only the lines of this section change.
    if (!m_bFullScreen && isVisible()) {
        const QRect normal = normalGeometry();
        CProfile profile;
        profile.WriteProfileString(kWindowSection, "Geometry",
                                   QStringLiteral("%1,%2,%3,%4")
                                       .arg(normal.x())
                                       .arg(normal.y())
                                       .arg(normal.width())
                                       .arg(normal.height())
                                       .toStdString());
        profile.WriteProfileString(kWindowSection, "Maximized", isMaximized() ? "1" : "0");
    }
    QMainWindow::closeEvent(event);
}

bool CMainFrame::RestorePlacement() {
    CProfile profile;
    const QStringList parts =
        QString::fromStdString(profile.GetProfileString(kWindowSection, "Geometry", "")).split(QLatin1Char(','));
    if (parts.size() != 4) return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return false;
    }
    QRect placed(values[0], values[1], values[2], values[3]);
    if (placed.width() < 200 || placed.height() < 150) return false;
    // A place on a screen that is no longer there comes back onto the primary one.
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(placed)) onScreen = true;
    if (!onScreen) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) placed.moveTopLeft(screen->availableGeometry().topLeft());
    }
    setGeometry(placed);
    m_bRestoreMaximized = profile.GetProfileString(kWindowSection, "Maximized", "0") == "1";
    return true;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedLocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedLocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedLocalFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    activateWindow();
    // The files are opened once the drop is over, so that a message about one of
    // them never keeps the application they came from waiting.
    QMetaObject::invokeMethod(this, [this, files] { emit FilesDropped(files); }, Qt::QueuedConnection);
}
