// libjpeg-turbo as the independent producer and judge of JPEG data in tests and
// benchmarks: it encodes bands in every layout and decodes streams the way our
// decoder is specified to (accurate integer IDCT, no fancy upsampling), counting
// every warning it raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

// Top-down RGB, 3 bytes per pixel, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint8_t* Pixel(int x, int y) { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
    const uint8_t* Pixel(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

enum class Sampling { k420, k422, k444, kGray, k440, k411 };

// The sampling layouts QuickTime bands use, each with the name a test prints for it.
struct NamedSampling {
    const char* name;
    Sampling sampling;
};
inline constexpr NamedSampling kBandSamplings[] = {{"4:2:0", Sampling::k420},
                                                   {"4:2:2", Sampling::k422},
                                                   {"4:4:4", Sampling::k444},
                                                   {"grey", Sampling::kGray},
                                                   {"1x2", Sampling::k440}};

struct EncodeOptions {
    Sampling sampling = Sampling::k420;
    int quality = 90;
    int restartInterval = 0;  // in MCUs; 0 for none
    bool optimize = false;    // optimised Huffman tables of the band's own
};

std::vector<uint8_t> EncodeJpeg(const RgbImage& image, const EncodeOptions& options);

struct DecodeResult {
    bool ok = false;     // libjpeg returned without an error
    int warnings = 0;    // warnings libjpeg raised (corrupt data, premature end, ...)
    std::string message; // the last error or warning text
    RgbImage image;      // grey streams are expanded to RGB
};

// Accurate integer IDCT (JDCT_ISLOW), fancy upsampling off, RGB output; with
// scaleDenom 2, 4 or 8 libjpeg's reduced decode (its scaled inverse DCT).
DecodeResult DecodeJpeg(const uint8_t* data, size_t size, int scaleDenom = 1);
inline DecodeResult DecodeJpeg(const std::vector<uint8_t>& data) { return DecodeJpeg(data.data(), data.size()); }

enum class Pattern {
    kPhoto,      // smooth gradients with texture and edges, like a photograph
    kSaturated,  // full-range saturated colour patches and hard edges
    kFlat,       // photo content whose bottom and right parts are one flat colour
    kGrey,       // only grey levels
    kNoise,      // pseudo-random pixels (a hard case for the entropy coder)
};
RgbImage MakeImage(int width, int height, Pattern pattern, uint32_t seed = 1);

// Per-pixel comparison of a 24-bit bottom-up BMP region against a top-down RGB image
// placed at picture row `top`.
struct Difference {
    int maxAbs = 0;
    double mean = 0;
    int64_t pixelsCompared = 0;
};
Difference CompareBmp24(const uint8_t* bmp, int bmpWidth, int bmpHeight, const RgbImage& expected, int top = 0);
Difference CompareRgb(const RgbImage& a, const RgbImage& b);

}  // namespace oracle
