#include "plugins/qt/pict_image_handler.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QVariant>
#include <cstdint>
#include <new>

#include "vexo/vexo.h"

namespace {
// Enough for the check at 522 (the version opcode and version).
constexpr qint64 kSniffBytes = 526;
// The largest file libvexo reads (2 GB).
constexpr qint64 kMaxFileBytes = INT32_MAX;

// The rest of the device, unless it is more than a picture may be: a file that size is
// refused before its bytes are held, as libvexo refuses it, and not read whole into
// the host's memory (where a failed allocation would end the host program). A
// sequential device is read in growing steps and given up once past the limit.
bool ReadDevice(QIODevice* device, QByteArray& bytes) {
    if (!device->isSequential()) {
        if (device->size() - device->pos() > kMaxFileBytes) return false;
        bytes = device->readAll();
        return true;
    }
    qint64 have = 0;
    qint64 step = qint64{1} << 16;
    for (;;) {
        if (bytes.size() - have < step) bytes.resize(static_cast<qsizetype>(have + step));
        const qint64 got = device->read(bytes.data() + have, bytes.size() - have);
        if (got <= 0) break;
        have += got;
        if (have > kMaxFileBytes) return false;
        step = have < (qint64{1} << 26) ? have : (qint64{1} << 26);
    }
    bytes.resize(static_cast<qsizetype>(have));
    return true;
}
}  // namespace

CPictImageHandler::~CPictImageHandler() { vexo_close(m_picture); }

bool CPictImageHandler::canRead(QIODevice* device) {
    if (device == nullptr) return false;
    const QByteArray head = device->peek(kSniffBytes);
    return vexo_sniff(head.constData(), static_cast<size_t>(head.size())) != 0;
}

bool CPictImageHandler::canRead() const {
    if (m_picture != nullptr) return true;
    if (m_loaded) return false;
    // A picture still in its Mac file (MacBinary, BinHex, AppleSingle, a resource
    // file) shows no version opcode where the check looks: a device this handler was
    // made for (by the name's suffix) is opened to tell.
    if (!canRead(device()) && !Load()) return false;
    setFormat("pict");
    return true;
}

bool CPictImageHandler::Load() const {
    if (m_loaded) return m_picture != nullptr;
    m_loaded = true;
    if (device() == nullptr) return false;
    QByteArray bytes;
    try {
        if (!ReadDevice(device(), bytes)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    vexo_picture* picture = nullptr;
    if (vexo_open_memory(bytes.constData(), static_cast<size_t>(bytes.size()), nullptr, &picture, nullptr) != VEXO_OK)
        return false;
    m_picture = picture;
    return true;
}

bool CPictImageHandler::read(QImage* image) {
    if (image == nullptr || !Load()) return false;
    vexo_info info;
    if (vexo_get_info(m_picture, &info) != VEXO_OK) return false;
    // A scaled size no larger than the picture is decoded at exactly that size (reduced
    // while decoding, one area mean whatever its aspect); a larger one, which the
    // caller asked for too, is scaled up from the full size.
    const bool scaled = m_scaledSize.isValid() && !m_scaledSize.isEmpty();
    const bool reduced = scaled && static_cast<uint32_t>(m_scaledSize.width()) <= info.width &&
                         static_cast<uint32_t>(m_scaledSize.height()) <= info.height;
    const uint32_t width = reduced ? static_cast<uint32_t>(m_scaledSize.width()) : info.width;
    const uint32_t height = reduced ? static_cast<uint32_t>(m_scaledSize.height()) : info.height;
    // Allocated as the host allows: a picture larger than its limit is refused, as
    // Qt's own formats refuse it, rather than taken whole whatever it costs.
    QImage decoded;
    if (!allocateImage(QSize(static_cast<int>(width), static_cast<int>(height)), QImage::Format_RGB888, &decoded))
        return false;
    const size_t stride = static_cast<size_t>(decoded.bytesPerLine());
    if (vexo_decode_size(m_picture, VEXO_FORMAT_RGB8, width, height, decoded.bits(), stride,
                         static_cast<size_t>(decoded.sizeInBytes())) != VEXO_OK)
        return false;
    if (scaled && decoded.size() != m_scaledSize) {
        // The size the caller scales up to is held to the host's limit as well; the
        // probe costs nothing, its rows are never touched.
        QImage probe;
        if (!allocateImage(m_scaledSize, QImage::Format_RGB888, &probe)) return false;
        probe = QImage();
        decoded = decoded.scaled(m_scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (decoded.isNull()) return false;
    }
    *image = decoded;
    return true;
}

bool CPictImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ScaledSize;
}

QVariant CPictImageHandler::option(ImageOption option) const {
    if (option == ScaledSize) return m_scaledSize;
    if (option != Size || !Load()) return QVariant();
    vexo_info info;
    if (vexo_get_info(m_picture, &info) != VEXO_OK) return QVariant();
    return QSize(static_cast<int>(info.width), static_cast<int>(info.height));
}

void CPictImageHandler::setOption(ImageOption option, const QVariant& value) {
    if (option == ScaledSize) m_scaledSize = value.toSize();
}
