// The one document: the PICT file that is open and the image decoded from it.
// A document loads from a path: the file is read, scanned and decoded, and its
// screen copy built, on a thread of the load's own while the window goes on
// answering and painting; the picture on show stays until the new one is complete,
// and stays for good when the new one fails. Save and Save As write the format the
// chosen name asks for. The document is never modified, so nothing asks to save it.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "base/buffer_pool.h"
#include "base/image.h"
#include "base/result_codes.h"

class CThreadPool;
struct MacPictureFile;
struct LoadedPicture;

class CVexoDoc : public QObject {
    Q_OBJECT

public:
    explicit CVexoDoc(QObject* parent = nullptr);
    ~CVexoDoc() override;

    // The threads pictures are decoded on (the application's); null: the loading
    // thread alone.
    void SetThreads(CThreadPool* threads) { m_pThreads = threads; }
    CThreadPool* Threads() const { return m_pThreads; }

    // The picture's size 0; frees nothing.
    void ResetPicture();
    // Lets the file's bytes and the image go, with every block kept for reuse, then
    // ResetPicture.
    void FreePicture();

    // The framework's New: an untitled document without a picture.
    bool OnNewDocument();
    // Loads the picture of `path`, answering events until it is done (the window
    // repaints; IsLoading() is true meanwhile). False when the file cannot be read
    // or is not a picture this program reads: the document is then left as it was
    // and LastLoadError() says why, with the reason beside the code.
    bool OnOpenDocument(const QString& path);
    bool IsLoading() const { return m_bLoading; }
    const QString& LastLoadError() const { return m_strLoadError; }
    // What could not be read beside the pictures of the Mac file just opened.
    const QString& LastLoadNotice() const { return m_strLoadNotice; }
    // Whether the last load failed on the picture itself (a scanner code), the file
    // having been read.
    bool LastLoadWasRefusal() const { return m_bLoadRefused; }
    // The screen copy built with the picture, handed over once (null afterwards, or
    // when the picture came another way).
    QImage TakePreparedDisplay() { return std::exchange(m_preparedDisplay, QImage()); }

    void OnFileSave();
    void OnFileSaveAs();
    // Writes the picture to `path` in the format its name asks for (see OnFileSaveAs).
    void WriteImageTo(const QString& path);
    bool HoldsJpegBands() const { return m_bJpegBands; }

    const QString& GetTitle() const { return m_strTitle; }
    void SetTitle(const QString& title);
    const QString& GetPathName() const { return m_strPathName; }
    // Takes the file's name as the title.
    void SetPathName(const QString& path);
    // Tells the views the picture or the title changed.
    void UpdateAllViews();

    // A Mac file of several pictures (a resource file, MacBinary, BinHex,
    // AppleSingle, or a file with its AppleDouble): how many it holds (0 for a
    // plain file), which is shown, and a step to the one `step` away. False, with
    // nothing changed, when there is none there (the first or last is shown). A
    // picture that does not decode is shown as its reason (LastLoadError), in
    // place of the one before.
    int PictureCount() const;
    int PictureIndex() const { return m_nPictureIndex; }
    bool StepPicture(int step);
    // The next Mac file opened shows its last picture first (stepping backwards).
    void OpenAtLastPicture() { m_bOpenAtLast = true; }

    // The blocks of the picture on show and of a load under way are kept here for
    // the decodes that follow, until a picture is let go (FreePicture): the viewer
    // holds no more than the picture it shows. Declared before the blocks it holds.
    CBufferPool m_buffers;
    CImage m_image{&m_buffers};  // the decoded picture; empty when none
    int32_t m_nBands = 0;
    int32_t m_nBits = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    CByteBlock m_fileData{&m_buffers};  // the file's bytes: the JPEG data a save as JPEG writes
    int32_t m_nPictOffset = 0;
    int32_t m_nPictLength = 0;

signals:
    // A load begins (the file's name) or has ended.
    void LoadStarted(const QString& name);
    void LoadEnded();
    // The buffers are about to go: views drop what they built from them.
    void PictureFreed();
    void TitleChanged(const QString& title);
    void ViewsNeedUpdate();

private:
    CThreadPool* m_pThreads = nullptr;
    void Adopt(LoadedPicture& loaded);
    // A load that is not shown: its blocks go back to the heap, not to the pool.
    void Discard(LoadedPicture& loaded);
    // Runs `load` on a thread of its own while the window goes on painting (user
    // input waits), with IsLoading() true and LoadStarted/LoadEnded around it.
    void LoadOffTheWindowThread(const QString& name, const std::function<void()>& load);
    QString PictureTitle() const;

    // Shared with a picture's decode on the load's thread, which may outlive the
    // document's hold on it (a New while it runs).
    std::shared_ptr<const MacPictureFile> m_pMacFile;
    int m_nPictureIndex = 0;
    bool m_bOpenAtLast = false;
    QString m_strLoadNotice;

    QString m_strTitle;
    QString m_strPathName;
    QString m_strLoadError;
    QImage m_preparedDisplay;
    bool m_bLoading = false;
    bool m_bLoadRefused = false;
    bool m_bJpegBands = false;  // the picture is QuickTime JPEG bands: it can be saved as its JPEG data
};

// The framework's message for a file that could not be opened, read or written.
QString FileErrorText(const QString& path, FileCause cause, bool saving);
