// The main window: menus, accelerators, the toolbar and the status bar, the
// caption "<document> - VEXO", the recent-file entries of the File menu, and
// dropped files. Every command is one QAction member, made with its text, its keys
// and its prompt in one place (BuildActions); the menus, the toolbar and the keys
// share it. A command is live once a handler is routed to it, and a command nobody
// handles stays disabled.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include <functional>

class CStatusBar;
class CToolBar;
class CVexoView;
class QAction;
class QMenu;
class QMimeData;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();

    // Builds the menu, the accelerators and the bars of resource `resourceId`; false
    // when the window could not be set up (OnCreate failed).
    bool LoadFrame(int resourceId);
    // The bars: 0, or -1 at the first failure.
    int OnCreate();

    // The action of a command id, or null for an id that is not a command here.
    QAction* GetCommand(int id) const;
    // Every command's action, in menu order.
    QList<QAction*> Commands() const;
    // The command becomes live and runs `handler` when chosen.
    void RouteCommand(int id, std::function<void()> handler);

    void SetView(CVexoView* view);
    CVexoView* GetActiveView() const { return m_pView; }

    // "title - VEXO", as the frame shows the document it holds.
    void OnUpdateFrameTitle(const QString& documentTitle);
    // The recent-file entries in the File menu, most recent first; with none, the
    // greyed "Recent File" placeholder.
    void SetRecentFileList(const QStringList& paths);
    void DragAcceptFiles(bool accept) { setAcceptDrops(accept); }

    // Full screen: the picture alone on a dark background, without menu and bars;
    // leaving it brings back the window and the bars as they were.
    void SetFullScreen(bool on);
    bool IsFullScreen() const { return m_bFullScreen; }
    // The place, size and maximised state the window had when it was last closed;
    // false when none is kept (the caller sizes the window to its picture).
    bool RestorePlacement();
    bool RestoreMaximized() const { return m_bRestoreMaximized; }
    // Status pane 4: the picture's place in its folder ("3 / 41"), or empty.
    void SetFolderPositionText(const QString& text);

    CStatusBar* m_wndStatusBar = nullptr;
    CToolBar* m_wndToolBar = nullptr;

signals:
    // The local files of one drop, in the order they were dropped.
    void FilesDropped(const QStringList& paths);

protected:
    // The window's place, size and maximised state go to the profile as it closes.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* MakeAction(int id, const QString& text, const QList<QKeySequence>& keys = {});
    void BuildActions();
    void BuildMenu();

    QHash<int, QAction*> m_commands;  // every action made for a command id, by its id
    QAction* m_actFileNew = nullptr;
    QAction* m_actFileOpen = nullptr;
    QAction* m_actFileSave = nullptr;
    QAction* m_actFileSaveAs = nullptr;
    QAction* m_actFilePrint = nullptr;
    QAction* m_actFilePrintPreview = nullptr;
    QAction* m_actFilePrintSetup = nullptr;
    QAction* m_actRecentFile[4] = {};
    QAction* m_actAutoConversion = nullptr;  // File menu: the same command as Conv, with its key
    QAction* m_actAppExit = nullptr;
    QAction* m_actEditUndo = nullptr;
    QAction* m_actEditCut = nullptr;
    QAction* m_actEditCopy = nullptr;
    QAction* m_actEditPaste = nullptr;
    QAction* m_actEditCopyPicture = nullptr;
    QAction* m_actViewToolbar = nullptr;
    QAction* m_actViewStatusBar = nullptr;
    QAction* m_actViewZoomIn = nullptr;
    QAction* m_actViewZoomOut = nullptr;
    QAction* m_actViewZoomActual = nullptr;
    QAction* m_actViewZoomFit = nullptr;
    QAction* m_actViewFullScreen = nullptr;
    QAction* m_actViewLeaveFullScreen = nullptr;
    QAction* m_actGoNext = nullptr;
    QAction* m_actGoPrevious = nullptr;
    QAction* m_actHelpIndex = nullptr;
    QAction* m_actHelpUsing = nullptr;
    QAction* m_actAppAbout = nullptr;
    QAction* m_actConv = nullptr;
    QAction* m_actContextHelp = nullptr;
    QAction* m_pRecentPlaceholder = nullptr;
    CVexoView* m_pView = nullptr;
    bool m_bFullScreen = false;
    bool m_bRestoreMaximized = false;
    bool m_bWasMaximized = false;
    bool m_bToolBarWasShown = true;
    bool m_bStatusBarWasShown = true;
};

// The local files a drag carries, in order.
QStringList DroppedLocalFiles(const QMimeData* data);
