// libjpeg-turbo as an independent producer and judge of JPEG streams. Only tests
// and benchmarks link it; the decoder under test never does.
#include "tests/support/jpeg_oracle.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace oracle {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    int warnings = 0;
    std::string message;
};

void OnErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    err->message = text;
    std::longjmp(err->jump, 1);
}

// msg_level -1 is a warning (corrupt data, premature end of data, ...); higher levels
// are trace messages and do not count.
void OnEmitMessage(j_common_ptr cinfo, int msgLevel) {
    if (msgLevel != -1) return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    ++err->warnings;
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    err->message = text;
}

void InstallErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.base);
    err.base.error_exit = OnErrorExit;
    err.base.emit_message = OnEmitMessage;
}

// Luminance (component 0) sampling factors; chroma stays 1 x 1.
void LumaFactors(Sampling s, int& h, int& v) {
    switch (s) {
    case Sampling::k420: h = 2; v = 2; return;
    case Sampling::k422: h = 2; v = 1; return;
    case Sampling::k440: h = 1; v = 2; return;
    case Sampling::k411: h = 4; v = 1; return;
    case Sampling::k444:
    case Sampling::kGray: h = 1; v = 1; return;
    }
    h = v = 1;
}

uint32_t NextRandom(uint32_t& state) {
    // xorshift32: deterministic across platforms.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

std::vector<uint8_t> EncodeJpeg(const RgbImage& image, const EncodeOptions& options) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() < static_cast<size_t>(image.width) * image.height * 3) {
        throw std::invalid_argument("EncodeJpeg: empty or short image");
    }
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = &err.base;
    InstallErrorManager(err);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        throw std::runtime_error("libjpeg encode failed: " + err.message);
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (options.sampling == Sampling::kGray) {
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    } else {
        int h = 1, v = 1;
        LumaFactors(options.sampling, h, v);
        cinfo.comp_info[0].h_samp_factor = h;
        cinfo.comp_info[0].v_samp_factor = v;
        for (int c = 1; c < 3; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    cinfo.restart_interval = static_cast<unsigned int>(options.restartInterval);
    cinfo.optimize_coding = options.optimize ? TRUE : FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Pixel(0, static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> result(out, out + outSize);
    std::free(out);
    return result;
}

DecodeResult DecodeJpeg(const uint8_t* data, size_t size, int scaleDenom) {
    DecodeResult result;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = &err.base;
    InstallErrorManager(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        result.ok = false;
        result.warnings = err.warnings;
        result.message = err.message;
        return result;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned int>(scaleDenom);
    jpeg_start_decompress(&cinfo);
    result.image.width = static_cast<int>(cinfo.output_width);
    result.image.height = static_cast<int>(cinfo.output_height);
    result.image.rgb.assign(static_cast<size_t>(cinfo.output_width) * cinfo.output_height * 3, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result.image.Pixel(0, static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    result.ok = true;
    result.warnings = err.warnings;
    result.message = err.message;
    return result;
}

RgbImage MakeImage(int width, int height, Pattern pattern, uint32_t seed) {
    RgbImage img;
    img.width = width;
    img.height = height;
    img.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    uint32_t state = seed * 2654435761u + 1;
    if (state == 0) state = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = img.Pixel(x, y);
            int r = 0, g = 0, b = 0;
            const int noise = static_cast<int>(NextRandom(state) % 17) - 8;
            switch (pattern) {
            case Pattern::kPhoto:
            case Pattern::kFlat: {
                // Gradients, a disc with a hard edge and some texture.
                r = (x * 255) / (width > 1 ? width - 1 : 1);
                g = (y * 255) / (height > 1 ? height - 1 : 1);
                b = ((x + y) * 3 + static_cast<int>(seed) * 37) & 255;
                const int dx = x - width / 3, dy = y - height / 3;
                const int radius = (width < height ? width : height) / 4 + 2;
                if (dx * dx + dy * dy < radius * radius) {
                    r = 255 - r;
                    b = 40;
                }
                if (((x / 5) + (y / 7)) % 3 == 0) g = g / 2 + 60;
                r += noise;
                g += noise / 2;
                b -= noise;
                if (pattern == Pattern::kFlat && (x >= width / 2 || y >= height / 2)) {
                    r = 90 + static_cast<int>(seed % 50);
                    g = 140;
                    b = 200;
                }
                break;
            }
            case Pattern::kSaturated: {
                // Full-range primaries and secondaries in small patches: maximum
                // overshoot of the inverse transform at every edge.
                static const uint8_t colours[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                                      {255, 255, 0}, {0, 255, 255}, {255, 0, 255},
                                                      {255, 255, 255}, {0, 0, 0}};
                const int patch = (x / 6 + (y / 5) * 3 + static_cast<int>(seed)) & 7;
                r = colours[patch][0];
                g = colours[patch][1];
                b = colours[patch][2];
                break;
            }
            case Pattern::kGrey: {
                int v = ((x * 7 + y * 3) & 255) ^ ((y / 8) * 40 & 255);
                v += noise;
                r = g = b = v;
                break;
            }
            case Pattern::kNoise: {
                const uint32_t v = NextRandom(state);
                r = static_cast<int>(v & 255);
                g = static_cast<int>((v >> 8) & 255);
                b = static_cast<int>((v >> 16) & 255);
                break;
            }
            }
            p[0] = Clamp255(r);
            p[1] = Clamp255(g);
            p[2] = Clamp255(b);
        }
    }
    return img;
}

namespace {
void Accumulate(Difference& d, int64_t& sum, const uint8_t* rgbA, const uint8_t* rgbB) {
    for (int c = 0; c < 3; ++c) {
        int diff = std::abs(int{rgbA[c]} - int{rgbB[c]});
        if (diff > d.maxAbs) d.maxAbs = diff;
        sum += diff;
    }
    ++d.pixelsCompared;
}
void Finish(Difference& d, int64_t sum) {
    d.mean = d.pixelsCompared ? static_cast<double>(sum) / (3.0 * static_cast<double>(d.pixelsCompared)) : 0.0;
}
}  // namespace

Difference CompareBmp24(const uint8_t* bmp, int bmpWidth, int bmpHeight, const RgbImage& expected, int top) {
    Difference d;
    int64_t sum = 0;
    const int64_t stride = (3 * int64_t{bmpWidth} + 3) & ~int64_t{3};
    const int cols = expected.width < bmpWidth ? expected.width : bmpWidth;
    for (int y = 0; y < expected.height; ++y) {
        const int pictureRow = top + y;
        if (pictureRow < 0 || pictureRow >= bmpHeight) continue;
        const uint8_t* row = bmp + 54 + stride * (bmpHeight - 1 - pictureRow);
        for (int x = 0; x < cols; ++x) {
            const uint8_t* bgr = row + 3 * x;
            const uint8_t rgb[3] = {bgr[2], bgr[1], bgr[0]};
            Accumulate(d, sum, rgb, expected.Pixel(x, y));
        }
    }
    Finish(d, sum);
    return d;
}

Difference CompareRgb(const RgbImage& a, const RgbImage& b) {
    Difference d;
    int64_t sum = 0;
    const int w = a.width < b.width ? a.width : b.width;
    const int h = a.height < b.height ? a.height : b.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Accumulate(d, sum, a.Pixel(x, y), b.Pixel(x, y));
    Finish(d, sum);
    return d;
}

}  // namespace oracle
