#include "ui/main_frame.h"

#include "ui/control_bars.h"
#include "ui/resource.h"
#include "ui/vexo_view.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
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
    BuildAccelerators();
    if (OnCreate() != 0) return false;
    OnUpdateFrameTitle(QString());
    return true;
}

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text) {
    auto* action = new QAction(text, this);
    action->setData(id);
    action->setStatusTip(PromptStatusText(id));
    const QString tip = PromptToolTip(id);
    if (!tip.isEmpty()) action->setToolTip(tip);
    action->setEnabled(false);  // until a handler is routed to it
    if (menu != nullptr) menu->addAction(action);
    m_commands[id] = action;
    return action;
}

void CMainFrame::BuildMenu() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    AddCommand(file, ID_FILE_NEW, QStringLiteral("&New\tCtrl+N"));
    AddCommand(file, ID_FILE_OPEN, QStringLiteral("&Open...\tCtrl+O"));
    AddCommand(file, ID_FILE_SAVE, QStringLiteral("&Save\tCtrl+S"));
    AddCommand(file, ID_FILE_SAVE_AS, QStringLiteral("Save &As..."));
    file->addSeparator();
    AddCommand(file, ID_FILE_PRINT, QStringLiteral("&Print...\tCtrl+P"));
    AddCommand(file, ID_FILE_PRINT_PREVIEW, QStringLiteral("Print Pre&view"));
    AddCommand(file, ID_FILE_PRINT_SETUP, QStringLiteral("P&rint Setup..."));
    file->addSeparator();
    m_pRecentPlaceholder = new QAction(QStringLiteral("Recent File"), this);
    m_pRecentPlaceholder->setEnabled(false);
    file->addAction(m_pRecentPlaceholder);
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* entry = AddCommand(file, ID_FILE_MRU_FILE1 + i, QString());
        entry->setVisible(false);
    }
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, QStringLiteral("E&xit"));

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    AddCommand(edit, ID_EDIT_UNDO, QStringLiteral("&Undo\tCtrl+Z"));
    edit->addSeparator();
    AddCommand(edit, ID_EDIT_CUT, QStringLiteral("Cu&t\tCtrl+X"));
    AddCommand(edit, ID_EDIT_COPY, QStringLiteral("&Copy\tCtrl+C"));
    AddCommand(edit, ID_EDIT_PASTE, QStringLiteral("&Paste\tCtrl+V"));
    edit->addSeparator();
    AddCommand(edit, ID_EDIT_COPY_PICTURE, QStringLiteral("Copy &Picture\tCtrl+Shift+C"));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    AddCommand(view, ID_VIEW_TOOLBAR, QStringLiteral("&Toolbar"))->setCheckable(true);
    AddCommand(view, ID_VIEW_STATUS_BAR, QStringLiteral("&Status Bar"))->setCheckable(true);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    AddCommand(help, ID_HELP_INDEX, QStringLiteral("&Index"));
    AddCommand(help, ID_HELP_USING, QStringLiteral("&Using Help"));
    help->addSeparator();
    AddCommand(help, ID_APP_ABOUT, QStringLiteral("&About Vexo..."));

    // "&Conv" is a command on the menu bar itself, not a menu.
    bar->addAction(AddCommand(nullptr, ID_CONV, QStringLiteral("&Conv")));

    // The context-help button has no menu item.
    AddCommand(nullptr, ID_CONTEXT_HELP, QStringLiteral("Help"));

    // Viewing commands beside the menus: their keys, and the view's context menu.
    AddCommand(nullptr, ID_VIEW_ZOOM_IN, QStringLiteral("Zoom &In\tCtrl++"));
    AddCommand(nullptr, ID_VIEW_ZOOM_OUT, QStringLiteral("Zoom &Out\tCtrl+-"));
    AddCommand(nullptr, ID_VIEW_ZOOM_ACTUAL, QStringLiteral("&Actual Size\tCtrl+0"));
    AddCommand(nullptr, ID_VIEW_ZOOM_FIT, QStringLiteral("&Fit to Window\tF"));
    AddCommand(nullptr, ID_VIEW_FULL_SCREEN, QStringLiteral("F&ull Screen\tF11"))->setCheckable(true);
    AddCommand(nullptr, ID_VIEW_LEAVE_FULL_SCREEN, QStringLiteral("Leave Full Screen\tEsc"));
    AddCommand(nullptr, ID_FILE_NEXT_PICTURE, QStringLiteral("&Next Picture\tAlt+Right"));
    AddCommand(nullptr, ID_FILE_PREVIOUS_PICTURE, QStringLiteral("P&revious Picture\tAlt+Left"));
}

void CMainFrame::BuildAccelerators() {
    // The accelerator table is separate from the menu texts: Ctrl+X is Exit and
    // Ctrl+C is Conv although the Edit menu names them for Cut and Copy, and Ctrl+P,
    // Ctrl+Z and Ctrl+V do nothing. An accelerator of a disabled command does nothing.
    const struct {
        int key;
        int command;
    } table[] = {
        {Qt::Key_N, ID_FILE_NEW}, {Qt::Key_O, ID_FILE_OPEN}, {Qt::Key_S, ID_FILE_SAVE},
        {Qt::Key_X, ID_APP_EXIT}, {Qt::Key_C, ID_CONV},
    };
    auto bind = [this](const QKeySequence& keys, int command) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, command] {
            if (QAction* action = GetCommand(command); action != nullptr && action->isEnabled()) action->trigger();
        });
    };
    for (const auto& entry : table) bind(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(entry.key)), entry.command);

    // The keys added beside that table. Ctrl+Q is the desktop's usual key for
    // quitting; Ctrl+= is Ctrl++ on keyboards where '+' needs Shift.
    const struct {
        QKeySequence keys;
        int command;
    } added[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Q), ID_APP_EXIT},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), ID_EDIT_COPY_PICTURE},
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), ID_VIEW_ZOOM_IN},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), ID_VIEW_ZOOM_IN},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), ID_VIEW_ZOOM_OUT},
        {QKeySequence(Qt::CTRL | Qt::Key_0), ID_VIEW_ZOOM_ACTUAL},
        {QKeySequence(Qt::Key_F), ID_VIEW_ZOOM_FIT},
        {QKeySequence(Qt::Key_F11), ID_VIEW_FULL_SCREEN},
        {QKeySequence(Qt::Key_Escape), ID_VIEW_LEAVE_FULL_SCREEN},
        {QKeySequence(Qt::ALT | Qt::Key_Right), ID_FILE_NEXT_PICTURE},
        {QKeySequence(Qt::ALT | Qt::Key_Left), ID_FILE_PREVIOUS_PICTURE},
        {QKeySequence(Qt::Key_PageDown), ID_FILE_NEXT_PICTURE},
        {QKeySequence(Qt::Key_PageUp), ID_FILE_PREVIOUS_PICTURE},
    };
    for (const auto& entry : added) bind(entry.keys, entry.command);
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

QAction* CMainFrame::GetCommand(int id) const {
    const auto found = m_commands.find(id);
    return found == m_commands.end() ? nullptr : found->second;
}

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
