#include "png/png_writer.h"

#include <spng.h>

#include <algorithm>
#include <memory>
#include <vector>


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

bool PngPictureOf(const CImage& image, PngPicture& picture) {
    picture = PngPicture{};
    if (image.Empty()) return false;
    picture.width = image.Width();
    picture.height = image.Height();
    picture.bitsPerPixel = image.Indexed() ? 8 : 24;
    if (image.Indexed()) picture.palette = image.Palette();
    picture.topRow = image.Row(0);
    picture.rowStep = -static_cast<ptrdiff_t>(image.Stride());
    picture.pixelsPerMetreX = image.PixelsPerMetreX();
    picture.pixelsPerMetreY = image.PixelsPerMetreY();
    return true;
}

PngWriteResult WritePng(const CImage& image, const PngSink& sink) {
    PngPicture picture;
    if (!PngPictureOf(image, picture)) return PngWriteResult::badPicture;
    return WritePng(picture, sink);
}

PngWriteResult WritePng(const PngPicture& picture, const PngSink& sink) {
    const bool indexed = picture.bitsPerPixel == 8;
    if (picture.width <= 0 || picture.height <= 0 || picture.topRow == nullptr ||
        (!indexed && picture.bitsPerPixel != 24)) {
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
            palette.entries[i].red = picture.palette[i].red;
            palette.entries[i].green = picture.palette[i].green;
            palette.entries[i].blue = picture.palette[i].blue;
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
