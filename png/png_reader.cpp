#include "png/png_reader.h"

#include <spng.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct CtxFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// Text, profile and other ancillary chunks are kept by the library while it reads;
// bound what a file can make it hold beyond the pixels.
constexpr size_t kChunkSizeLimit = size_t{1} << 24;
constexpr size_t kChunkCacheLimit = size_t{1} << 26;

}  // namespace

PngReadResult ReadPng(const uint8_t* bytes, size_t size, int64_t maxPixels, CImage& out) {
    out.Clear();
    if (bytes == nullptr || size == 0) return PngReadResult::damaged;
    std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(0));
    if (!ctx) return PngReadResult::damaged;
    // The library reads only inside this buffer.
    if (spng_set_png_buffer(ctx.get(), bytes, size) != 0) return PngReadResult::damaged;
    spng_set_chunk_limits(ctx.get(), kChunkSizeLimit, kChunkCacheLimit);

    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return PngReadResult::damaged;
    if (ihdr.width == 0 || ihdr.height == 0) return PngReadResult::damaged;
    if (ihdr.width > INT32_MAX || ihdr.height > INT32_MAX) return PngReadResult::tooLarge;
    const int64_t pixels = int64_t{ihdr.width} * int64_t{ihdr.height};
    if (pixels > maxPixels) return PngReadResult::tooLarge;

    size_t length = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &length) != 0) return PngReadResult::damaged;
    if (length != static_cast<size_t>(pixels) * 3) return PngReadResult::damaged;

    // The library gives red, green, blue rows top down; the image holds blue first.
    std::vector<uint8_t> rgb(length);
    if (spng_decode_image(ctx.get(), rgb.data(), length, SPNG_FMT_RGB8, 0) != 0) return PngReadResult::damaged;
    const int32_t width = static_cast<int32_t>(ihdr.width);
    const int32_t height = static_cast<int32_t>(ihdr.height);
    if (!out.Reset(PixelFormat::kBgr24, width, height)) return PngReadResult::tooLarge;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        uint8_t* row = out.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            row[3 * x] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x];
        }
        std::memset(row + 3 * int64_t{width}, 0, static_cast<size_t>(out.Stride() - 3 * int64_t{width}));
    }
    return PngReadResult::ok;
}
