// The library's C API over any bytes, as a plugin host hands them over: open from
// memory, size and kind, the fitted sizes, and decodes at full size and into boxes
// the input's size chooses (so reduced JPEG decodes and averaging both run), in RGB
// and RGBA. Every status must be one the header names, a decode must stay inside the
// rows it was given (checked by guard bytes and the address sanitizer), and the
// warnings must be a string.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexo/vexo.h"

namespace {

// Pictures whose decode would be larger only slow the fuzzer down.
constexpr uint64_t kMaxFuzzPixels = 4u << 20;
constexpr uint8_t kGuard = 0xA7;

bool KnownStatus(vexo_status s) { return s >= VEXO_OK && s <= VEXO_ERROR_CODEC; }

void DecodeInto(vexo_picture* picture, vexo_format format, uint32_t boxWidth, uint32_t boxHeight) {
    uint32_t w = 0, h = 0;
    if (vexo_fit_size(picture, boxWidth, boxHeight, &w, &h) != VEXO_OK) std::abort();
    if (w == 0 || h == 0) std::abort();
    if (boxWidth != 0 && w > boxWidth) std::abort();
    if (boxHeight != 0 && h > boxHeight) std::abort();
    if (uint64_t{w} * h > kMaxFuzzPixels) return;
    const size_t channels = format == VEXO_FORMAT_RGBA8 ? 4 : 3;
    const size_t stride = w * channels + 3;
    std::vector<uint8_t> rows(stride * h + 16, kGuard);
    const vexo_status s = vexo_decode(picture, format, boxWidth, boxHeight, rows.data(), stride, stride * h);
    if (!KnownStatus(s) || s == VEXO_ERROR_ARGUMENT) std::abort();
    for (size_t y = 0; y < h; ++y)
        for (size_t i = w * channels; i < stride; ++i)
            if (rows[y * stride + i] != kGuard) std::abort();  // a row's padding was written
    for (size_t i = stride * h; i < rows.size(); ++i)
        if (rows[i] != kGuard) std::abort();
    if (s == VEXO_OK && format == VEXO_FORMAT_RGBA8)
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                if (rows[y * stride + 4 * x + 3] != 255) std::abort();
    if (vexo_warnings(picture) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (16u << 20)) return 0;
    (void)vexo_sniff(data, size);
    vexo_limits limits{kMaxFuzzPixels * 4};
    vexo_picture* picture = nullptr;
    int detail = -1;
    const vexo_status opened = vexo_open_memory(data, size, &limits, &picture, &detail);
    if (!KnownStatus(opened)) std::abort();
    if (opened != VEXO_OK) {
        if (picture != nullptr) std::abort();
        return 0;
    }
    if (detail != 0) std::abort();
    vexo_info info;
    if (vexo_get_info(picture, &info) != VEXO_OK || info.width == 0 || info.height == 0) std::abort();
    DecodeInto(picture, VEXO_FORMAT_RGB8, 0, 0);
    const uint32_t boxWidth = static_cast<uint32_t>(size % 257) + 1;
    const uint32_t boxHeight = static_cast<uint32_t>((size / 3) % 129);  // 0: no limit down
    DecodeInto(picture, VEXO_FORMAT_RGB8, boxWidth, boxHeight);
    DecodeInto(picture, VEXO_FORMAT_RGBA8, 16, 16);
    DecodeInto(picture, VEXO_FORMAT_RGB8, (info.width + 1) / 2, (info.height + 1) / 2);
    // An exact size of another aspect, as toolkits ask: inside its rows, or refused
    // when larger than the frame.
    {
        const uint32_t w = std::min<uint32_t>(info.width, boxWidth), h = std::min<uint32_t>(info.height, boxWidth / 2 + 1);
        std::vector<uint8_t> rows(size_t{w} * 3 * h + 16, kGuard);
        const vexo_status s = vexo_decode_size(picture, VEXO_FORMAT_RGB8, w, h, rows.data(), size_t{w} * 3, size_t{w} * 3 * h);
        if (!KnownStatus(s) || s == VEXO_ERROR_ARGUMENT) std::abort();
        for (size_t i = size_t{w} * 3 * h; i < rows.size(); ++i)
            if (rows[i] != kGuard) std::abort();
        if (vexo_decode_size(picture, VEXO_FORMAT_RGB8, info.width + 1, 1, rows.data(), rows.size(), rows.size()) !=
            VEXO_ERROR_ARGUMENT)
            std::abort();
    }
    vexo_close(picture);
    return 0;
}
