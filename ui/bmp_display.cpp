#include "ui/bmp_display.h"

#include "base/image.h"

#include <QList>
#include <QRgb>

#include <cstring>

QImage DisplayImageOf(const CImage& image) {
    if (image.Empty()) return QImage();
    QImage out(image.Width(), image.Height(), image.Indexed() ? QImage::Format_Indexed8 : QImage::Format_BGR888);
    if (out.isNull()) return QImage();  // not enough memory for the copy
    if (image.Indexed()) {
        QList<QRgb> colours(256);
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& entry = image.Palette()[i];
            colours[i] = qRgb(entry.red, entry.green, entry.blue);
        }
        out.setColorTable(colours);
    }
    const size_t rowBytes = static_cast<size_t>(image.Width()) * static_cast<size_t>(BytesPerPixel(image.Format()));
    for (int32_t y = 0; y < image.Height(); ++y) std::memcpy(out.scanLine(y), image.Row(y), rowBytes);
    return out;
}
