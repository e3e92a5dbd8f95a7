#include "ui/vexo_app.h"
#include "base/thread_pool.h"
#include "convert/conversion_settings.h"

#include "ui/about_dlg.h"
#include "ui/control_bars.h"
#include "ui/file_dialog.h"
#include "ui/folder_pictures.h"
#include "ui/main_frame.h"
#include "ui/resource.h"
#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"
#include "ui/message_box.h"
#include "ui/wait_cursor.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

namespace {

CVexoApp* g_pApp = nullptr;

}  // namespace

CVexoApp* CVexoApp::Instance() { return g_pApp; }

CVexoApp::CVexoApp() {
    g_pApp = this;
    QApplication::setWindowIcon(ApplicationIcon());
}

CVexoApp::~CVexoApp() {
    // The frame and its view go before the document they show.
    m_pMainWnd.reset();
    m_pDocument.reset();
    if (g_pApp == this) g_pApp = nullptr;
}

bool CVexoApp::InitInstance(const QString& fileName) {
    LoadStdProfileSettings(kRecentFileCount);
    // The bands of a picture are decoded on as many threads as the profile's
    // Option/jobs says, else on every processor the program may run on.
    const int threads = ReadJobsSetting(m_profile.SectionReader("Option"));
    if (threads > 0) m_threads.SetLimit(threads);
    const QFileInfo named(fileName);
    if (fileName.isEmpty()) {
        OnFileNew();
    } else if (named.isDir()) {
        // A folder stands for its first picture, from which the others are a step away.
        const QStringList pictures = FolderPictures(named.absoluteFilePath());
        if (!pictures.isEmpty()) {
            OpenDocumentFile(pictures.front());
        } else {
            OnFileNew();
            if (m_pView != nullptr) {
                m_pView->ShowLoadError(tr("%1\nholds no PICT pictures (.pct, .pict, .pic)")
                                           .arg(QDir::toNativeSeparators(named.absoluteFilePath())));
            }
        }
    } else {
        OpenDocumentFile(fileName);
    }
    if (m_pMainWnd) m_pMainWnd->DragAcceptFiles(true);
    return true;
}

void CVexoApp::LoadStdProfileSettings(int maxEntries) {
    m_pRecentFileList = std::make_unique<CRecentFileList>(m_profile, maxEntries);
    m_pRecentFileList->ReadList();
}

QStringList CVexoApp::GetRecentFiles() const { return m_pRecentFileList ? m_pRecentFileList->Paths() : QStringList(); }

void CVexoApp::AddToRecentFileList(const QString& path) {
    if (!m_pRecentFileList) return;
    m_pRecentFileList->Add(path);
    RefreshRecentMenu();
}

void CVexoApp::RefreshRecentMenu() {
    if (m_pMainWnd) m_pMainWnd->SetRecentFileList(GetRecentFiles());
}

bool CVexoApp::CreateDocumentFrame() {
    if (m_pMainWnd) return true;
    if (!m_pDocument) {
        m_pDocument = std::make_unique<CVexoDoc>();
        m_pDocument->SetThreads(&m_threads);
    }
    auto frame = std::make_unique<CMainFrame>();
    if (!frame->LoadFrame(IDR_MAINFRAME)) return false;
    m_pView = new CVexoView(m_pDocument.get());
    frame->SetView(m_pView);

    CVexoDoc* doc = m_pDocument.get();
    CVexoView* view = m_pView;
    CMainFrame* raw = frame.get();
    frame->RouteCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    frame->RouteCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    frame->RouteCommand(ID_FILE_SAVE, [doc] { doc->OnFileSave(); });
    frame->RouteCommand(ID_FILE_SAVE_AS, [doc] { doc->OnFileSaveAs(); });
    frame->RouteCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    frame->RouteCommand(ID_APP_EXIT, [raw] { raw->close(); });
    frame->RouteCommand(ID_CONV, [view] { view->OnConv(); });
    frame->RouteCommand(ID_EDIT_COPY_PICTURE, [this] { OnEditCopyPicture(); });
    frame->RouteCommand(ID_VIEW_ZOOM_IN, [view] { view->ZoomIn(); });
    frame->RouteCommand(ID_VIEW_ZOOM_OUT, [view] { view->ZoomOut(); });
    frame->RouteCommand(ID_VIEW_ZOOM_ACTUAL, [view] { view->ZoomActualSize(); });
    frame->RouteCommand(ID_VIEW_ZOOM_FIT, [view] { view->ZoomToFit(); });
    frame->RouteCommand(ID_VIEW_FULL_SCREEN, [raw] { raw->SetFullScreen(!raw->IsFullScreen()); });
    frame->RouteCommand(ID_VIEW_LEAVE_FULL_SCREEN, [raw] { raw->SetFullScreen(false); });
    frame->RouteCommand(ID_FILE_NEXT_PICTURE, [this] { OnBrowseFolder(+1); });
    frame->RouteCommand(ID_FILE_PREVIOUS_PICTURE, [this] { OnBrowseFolder(-1); });
    connect(view, &CVexoView::BrowseRequested, this, &CVexoApp::OnBrowseFolder);
    for (int i = 0; i < kRecentFileCount; ++i) frame->RouteCommand(ID_FILE_MRU_FILE1 + i, [this, i] { OnOpenRecentFile(i); });
    connect(doc, &CVexoDoc::TitleChanged, raw, &CMainFrame::OnUpdateFrameTitle);
    connect(raw, &CMainFrame::FilesDropped, this, [this](const QStringList& paths) {
        for (const QString& path : paths) OpenDocumentFile(path);
    });

    m_pMainWnd = std::move(frame);
    m_pMainWnd->resize(InitialFrameSize());
    RefreshRecentMenu();
    return true;
}

void CVexoApp::InitialUpdateFrame() {
    m_pView->OnInitialUpdate();
    m_pMainWnd->OnUpdateFrameTitle(m_pDocument->GetTitle());
    // A file of several pictures says how many it holds, and which is shown.
    QString position = FolderPositionText(m_pDocument->GetPathName());
    if (m_pDocument->PictureCount() > 1) {
        const QString pictures = QStringLiteral("Picture %1 of %2")
                                     .arg(m_pDocument->PictureIndex() + 1)
                                     .arg(m_pDocument->PictureCount());
        position = position.isEmpty() ? pictures : pictures + QStringLiteral(", file ") + position;
    }
    m_pMainWnd->SetFolderPositionText(position);
    if (!m_pMainWnd->isVisible()) {
        if (!m_pMainWnd->RestorePlacement()) {
            m_pMainWnd->resize(InitialFrameSize());
            m_pMainWnd->show();
        } else if (m_pMainWnd->RestoreMaximized()) {
            m_pMainWnd->showMaximized();
        } else {
            m_pMainWnd->show();
        }
    }
}

QSize CVexoApp::InitialFrameSize() const {
    QSize size(800, 600);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (m_pView != nullptr && m_pDocument && m_pDocument->m_nWidth > 0 && m_pDocument->m_nHeight > 0) {
        // The picture at actual size, in window units, with the menu, the toolbar and
        // the status bar around it; wide enough for the menu and the status panes.
        // The view's own frame lies around the picture too (known once the style has
        // polished the view).
        m_pView->ensurePolished();
        const int frame = 2 * m_pView->frameWidth();
        const QSize picture = m_pView->TotalSizeInWindowUnits() + QSize(frame, frame);
        const int chrome = m_pMainWnd->menuBar()->sizeHint().height() +
                           (m_pMainWnd->m_wndToolBar != nullptr ? m_pMainWnd->m_wndToolBar->sizeHint().height() : 0) +
                           (m_pMainWnd->m_wndStatusBar != nullptr ? m_pMainWnd->m_wndStatusBar->sizeHint().height() : 0);
        const int panes = m_pMainWnd->m_wndStatusBar != nullptr ? m_pMainWnd->m_wndStatusBar->WidthForPaneTexts() : 0;
        size = QSize(std::max({picture.width(), 480, panes}), std::max(picture.height() + chrome, 240));
    }
    if (screen != nullptr) {
        // Room for the window's frame and the desktop's panels: nine tenths of the
        // free area at most.
        const QSize available = screen->availableSize();
        size = size.boundedTo(QSize(available.width() * 9 / 10, available.height() * 9 / 10));
    }
    return size;
}

void CVexoApp::OnFileNew() {
    if (!CreateDocumentFrame()) return;
    m_pDocument->OnNewDocument();
    InitialUpdateFrame();
}

void CVexoApp::OnFileOpen() {
    const QString filter = OpenFilterNameText() + QLatin1Char('|') + OpenFilterExtText() +
                           tr("|All Files (*)|*");
    CFileDialog dialog(true, QString(), QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter);
    if (dialog.DoModal() != IDOK) return;
    OpenDocumentFile(dialog.GetPathName());
}

CVexoDoc* CVexoApp::OpenDocumentFile(const QString& path) { return OpenDocumentFile(path, false); }

CVexoDoc* CVexoApp::OpenDocumentFile(const QString& path, bool /*browsing*/) {
    if (path.isEmpty()) return nullptr;
    if (m_pDocument && m_pDocument->IsLoading()) return nullptr;  // one load at a time
    const bool created = !m_pMainWnd;
    if (!CreateDocumentFrame()) return nullptr;
    // The list and the title keep the whole path, as opening it again needs.
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    if (!m_pDocument->OnOpenDocument(fullPath)) {
        const QString error = m_pDocument->LastLoadError();
        if (created && !m_pDocument->LastLoadWasRefusal()) {
            // Start-up with a file that cannot be read ends without a main window.
            m_pView = nullptr;
            m_pMainWnd.reset();
            VexoMessageBox(error);
            return nullptr;
        }
        // Going on from here steps past the file that failed.
        m_strBrowseFrom = fullPath;
        if (!m_pDocument->m_image.Empty()) {
            // The picture on show stays (browsing goes on past the file); the window
            // says what was passed over.
            m_pView->ShowNotice(error);
            return nullptr;
        }
        m_pDocument->OnNewDocument();
        m_pView->OnInitialUpdate();
        InitialUpdateFrame();
        m_pMainWnd->OnUpdateFrameTitle(QString());
        m_pView->ShowLoadError(error);
        m_pMainWnd->SetFolderPositionText(FolderPositionText(fullPath));
        return nullptr;
    }
    m_strBrowseFrom.clear();
    m_pDocument->SetPathName(fullPath);
    AddToRecentFileList(fullPath);
    InitialUpdateFrame();
    if (!m_pDocument->LastLoadNotice().isEmpty()) m_pView->ShowNotice(m_pDocument->LastLoadNotice());
    return m_pDocument.get();
}

void CVexoApp::OnOpenRecentFile(int index) {
    const QStringList paths = GetRecentFiles();
    if (index < 0 || index >= paths.size()) return;
    if (OpenDocumentFile(paths[index]) == nullptr && m_pRecentFileList) {
        // An entry that no longer opens leaves the list.
        const int now = m_pRecentFileList->Paths().indexOf(paths[index]);
        if (now >= 0) m_pRecentFileList->Remove(now);
        RefreshRecentMenu();
    }
}

void CVexoApp::OnBrowseFolder(int step) {
    if (!m_pDocument || m_pDocument->IsLoading()) return;
    // The pictures inside a Mac file come before the files after it.
    if (m_strBrowseFrom.isEmpty() && m_pDocument->StepPicture(step)) {
        InitialUpdateFrame();
        if (!m_pDocument->LastLoadError().isEmpty()) m_pView->ShowLoadError(m_pDocument->LastLoadError());
        return;
    }
    const QString from = m_strBrowseFrom.isEmpty() ? m_pDocument->GetPathName() : m_strBrowseFrom;
    if (from.isEmpty()) return;
    const QString target = StepInFolder(from, step);
    if (target.isEmpty()) return;  // at the first or last picture: nothing to go to
    // Going back, a file of several pictures is entered at its last.
    if (step < 0) m_pDocument->OpenAtLastPicture();
    OpenDocumentFile(target, true);
}

void CVexoApp::OnEditCopyPicture() {
    if (m_pView == nullptr || m_pView->GetDisplayImage().isNull()) return;
    QGuiApplication::clipboard()->setImage(m_pView->GetDisplayImage());
}

void CVexoApp::OnAppAbout() {
    CAboutDlg about(m_pMainWnd.get());
    about.DoModal();
}
