// The application: starts the program, binds the one document, frame and view
// (created with the first New or Open and reused for every later one), opens files
// from the menu, the recent-file list, the command line and drops, and shows the
// About box.
#pragma once

#include "base/thread_pool.h"
#include "platform/profile.h"
#include "ui/recent_file_list.h"

#include <QObject>
#include <QString>

#include <memory>

class CMainFrame;
class CVexoDoc;
class CVexoView;

class CVexoApp : public QObject {
    Q_OBJECT

public:
    // The profile is the default one: construct after XDG_CONFIG_HOME is final.
    CVexoApp();
    ~CVexoApp() override;
    CVexoApp(const CVexoApp&) = delete;
    CVexoApp& operator=(const CVexoApp&) = delete;

    // `fileName` is the command line's file, or empty. True as long as start-up ran;
    // when the file could not be opened there is no main window afterwards.
    bool InitInstance(const QString& fileName);

    void OnFileNew();
    void OnFileOpen();
    // Opens through the document's open path; the document on success, else null
    // (the reason has been shown).
    CVexoDoc* OpenDocumentFile(const QString& path);
    // `browsing`: a step to the next or previous picture, after which a picture that
    // fails leaves the one on show in place.
    CVexoDoc* OpenDocumentFile(const QString& path, bool browsing);
    void OnOpenRecentFile(int index);
    void OnAppAbout();
    // The next (+1) or previous (-1) PICT file of the open picture's folder.
    void OnBrowseFolder(int step);
    // The picture on show to the clipboard, as an image.
    void OnEditCopyPicture();

    void LoadStdProfileSettings(int maxEntries);
    void AddToRecentFileList(const QString& path);
    QStringList GetRecentFiles() const;

    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }
    CVexoDoc* GetDocument() const { return m_pDocument.get(); }
    CVexoView* GetView() const { return m_pView; }

    // The one application object while it exists, else null.
    static CVexoApp* Instance();

private:
    // The single-document template: document, frame and view, made once.
    bool CreateDocumentFrame();
    void InitialUpdateFrame();
    void RefreshRecentMenu();
    // The frame's first size: the picture with the menu and bars around it, within
    // the screen; 800 x 600 without a picture.
    QSize InitialFrameSize() const;

    // The threads the document's pictures and the conversion dialog's runs use;
    // outlives the document.
    CThreadPool m_threads;
    CProfile m_profile;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::unique_ptr<CVexoDoc> m_pDocument;  // outlives the frame and its view
    std::unique_ptr<CMainFrame> m_pMainWnd;
    CVexoView* m_pView = nullptr;  // owned by the frame
    QString m_strBrowseFrom;  // the file that failed last, where browsing goes on from
};
