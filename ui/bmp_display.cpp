#include "ui/bmp_display.h"

#include "bmp/bmp_file.h"

#include <QList>
#include <QRgb>

#include <cstring>

QImage DisplayImageFromBmp(const uint8_t* image, int32_t length) {
    // Every header field read below lies in the first 54 bytes.
    if (image == nullptr || length < kBmpHeaderSize24) return QImage();
    if (image[0] != 'B' || image[1] != 'M') return QImage();
    const int64_t pixelOffset = LoadLE32(image + 10);
    const int64_t infoSize = LoadLE32(image + 14);
    const int32_t width = static_cast<int32_t>(LoadLE32(image + 18));
    const int32_t height = static_cast<int32_t>(LoadLE32(image + 22));
    const int bits = LoadLE16(image + 28);
    const uint32_t compression = LoadLE32(image + 30);
    // Only bottom-up rows (positive height) and no compression are ever built.
    if (infoSize != 40 || width <= 0 || height <= 0 || compression != 0) return QImage();
    if (bits != 8 && bits != 24) return QImage();

    const int64_t stride = bits == 8 ? BmpStride8(width) : BmpStride24(width);
    const int64_t paletteEnd = kBmpHeaderSize24 + (bits == 8 ? 256 * 4 : 0);
    if (pixelOffset < paletteEnd || pixelOffset > length) return QImage();
    if (stride > (length - pixelOffset) / height) return QImage();

    QImage out(width, height, bits == 8 ? QImage::Format_Indexed8 : QImage::Format_BGR888);
    if (out.isNull()) return QImage();  // not enough memory for the copy
    if (bits == 8) {
        QList<QRgb> colours(256);
        const uint8_t* entry = image + kBmpHeaderSize24;
        for (int i = 0; i < 256; ++i, entry += 4) colours[i] = qRgb(entry[2], entry[1], entry[0]);
        out.setColorTable(colours);
    }
    const size_t rowBytes = static_cast<size_t>(bits == 8 ? width : 3 * static_cast<int64_t>(width));
    const uint8_t* pixels = image + pixelOffset;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = pixels + static_cast<int64_t>(height - 1 - y) * stride;
        std::memcpy(out.scanLine(y), source, rowBytes);
    }
    return out;
}
