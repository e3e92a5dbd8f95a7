#include "plugins/qt/pict_image_handler.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QVariant>

#include "vexo/vexo.h"

namespace {
// Enough for the check at 522 (the version opcode and version).
constexpr qint64 kSniffBytes = 526;
}  // namespace

CPictImageHandler::~CPictImageHandler() { vexo_close(m_picture); }

bool CPictImageHandler::canRead(QIODevice* device) {
    if (device == nullptr) return false;
    const QByteArray head = device->peek(kSniffBytes);
    return vexo_sniff(head.constData(), static_cast<size_t>(head.size())) != 0;
}

bool CPictImageHandler::canRead() const {
    if (m_picture != nullptr) return true;
    if (m_loaded || !canRead(device())) return false;
    setFormat("pict");
    return true;
}

bool CPictImageHandler::Load() const {
    if (m_loaded) return m_picture != nullptr;
    m_loaded = true;
    if (device() == nullptr) return false;
    const QByteArray bytes = device()->readAll();
    vexo_picture* picture = nullptr;
    if (vexo_open_memory(bytes.constData(), static_cast<size_t>(bytes.size()), nullptr, &picture, nullptr) != VEXO_OK)
        return false;
    m_picture = picture;
    return true;
}

bool CPictImageHandler::read(QImage* image) {
    if (image == nullptr || !Load()) return false;
    uint32_t box_width = 0, box_height = 0;
    if (m_scaledSize.isValid() && !m_scaledSize.isEmpty()) {
        box_width = static_cast<uint32_t>(m_scaledSize.width());
        box_height = static_cast<uint32_t>(m_scaledSize.height());
    }
    uint32_t width = 0, height = 0;
    if (vexo_fit_size(m_picture, box_width, box_height, &width, &height) != VEXO_OK) return false;
    QImage decoded(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB888);
    if (decoded.isNull()) return false;
    const size_t stride = static_cast<size_t>(decoded.bytesPerLine());
    if (vexo_decode(m_picture, VEXO_FORMAT_RGB8, box_width, box_height, decoded.bits(), stride,
                    static_cast<size_t>(decoded.sizeInBytes())) != VEXO_OK)
        return false;
    // A scaled size of another aspect than the picture's is what the caller asked for:
    // the fitted decode is stretched to it, as the other handlers give exactly that size.
    if (box_width != 0 && box_height != 0 && decoded.size() != m_scaledSize)
        decoded = decoded.scaled(m_scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
