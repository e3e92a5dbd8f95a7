// A thumbnail of a large JPEG picture against its full decode, through libvexo as the
// thumbnailer and the plugins call it: a 4000 x 3000 4:2:0 quality-90 photo in one
// JPEG band (encoded by libjpeg-turbo), decoded whole into RGB rows and into a
// 256 x 256 box (a 1/8 reduced decode, then averaged down to 256 x 192). Rounds of
// the two in turn, the best of each counting; the ratio is the figure. libjpeg-turbo's
// own ratio for the same stream (full decode against scale 1/8 and no further
// reduction) is printed beside it for comparison.
//
//   build/bin/thumbnail_decode_bench [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "vexo/vexo.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr uint32_t kBox = 256;

using benchutil::Seconds;

double TimeVexo(vexo_picture* picture, uint32_t box, std::vector<uint8_t>& rows) {
    uint32_t w = 0, h = 0;
    vexo_fit_size(picture, box, box, &w, &h);
    const auto start = std::chrono::steady_clock::now();
    if (vexo_decode(picture, VEXO_FORMAT_RGB8, box, box, rows.data(), size_t{w} * 3, rows.size()) != VEXO_OK) {
        std::fprintf(stderr, "decode failed\n");
        std::exit(1);
    }
    return Seconds(start);
}

double TimeLibjpeg(const std::vector<uint8_t>& jpeg, unsigned denom, std::vector<uint8_t>& rows) {
    const auto start = std::chrono::steady_clock::now();
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    benchutil::StartReading(cinfo, err, jpeg);
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rows.data() + size_t{cinfo.output_scanline} * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const oracle::RgbImage image = oracle::MakeImage(kWidth, kHeight, oracle::Pattern::kPhoto, 1);
    oracle::EncodeOptions options;
    options.sampling = oracle::Sampling::k420;
    options.quality = 90;
    testsupport::CompressedPictSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.bands = testsupport::EncodeBands(image, {kHeight}, options);
    const std::vector<uint8_t> file = testsupport::BuildCompressedPict(spec).bytes;
    vexo_picture* picture = nullptr;
    if (vexo_open_memory(file.data(), file.size(), nullptr, &picture, nullptr) != VEXO_OK) {
        std::fprintf(stderr, "the picture does not open\n");
        return 1;
    }
    std::vector<uint8_t> rows(size_t{kWidth} * kHeight * 3);
    double full = 1e9, thumb = 1e9, jfull = 1e9, jeighth = 1e9;
    for (int r = 0; r < rounds; ++r) {
        full = std::min(full, TimeVexo(picture, 0, rows));
        thumb = std::min(thumb, TimeVexo(picture, kBox, rows));
        jfull = std::min(jfull, TimeLibjpeg(spec.bands[0].jpeg, 1, rows));
        jeighth = std::min(jeighth, TimeLibjpeg(spec.bands[0].jpeg, 8, rows));
    }
    vexo_close(picture);
    std::printf("4000 x 3000 4:2:0 picture in one JPEG band, best of %d rounds\n", rounds);
    std::printf("  libvexo full decode (RGB)          %8.1f ms\n", full * 1e3);
    std::printf("  libvexo 256 x 256 box (thumbnail)  %8.1f ms\n", thumb * 1e3);
    std::printf("  ratio thumbnail / full             %8.3f  (goal: at most 0.35)\n", thumb / full);
    std::printf("  libjpeg-turbo full / 1/8 decode    %8.1f / %.1f ms, ratio %.3f\n", jfull * 1e3, jeighth * 1e3,
                jeighth / jfull);
    return 0;
}
