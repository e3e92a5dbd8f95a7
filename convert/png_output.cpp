#include "convert/png_output.h"

#include <optional>

#include "png/png_writer.h"

namespace {

void WritePngPicture(const PngPicture& picture, CFile& file) {
    // The file's own exception is what the caller reports; it cannot travel through
    // the PNG library's C code, so it waits here until the writer has returned.
    std::optional<CFileException> failure;
    const PngSink sink = [&](const uint8_t* bytes, size_t count) {
        try {
            while (count > 0) {
                const uint32_t piece = count > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(count);
                file.Write(bytes, piece);
                bytes += piece;
                count -= piece;
            }
            return true;
        } catch (const CFileException& e) {
            failure = e;
            return false;
        }
    };
    const PngWriteResult result = WritePng(picture, sink);
    if (failure) throw *failure;
    if (result != PngWriteResult::ok) throw CFileException(CFileException::genericException, 0, file.GetFilePath());
}

// Transitional, until the decoders hand over an image.
uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
bool PngPictureOfBmp(const uint8_t* image, size_t length, PngPicture& picture) {
    picture = PngPicture{};
    if (image == nullptr || length < 54) return false;
    if (image[0] != 'B' || image[1] != 'M') return false;
    const int32_t width = static_cast<int32_t>(Le32(image + 18));
    const int32_t height = static_cast<int32_t>(Le32(image + 22));
    const int32_t bits = image[28] | image[29] << 8;
    if ((bits != 8 && bits != 24) || width <= 0 || height <= 0) return false;
    const PixelFormat format = bits == 8 ? PixelFormat::kIndexed8 : PixelFormat::kBgr24;
    const int64_t stride = ImageStride(format, width);
    const int64_t header = bits == 8 ? 1078 : 54;
    if (static_cast<int64_t>(Le32(image + 10)) != header) return false;
    if (stride > (INT32_MAX - header) / height || static_cast<size_t>(header + stride * height) > length) return false;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = bits;
    for (int i = 0; bits == 8 && i < 256; ++i) {
        const uint8_t* entry = image + 54 + 4 * i;
        picture.palette[i] = PaletteEntry{entry[2], entry[1], entry[0]};
    }
    picture.topRow = image + header + static_cast<size_t>(stride) * static_cast<size_t>(height - 1);
    picture.rowStep = -static_cast<ptrdiff_t>(stride);
    picture.pixelsPerMetreX = Le32(image + 38);
    picture.pixelsPerMetreY = Le32(image + 42);
    return true;
}

}  // namespace

void WriteImageAsPng(const CImage& image, CFile& file) {
    PngPicture picture;
    if (!PngPictureOf(image, picture)) throw CFileException(CFileException::genericException, 0, file.GetFilePath());
    WritePngPicture(picture, file);
}

void WriteBmpImageAsPng(const uint8_t* image, int32_t imageLength, CFile& file) {
    PngPicture picture;
    if (imageLength <= 0 || !PngPictureOfBmp(image, static_cast<size_t>(imageLength), picture)) {
        throw CFileException(CFileException::genericException, 0, file.GetFilePath());
    }
    WritePngPicture(picture, file);
}
