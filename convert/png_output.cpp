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

}  // namespace

void WriteImageAsPng(const CImage& image, CFile& file) {
    PngPicture picture;
    if (!PngPictureOf(image, picture)) throw CFileException(CFileException::genericException, 0, file.GetFilePath());
    WritePngPicture(picture, file);
}
