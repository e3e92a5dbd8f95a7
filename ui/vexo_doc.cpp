#include "ui/vexo_doc.h"

#include <algorithm>

#include "bmp/bmp_file.h"
#include "convert/conversion_settings.h"
#include "convert/mac_pictures.h"
#include "convert/output_naming.h"
#include "draw/render_picture.h"
#include "convert/pixel_limit.h"
#include "convert/png_output.h"
#include "jpeg/band_decoder.h"
#include "pict/compressed_records.h"
#include "pict/decode_pict.h"
#include "pict/load_pict.h"
#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"
#include "mac/mac_text.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "platform/replacing_file.h"
#include "convert/refusal_reasons.h"
#include "ui/bmp_display.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/resource.h"
#include "ui/wait_cursor.h"

#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include <functional>
#include <memory>

#include <new>
#include <string>

namespace {

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

QString FileErrorText(const QString& path, FileCause cause, bool saving) {
    // The causes' texts are the conversion's table of file errors, shared with the
    // command line and the dialog's log.
    const char* text = FileCauseTextOf(cause).viewerText;
    if (text != nullptr) return path + QLatin1Char('\n') + CVexoDoc::tr(text);
    return saving ? CVexoDoc::tr("%1\nThe file could not be saved.").arg(path)
                  : CVexoDoc::tr("%1\nThe file could not be opened.").arg(path);
}

CVexoDoc::CVexoDoc(QObject* parent) : QObject(parent) { ResetPicture(); }

CVexoDoc::~CVexoDoc() { FreePicture(); }

void CVexoDoc::ResetPicture() {
    m_nWidth = 0;
    m_nHeight = 0;
}

void CVexoDoc::FreePicture() {
    // Views may hold an image built from these buffers; they let go first.
    emit PictureFreed();
    m_preparedDisplay = QImage();
    m_bJpegBands = false;
    m_fileData.Free();
    m_image.Free();
    m_buffers.Release();
    ResetPicture();
}

bool CVexoDoc::OnNewDocument() {
    m_strPathName.clear();
    m_pMacFile.reset();
    m_nPictureIndex = 0;
    m_bOpenAtLast = false;
    SetTitle(UntitledText());
    FreePicture();
    return true;
}

// One picture read, scanned and decoded on the load's thread: the document takes its
// buffers when it is complete, or they go with it.
struct LoadedPicture {
    // Its blocks come from the document's pool.
    explicit LoadedPicture(CBufferPool* pool) : buffers{CByteBlock(pool), CImage(pool)} {}
    LoadedPicture(const LoadedPicture&) = delete;
    LoadedPicture& operator=(const LoadedPicture&) = delete;

    PictBuffers buffers;  // the file's bytes and the image
    PictScan scan;
    PictDecode decoded;
    QImage display;
    QString error;  // empty when the picture is complete
    bool refused = false;  // read, but not a picture this program reads
    // A Mac file: its pictures, the one decoded, and what could not be read beside
    // them (said once, above the picture).
    std::unique_ptr<MacPictureFile> mac;
    int pictureIndex = 0;
    QString notice;
};

namespace {

// What a load's decode is given: the document's threads and pixel limit, and the
// pool the load's blocks come from.
DecodeContext ContextFor(const LoadedPicture& out, DecodeContext context) {
    context.buffers = out.buffers.image.Pool();
    return context;
}

QString RefusalText(ScanResult result) {
    const std::string code = "File Invalid " + std::to_string(UserNumber(result != kScanOk ? result : kScanBadSize));
    return QString::fromStdString(ExplainMessage(code));
}

// One picture of a Mac file, decoded from the bytes already read.
void DecodeMacPicture(const MacPictureFile& mac, int index, const DecodeContext& context, LoadedPicture& out) {
    const MacPicture& picture = mac.pictures[static_cast<size_t>(index)];
    const ScanResult result = LoadPictBytes(picture.data, picture.size, out.buffers, out.scan, out.decoded,
                                            ContextFor(out, context), PictLoad::kScanAndDecode, RenderPict);
    if (result != kScanOk || out.buffers.image.Empty()) {
        out.error = QString::fromStdString(MacPictureLabel(picture)) + QStringLiteral(": ") + RefusalText(result);
        out.refused = true;
        return;
    }
    out.display = DisplayImageOf(out.buffers.image);
    if (out.display.isNull()) out.error = CVexoDoc::tr("not enough memory to show the picture");
}

// A Mac file (a container, or a file with its AppleDouble) is read whole and shows
// its pictures one at a time. False when it is to be read as a plain picture after
// all: only a loose check took it for a Mac file, and it holds no picture of its own.
bool LoadMacFile(CFile& file, const QString& path, const DecodeContext& context, bool atLast, LoadedPicture& out) {
    bool weak = false;
    if (!IsMacPictureInput(file, NativePath(path), weak)) return false;
    auto mac = std::make_unique<MacPictureFile>(ReadMacPictures(NativePath(path)));
    if (mac->pictures.empty()) {
        PictScan scan;
        const bool picture =
            ScanPict(mac->fileBytes.data(), static_cast<int32_t>(mac->fileBytes.size()), scan) == kScanOk;
        if (weak && (picture || mac->errors.empty())) return false;
        out.error = mac->errors.empty() ? CVexoDoc::tr("no PICT picture in it")
                                        : QString::fromStdString(mac->errors.front());
        out.refused = true;
        return true;
    }
    for (const std::string& error : mac->errors) {
        if (!out.notice.isEmpty()) out.notice += QLatin1Char('\n');
        out.notice += QString::fromStdString(error);
    }
    out.pictureIndex = atLast ? static_cast<int>(mac->pictures.size()) - 1 : 0;
    DecodeMacPicture(*mac, out.pictureIndex, context, out);
    out.mac = std::move(mac);
    return true;
}

void LoadPicture(const QString& path, const DecodeContext& context, bool atLast, LoadedPicture& out) {
    try {
        CFile file;
        file.Open(NativePath(path), CFile::modeRead | CFile::typeBinary);
        if (LoadMacFile(file, path, context, atLast, out)) {
            file.Abort();
            return;
        }
        const uint64_t length = file.GetLength();
        const ScanResult result = LoadPict(file, out.buffers, out.scan, out.decoded, ContextFor(out, context),
                                           PictLoad::kScanAndDecode, RenderPict);
        file.Abort();  // opened for reading: nothing is pending
        if (result != kScanOk || out.buffers.image.Empty()) {
            out.error = RefusalText(result);
            // What the file is, from its first bytes, as the converter says it.
            const uint8_t* fileData = out.buffers.fileData.Data();
            if (result != kScanOk && fileData != nullptr && result != kScanCodecNotDecoded) {
                const uint64_t looked = std::min<uint64_t>(
                    {length, 4096, static_cast<uint64_t>(std::max(out.buffers.fileData.Capacity(), 0))});
                out.error = QString::fromStdString(RefusalMessage(result, fileData, static_cast<size_t>(looked),
                                                                  out.scan.width, out.scan.height, context.maxPixels,
                                                                  "Option/maxpixels"));
            }
            out.refused = true;
            return;
        }
        // The screen's copy too, so that nothing of the size of the picture is left
        // for the window's thread.
        out.display = DisplayImageOf(out.buffers.image);
        if (out.display.isNull()) out.error = CVexoDoc::tr("not enough memory to show the picture");
    } catch (const CFileException& e) {
        out.error = QString::fromStdString(FileCauseReason(e.m_cause));
    } catch (const std::bad_alloc&) {
        out.error = CVexoDoc::tr("not enough memory to open the file");
    }
}

}  // namespace

void CVexoDoc::LoadOffTheWindowThread(const QString& name, const std::function<void()>& load) {
    m_bLoading = true;
    emit LoadStarted(name);
    {
        // The window goes on answering and painting while the picture loads; the
        // commands that would start another load wait for this one (IsLoading).
        QEventLoop wait;
        QThread* worker = QThread::create(load);
        QObject::connect(worker, &QThread::finished, &wait, &QEventLoop::quit, Qt::QueuedConnection);
        worker->start();
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        worker->wait();
        delete worker;
    }
    m_bLoading = false;
    emit LoadEnded();
}

bool CVexoDoc::OnOpenDocument(const QString& path) {
    const bool atLast = std::exchange(m_bOpenAtLast, false);
    if (m_bLoading) return false;
    m_strLoadError.clear();
    m_strLoadNotice.clear();
    m_bLoadRefused = false;
    DecodeContext context;
    context.threads = m_pThreads;
    context.maxPixels = ReadOutputSettings(CProfile().SectionReader("Option")).maxPixels;
    auto loaded = std::make_unique<LoadedPicture>(&m_buffers);
    LoadedPicture* target = loaded.get();
    LoadOffTheWindowThread(QFileInfo(path).fileName(),
                           [path, context, atLast, target] { LoadPicture(path, context, atLast, *target); });
    if (!loaded->error.isEmpty()) {
        Discard(*loaded);
        m_strLoadError = tr("%1\n%2").arg(QFileInfo(path).fileName(), loaded->error);
        m_bLoadRefused = loaded->refused;
        return false;
    }
    m_strLoadNotice = loaded->notice;
    m_pMacFile = std::move(loaded->mac);
    m_nPictureIndex = loaded->pictureIndex;
    Adopt(*loaded);
    return true;
}

void CVexoDoc::Discard(LoadedPicture& loaded) {
    loaded.buffers.image.Free();
    loaded.buffers.fileData.Free();
    m_buffers.Release();
}

void CVexoDoc::Adopt(LoadedPicture& loaded) {
    FreePicture();
    m_fileData = std::move(loaded.buffers.fileData);
    m_image = std::move(loaded.buffers.image);
    m_nBands = loaded.decoded.bandCount;
    m_nBits = ShownDepth(loaded.scan);
    m_nWidth = loaded.scan.width;
    m_nHeight = loaded.scan.height;
    m_nPictOffset = loaded.scan.offset;
    m_nPictLength = loaded.scan.length;
    m_bJpegBands = ::HoldsJpegBands(loaded.scan);
    m_preparedDisplay = std::move(loaded.display);
}

int CVexoDoc::PictureCount() const { return m_pMacFile ? static_cast<int>(m_pMacFile->pictures.size()) : 0; }

bool CVexoDoc::StepPicture(int step) {
    const int target = m_nPictureIndex + step;
    if (!m_pMacFile || m_bLoading || target < 0 || target >= PictureCount()) return false;
    m_strLoadError.clear();
    m_strLoadNotice.clear();
    m_bLoadRefused = false;
    // The file's bytes are in memory already, but one picture may be of any size: it
    // decodes off the window's thread, as a load from a file does.
    LoadedPicture loaded(&m_buffers);
    DecodeContext context;
    context.threads = m_pThreads;
    context.maxPixels = ReadOutputSettings(CProfile().SectionReader("Option")).maxPixels;
    const std::shared_ptr<const MacPictureFile> mac = m_pMacFile;
    LoadedPicture* out = &loaded;
    LoadOffTheWindowThread(QFileInfo(m_strPathName).fileName(), [mac, target, context, out] {
        try {
            DecodeMacPicture(*mac, target, context, *out);
        } catch (const std::bad_alloc&) {
            out->error = tr("not enough memory to open the picture");
        }
    });
    // The window went on while the picture decoded: a document that has let go of
    // this file meanwhile (New, or another file) has nothing to step through.
    if (m_pMacFile != mac) {
        Discard(loaded);
        return false;
    }
    m_nPictureIndex = target;
    if (!loaded.error.isEmpty()) {
        // The step is taken (the next one goes on from here), and the picture that
        // does not decode takes the window with its reason: the title names it, so the
        // one before must not stay on show under its name (nor be saved as it).
        m_strLoadError = tr("%1\n%2").arg(QFileInfo(m_strPathName).fileName(), loaded.error);
        m_bLoadRefused = loaded.refused;
        FreePicture();
        Discard(loaded);
    } else {
        Adopt(loaded);
    }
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

void CVexoDoc::OnFileSave() { OnFileSaveAs(); }

void CVexoDoc::OnFileSaveAs() {
    if (m_image.Empty()) return;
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
                       m_bJpegBands ? SaveFilterTextWithJpeg() : SaveFilterText());
    if (dialog.DoModal() != IDOK) return;
    WriteImageTo(dialog.GetPathName());
}

void CVexoDoc::WriteImageTo(const QString& chosen) {
    // The name says the format: .png a PNG of the same pixels, .jpg the picture's own
    // JPEG data undecoded (only a picture of JPEG bands has any), .bmp or no
    // extension the BMP image as it is. Any other is refused rather than written as
    // a BMP under a name that says otherwise.
    const std::string suffix = QFileInfo(chosen).suffix().toStdString();
    enum class Format { bmp, png, jpeg } format = Format::bmp;
    if (EqualsNoCase(suffix, "png")) {
        format = Format::png;
    } else if (EqualsNoCase(suffix, "jpg") || EqualsNoCase(suffix, "jpeg")) {
        if (!m_bJpegBands) {
            VexoMessageBox(tr("%1\nOnly a QuickTime JPEG picture can be saved as JPEG (its JPEG data, not decoded); "
                              "this picture can be saved as .bmp or .png.")
                               .arg(chosen));
            return;
        }
        format = Format::jpeg;
    } else if (!suffix.empty() && !EqualsNoCase(suffix, "bmp")) {
        VexoMessageBox(tr("%1\nPictures are saved as .bmp, .png or, for QuickTime JPEG pictures, .jpg.").arg(chosen));
        return;
    }

    // A link is saved through: the file it points to is the one replaced.
    QString target = chosen;
    const QFileInfo chosenInfo(chosen);
    if (chosenInfo.isSymLink() && chosenInfo.exists()) target = chosenInfo.canonicalFilePath();
    const QFileInfo targetInfo(target);

    // A full disk or an I/O error must never leave a truncated file in place of the
    // one the user chose to replace.
    CWaitCursor wait;
    try {
        CReplacingFile output(NativePath(targetInfo.absolutePath()));
        switch (format) {
        case Format::png: WriteImageAsPng(m_image, output.File()); break;
        case Format::jpeg: {
            const uint8_t* firstRecord = m_fileData.Data() + m_nPictOffset;
            if (ReadOutputSettings(CProfile().SectionReader("Option")).jpegForm == JpegForm::multi) {
                // The bands' streams as stored, back to back, as a conversion writes them.
                CompressedRecordWalk walk(firstRecord, m_nPictLength);
                CompressedRecord record;
                while (walk.Next(record)) output.File().Write(record.jpegData, static_cast<uint32_t>(record.dataSize));
            } else {
                auto decoder = std::make_unique<JpegBandDecoder>();
                const std::vector<ByteSpan> bands = CollectBandSpans(firstRecord, m_nPictLength);
                JoinPicture(*decoder, AsBandList(bands), output.File(), m_nWidth, m_nHeight, m_pThreads);
            }
            break;
        }
        case Format::bmp: {
            CFile& out = output.File();
            WriteBmp(m_image,
                     [&out](const uint8_t* bytes, size_t count) { out.Write(bytes, static_cast<uint32_t>(count)); });
            break;
        }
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
