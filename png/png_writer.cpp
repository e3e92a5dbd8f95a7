#include "png/png_writer.h"

#include <spng.h>

#include <memory>
#include <vector>

#include "bmp/bmp_file.h"

namespace {

// zlib level 1 with the "up" and "sub" filters: for scans and photographs about as
// small as the library's default (level 6, every filter tried per row) within a
// few per cent, at several times the speed.
constexpr int kCompressionLevel = 1;
constexpr int kFilterChoice = SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

struct StreamState {
    const PngSink* sink;
    bool sinkFailed = false;
};

int WriteToSink(spng_ctx*, void* user, void* data, size_t length) {
    auto* state = static_cast<StreamState*>(user);
    if (!(*state->sink)(static_cast<const uint8_t*>(data), length)) {
        state->sinkFailed = true;
        return SPNG_IO_ERROR;
    }
    return 0;
}

}  // namespace

bool PngPictureOfBmp(const uint8_t* image, size_t length, PngPicture& picture) {
    picture = PngPicture{};
    if (image == nullptr || length < static_cast<size_t>(kBmpHeaderSize24)) return false;
    if (image[0] != 'B' || image[1] != 'M') return false;
    const int32_t width = static_cast<int32_t>(LoadLE32(image + 18));
    const int32_t height = static_cast<int32_t>(LoadLE32(image + 22));
    const int32_t bits = LoadLE16(image + 28);
    BmpLayout layout;
    if (!BmpImageLayout(bits, width, height, layout) || layout.bmpBits != bits) return false;
    if (static_cast<int64_t>(LoadLE32(image + 10)) != layout.headerSize) return false;
    if (static_cast<size_t>(layout.length) > length) return false;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = bits;
    picture.palette = bits == 8 ? image + kBmpHeaderSize24 : nullptr;
    picture.topRow = image + layout.headerSize + static_cast<size_t>(layout.stride) * static_cast<size_t>(height - 1);
    picture.rowStep = -static_cast<ptrdiff_t>(layout.stride);
    picture.pixelsPerMetreX = LoadLE32(image + 38);
    picture.pixelsPerMetreY = LoadLE32(image + 42);
    return true;
}

PngWriteResult WritePng(const PngPicture& picture, const PngSink& sink) {
    const bool indexed = picture.bitsPerPixel == 8;
    if (picture.width <= 0 || picture.height <= 0 || picture.topRow == nullptr ||
        (!indexed && picture.bitsPerPixel != 24) || (indexed && picture.palette == nullptr)) {
        return PngWriteResult::badPicture;
    }
    std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return PngWriteResult::libraryFailed;

    StreamState state{&sink};
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(picture.width);
    header.height = static_cast<uint32_t>(picture.height);
    header.bit_depth = 8;
    header.color_type = indexed ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;
    if (spng_set_png_stream(ctx.get(), WriteToSink, &state) != 0 || spng_set_ihdr(ctx.get(), &header) != 0 ||
        spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel) != 0 ||
        spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, indexed ? SPNG_FILTER_CHOICE_NONE : kFilterChoice) != 0) {
        return PngWriteResult::libraryFailed;
    }
    if (indexed) {
        spng_plte palette{};
        palette.n_entries = 256;
        for (int i = 0; i < 256; ++i) {
            palette.entries[i].blue = picture.palette[4 * i];
            palette.entries[i].green = picture.palette[4 * i + 1];
            palette.entries[i].red = picture.palette[4 * i + 2];
        }
        if (spng_set_plte(ctx.get(), &palette) != 0) return PngWriteResult::libraryFailed;
    }

    if (picture.pixelsPerMetreX != 0 && picture.pixelsPerMetreY != 0) {
        spng_phys phys{};
        phys.ppu_x = picture.pixelsPerMetreX;
        phys.ppu_y = picture.pixelsPerMetreY;
        phys.unit_specifier = 1;  // metres
        if (spng_set_phys(ctx.get(), &phys) != 0) return PngWriteResult::libraryFailed;
    }

    int status = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    const size_t rowBytes = static_cast<size_t>(picture.width) * (indexed ? 1 : 3);
    std::vector<uint8_t> row(rowBytes);
    const uint8_t* source = picture.topRow;
    for (int32_t y = 0; status == 0 && y < picture.height; ++y, source += picture.rowStep) {
        if (indexed) {
            std::copy(source, source + rowBytes, row.begin());
        } else {
            for (size_t x = 0; x < rowBytes; x += 3) {
                row[x] = source[x + 2];
                row[x + 1] = source[x + 1];
                row[x + 2] = source[x];
            }
        }
        status = spng_encode_row(ctx.get(), row.data(), row.size());
    }
    if (state.sinkFailed) return PngWriteResult::sinkFailed;
    // The last row ends the image: the library then reports the end of it.
    return status == SPNG_EOI ? PngWriteResult::ok : PngWriteResult::libraryFailed;
}
