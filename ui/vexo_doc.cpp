#include "ui/vexo_doc.h"

#include "base/bmp_image.h"
#include "convert/output_naming.h"
#include "draw/render_picture.h"
#include "convert/pixel_limit.h"
#include "convert/png_output.h"
#include "pict/decode_pict.h"
#include "pict/load_pict.h"
#include "pict/pict_scanner.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "platform/replacing_file.h"
#include "ui/archive.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/resource.h"
#include "ui/wait_cursor.h"

#include <QFile>
#include <QFileInfo>

#include <new>
#include <string>

namespace {

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

QString FileErrorText(const QString& path, int cause, bool saving) {
    switch (cause) {
    case CFileException::fileNotFound: return QStringLiteral("%1\nThe file could not be found.").arg(path);
    case CFileException::badPath: return QStringLiteral("%1\nThe path is not valid.").arg(path);
    case CFileException::accessDenied: return QStringLiteral("%1\nAccess to the file was denied.").arg(path);
    case CFileException::diskFull: return QStringLiteral("%1\nThere is not enough space on the disk.").arg(path);
    case CFileException::hardIO: return QStringLiteral("%1\nThe device reported an input/output error.").arg(path);
    default: break;
    }
    return saving ? QStringLiteral("%1\nThe file could not be saved.").arg(path)
                  : QStringLiteral("%1\nThe file could not be opened.").arg(path);
}

CVexoDoc::CVexoDoc(QObject* parent) : QObject(parent) { ResetPicture(); }

CVexoDoc::~CVexoDoc() { FreePicture(); }

void CVexoDoc::ResetPicture() {
    m_pFileData = nullptr;
    m_pImage = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
}

void CVexoDoc::FreePicture() {
    // Views may hold an image built from these buffers; they let go first.
    emit PictureFreed();
    FreeBuffer(m_pFileData, m_nFileCapacity);
    FreeBuffer(m_pImage, m_nImageCapacity);
    m_nImageSize = 0;
    ResetPicture();
}

bool CVexoDoc::OnNewDocument() {
    m_strPathName.clear();
    SetTitle(UntitledText());
    FreePicture();
    return true;
}

bool CVexoDoc::OnOpenDocument(const QString& path) {
    CFile file;
    try {
        file.Open(NativePath(path), CFile::modeRead | CFile::typeBinary);
    } catch (const CFileException& e) {
        // Nothing was touched yet: the picture on show stays.
        VexoMessageBox(FileErrorText(path, e.m_cause, false));
        return false;
    }
    // Exceptions must not cross the event loop: a read that fails part-way (an I/O
    // error, a folder opened as a file) or a picture too large for memory ends as a
    // message and an empty untitled document, never as a half-loaded picture.
    QString failure;
    try {
        CArchive ar(&file, CArchive::load);
        Serialize(ar);
        file.Abort();  // opened for reading: nothing is pending, and a picture read whole stays loaded
        return true;
    } catch (const CFileException& e) {
        failure = FileErrorText(path, e.m_cause, false);
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("%1\nThere is not enough memory to open the file.").arg(path);
    }
    file.Abort();
    OnNewDocument();
    VexoMessageBox(failure);
    return false;
}

void CVexoDoc::Serialize(CArchive& ar) {
    if (!ar.IsLoading()) return;  // the document never writes a PICT
    FreePicture();
    ar.Flush();
    PictScan scan;
    PictDecode decoded;
    const int result = LoadPict(*ar.GetFile(), PictBuffers{m_pFileData, m_nFileCapacity, m_pImage, m_nImageCapacity},
                                scan, decoded, PixelLimitOf(CProfile().GetProfileString("Option", "maxpixels", "")),
                                PictLoad::kScanAndDecode, RenderPict);
    if (result != 0 || m_pImage == nullptr) {
        FreePicture();
        VexoMessageBox(QString::asprintf("File Invalid %d", result != 0 ? result : static_cast<int>(kScanBadSize)));
        return;
    }
    m_nImageSize = decoded.imageLength;
    m_nBands = decoded.bandCount;
    m_nBits = scan.bits;
    m_nWidth = scan.width;
    m_nHeight = scan.height;
    m_nPictOffset = scan.offset;
    m_nPictLength = scan.length;
}

void CVexoDoc::OnFileSave() { OnFileSaveAs(); }

void CVexoDoc::OnFileSaveAs() {
    if (m_pImage == nullptr || m_nImageSize <= 0) return;
    // The picture's own name with .bmp, in its folder, named as a conversion would
    // name it (photo.pct -> photo.bmp).
    QString suggestion = QStringLiteral("*.bmp");
    if (!m_strPathName.isEmpty()) {
        const PathParts parts = SplitPath(m_strPathName.toStdString());
        suggestion = QString::fromStdString(parts.directory + MakeOutputBaseName(parts.baseName, parts.extension)) +
                     QStringLiteral(".bmp");
    }
    CFileDialog dialog(false, QStringLiteral(".bmp"), suggestion, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       SaveFilterText());
    if (dialog.DoModal() != IDOK) return;
    WriteImageTo(dialog.GetPathName());
}

void CVexoDoc::WriteImageTo(const QString& chosen) {
    // A link is saved through: the file it points to is the one replaced.
    QString target = chosen;
    const QFileInfo chosenInfo(chosen);
    if (chosenInfo.isSymLink() && chosenInfo.exists()) target = chosenInfo.canonicalFilePath();
    const QFileInfo targetInfo(target);

    // A full disk or an I/O error must never leave a truncated BMP in place of the
    // file the user chose to replace.
    CWaitCursor wait;
    try {
        CReplacingFile output(NativePath(targetInfo.absolutePath()));
        // A name ending in .png gets a PNG of the same pixels; any other name the BMP
        // image as it is.
        if (QFileInfo(chosen).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
            WriteBmpImageAsPng(m_pImage, m_nImageSize, output.File());
        } else {
            output.File().Write(m_pImage, static_cast<uint32_t>(m_nImageSize));
        }
        output.Commit(NativePath(targetInfo.absoluteFilePath()));
    } catch (const CFileException& e) {
        VexoMessageBox(FileErrorText(chosen, e.m_cause, true));
    }
}

void CVexoDoc::SetTitle(const QString& title) {
    m_strTitle = title;
    emit TitleChanged(m_strTitle);
}

void CVexoDoc::SetPathName(const QString& path) {
    m_strPathName = path;
    SetTitle(QFileInfo(path).fileName());
}

void CVexoDoc::UpdateAllViews() { emit ViewsNeedUpdate(); }
