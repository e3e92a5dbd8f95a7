// The one document: the PICT file that is open and the BMP image decoded from it.
// Loading runs the scanner and the decode dispatch; Save and Save As write the BMP
// image unchanged. The document is never modified, so nothing ever asks to save it.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class CArchive;
class CFile;
struct MacPictureFile;

class CVexoDoc : public QObject {
    Q_OBJECT

public:
    explicit CVexoDoc(QObject* parent = nullptr);
    ~CVexoDoc() override;

    // Sets both pointers null and the size 0; frees nothing.
    void ResetPicture();
    // Frees the file buffer, then the image buffer, then ResetPicture.
    void FreePicture();

    // The framework's New: an untitled document without a picture.
    bool OnNewDocument();
    // The framework's open path: opens the file and loads it through Serialize.
    // False, with the reason already shown, when the file cannot be opened or read;
    // when the file could not even be opened the document is left as it was.
    bool OnOpenDocument(const QString& path);
    // Loading only: scans and decodes the archive's file; a scan error frees
    // everything and shows "File Invalid %d". Nothing happens when storing.
    void Serialize(CArchive& ar);

    void OnFileSave();
    void OnFileSaveAs();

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
    // nothing changed, when there is none there (the first or last is shown).
    int PictureCount() const;
    int PictureIndex() const { return m_nPictureIndex; }
    bool StepPicture(int step);
    // The next Mac file opened shows its last picture first (stepping backwards).
    void OpenAtLastPicture() { m_bOpenAtLast = true; }

    uint8_t* m_pImage = nullptr;
    int32_t m_nImageSize = 0;
    int32_t m_nImageCapacity = 0;
    int32_t m_nBands = 0;
    int32_t m_nBits = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    uint8_t* m_pFileData = nullptr;
    int32_t m_nFileCapacity = 0;
    int32_t m_nPictOffset = 0;
    int32_t m_nPictLength = 0;

signals:
    // The buffers are about to go: views drop what they built from them.
    void PictureFreed();
    void TitleChanged(const QString& title);
    void ViewsNeedUpdate();

private:
    void WriteImageTo(const QString& path);
    // The Mac file's pictures are listed and the first (or last) shown; false when
    // it holds none and only a loose check took it for a Mac file.
    bool OpenMacFile(const QString& path, bool weak);
    void ShowMacPicture(int index);
    QString PictureTitle() const;

    std::unique_ptr<MacPictureFile> m_pMacFile;
    int m_nPictureIndex = 0;
    bool m_bOpenAtLast = false;

    QString m_strTitle;
    QString m_strPathName;
};

// The framework's message for a file that could not be opened, read or written.
QString FileErrorText(const QString& path, int cause, bool saving);
