#include "ui/vexo_doc.h"

#include "base/bmp_image.h"
#include "convert/mac_pictures.h"
#include "convert/output_naming.h"
#include "convert/pixel_limit.h"
#include "mac/mac_text.h"
#include "convert/png_output.h"
#include "pict/decode_pict.h"
#include "pict/load_pict.h"
#include "pict/pict_scan_steps.h"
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

int CVexoDoc::PictureCount() const { return m_pMacFile ? static_cast<int>(m_pMacFile->pictures.size()) : 0; }

bool CVexoDoc::StepPicture(int step) {
    const int target = m_nPictureIndex + step;
    if (!m_pMacFile || target < 0 || target >= PictureCount()) return false;
    ShowMacPicture(target);
    SetTitle(QFileInfo(m_strPathName).fileName() + PictureTitle());
    return true;
}

QString CVexoDoc::PictureTitle() const {
    if (!m_pMacFile || m_nPictureIndex >= PictureCount()) return QString();
    const MacPicture& picture = m_pMacFile->pictures[static_cast<size_t>(m_nPictureIndex)];
    // A data fork alone is the file's picture, as a plain file's would be.
    if (picture.fork == PictureFork::kData && PictureCount() == 1) return QString();
    return QStringLiteral(" \u2014 ") + QString::fromStdString(MacPictureLabel(picture));
}

bool CVexoDoc::OpenMacFile(const QString& path, bool weak) {
    auto mac = std::make_unique<MacPictureFile>(ReadMacPictures(NativePath(path)));
    if (mac->pictures.empty()) {
        PictScan scan;
        const bool picture =
            ScanPictMemory(mac->fileBytes.data(), static_cast<int32_t>(mac->fileBytes.size()), scan) == kScanOk;
        if (weak && (picture || mac->errors.empty())) return false;
        FreePicture();
        m_pMacFile.reset();
        QString message = mac->errors.empty() ? QStringLiteral("No PICT picture in it.")
                                              : QString::fromStdString(mac->errors.front());
        VexoMessageBox(message);
        return true;
    }
    for (const std::string& error : mac->errors) VexoMessageBox(QString::fromStdString(error));
    m_pMacFile = std::move(mac);
    ShowMacPicture(m_bOpenAtLast ? PictureCount() - 1 : 0);
    return true;
}

void CVexoDoc::ShowMacPicture(int index) {
    FreePicture();
    m_nPictureIndex = index;
    const MacPicture& picture = m_pMacFile->pictures[static_cast<size_t>(index)];
    PictScan scan;
    PictDecode decoded;
    const int result =
        LoadPictBytes(picture.data, picture.size, PictBuffers{m_pFileData, m_nFileCapacity, m_pImage, m_nImageCapacity},
                      scan, decoded, PixelLimitOf(CProfile().GetProfileString("Option", "maxpixels", "")));
    if (result != 0 || m_pImage == nullptr) {
        FreePicture();
        VexoMessageBox(QString::fromStdString(MacPictureLabel(picture)) +
                       QString::asprintf(": File Invalid %d", result != 0 ? result : static_cast<int>(kScanBadSize)));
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
    m_pMacFile.reset();
    m_nPictureIndex = 0;
    SetTitle(UntitledText());
    FreePicture();
    return true;
}

bool CVexoDoc::OnOpenDocument(const QString& path) {
    const bool openAtLast = m_bOpenAtLast;
    m_bOpenAtLast = false;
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
        // A Mac file is read whole and shows its pictures one at a time.
        bool weak = false;
        if (IsMacPictureInput(file, NativePath(path), weak)) {
            m_bOpenAtLast = openAtLast;
            const bool shown = OpenMacFile(path, weak);
            m_bOpenAtLast = false;
            if (shown) {
                file.Abort();
                return true;
            }
        }
        m_pMacFile.reset();
        m_nPictureIndex = 0;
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
                                scan, decoded, PixelLimitOf(CProfile().GetProfileString("Option", "maxpixels", "")));
    if (result != 0 || m_pImage == nullptr) {
        FreePicture();
        VexoMessageBox(QString::asprintf("File Invalid %d", result != 0 ? result : static_cast<int>(kScanBadSize)));
        return;
    }
    m_nImageSize = decoded.imageLength;
    m_nBands = decoded.bandCount;
    m_nBits = ShownDepth(scan);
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
        std::string base = MakeOutputBaseName(parts.baseName, parts.extension);
        // A picture of a Mac file: the name the converter gives it.
        if (m_pMacFile && m_nPictureIndex < PictureCount()) {
            const MacPicture& picture = m_pMacFile->pictures[static_cast<size_t>(m_nPictureIndex)];
            base = MacFileOutputBase(m_strPathName.toStdString());
            if (picture.fork == PictureFork::kResource)
                base = ResourceOutputBaseName(base, MacTypeText(picture.type), picture.id, picture.name);
        }
        suggestion = QString::fromStdString(parts.directory + base) + QStringLiteral(".bmp");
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
    SetTitle(QFileInfo(path).fileName() + PictureTitle());
}

void CVexoDoc::UpdateAllViews() { emit ViewsNeedUpdate(); }
