// The JPEG band decoder against libjpeg-turbo on the same large band: a 4000 x 3000
// picture at quality 90 in each sampling layout the bands use (4:2:0, 4:2:2, 4:4:4,
// grey), encoded by libjpeg-turbo at start-up, decoded by DecodeBand into a BMP
// image buffer and by libjpeg-turbo (accurate integer IDCT, no fancy upsampling, the
// settings our output is compared against) into bottom-up BGR rows of the same
// layout. Prints megapixels per second for both and their ratio per layout; the best
// of several rounds (the two in turn) counts.
//
//   build/bin/jpeg_decode_bench [ROUNDS] [LAYOUT]   (LAYOUT: one of 4:2:0 4:2:2 4:4:4 grey; all when left out)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_util.h"
#include "jpeg/band_decoder.h"
#include "base/bmp_image.h"
#include "tests/reference/reference_compare.h"
#include "tests/support/jpeg_oracle.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

using benchutil::Seconds;

// libjpeg-turbo straight into the BMP rows, bottom-up, as our decoder writes them.
void DecodeWithLibjpeg(const std::vector<uint8_t>& jpeg, uint8_t* bmp, int stride) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    benchutil::StartReading(cinfo, err, jpeg);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = bmp + 54 + static_cast<size_t>(stride) * (cinfo.output_height - 1 - cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// One layout's figures; false when the band cannot be measured.
bool MeasureLayout(const char* name, oracle::Sampling sampling, int rounds) {
    std::printf("encoding a %d x %d %s band at quality 90 with libjpeg-turbo...\n", kWidth, kHeight, name);
    oracle::EncodeOptions options;
    options.sampling = sampling;
    options.quality = 90;
    const std::vector<uint8_t> jpeg = oracle::EncodeJpeg(oracle::MakeImage(kWidth, kHeight, oracle::Pattern::kPhoto, 1),
                                                         options);
    std::printf("band: %zu bytes\n", jpeg.size());

    // The band must decode to the reference's bytes, or the figures mean nothing.
    const std::string difference = jpegref::CompareDecode(jpeg.data(), jpeg.size(), kWidth, kHeight);
    if (!difference.empty()) {
        std::fprintf(stderr, "DecodeBand differs from the reference (%s): %s\n", name, difference.c_str());
        return false;
    }
    std::printf("DecodeBand gives the reference's bytes\n");

    BmpLayout layout;
    BmpImageLayout(24, kWidth, kHeight, layout);
    std::vector<uint8_t> ours(static_cast<size_t>(layout.length));
    std::vector<uint8_t> theirs(static_cast<size_t>(layout.length), 0);
    auto decoder = std::make_unique<JpegBandDecoder>();

    double bestOurs = 1e30, bestTheirs = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        const JpegResult result = decoder->DecodeBand(jpeg.data(), static_cast<int32_t>(jpeg.size()), ours.data(),
                                               layout.length, 54, kWidth, kHeight);
        bestOurs = std::min(bestOurs, Seconds(start));
        if (result != kJpegOk) {
            std::fprintf(stderr, "DecodeBand refused the band (%d)\n", UserNumber(result));
            return false;
        }
        start = std::chrono::steady_clock::now();
        DecodeWithLibjpeg(jpeg, theirs.data(), layout.stride);
        bestTheirs = std::min(bestTheirs, Seconds(start));
    }
    // The two outputs should agree within the decoder's bound; say so, as a sanity
    // check that both decoded the same thing.
    int maxDiff = 0;
    for (size_t i = 54; i < ours.size(); ++i) maxDiff = std::max(maxDiff, std::abs(int{ours[i]} - int{theirs[i]}));

    const double megapixels = static_cast<double>(kWidth) * kHeight / 1e6;
    const double oursRate = megapixels / bestOurs, theirsRate = megapixels / bestTheirs;
    std::printf("DecodeBand:    %8.1f MP/s  (%.3f s)\n", oursRate, bestOurs);
    std::printf("libjpeg-turbo: %8.1f MP/s  (%.3f s)\n", theirsRate, bestTheirs);
    std::printf("ratio (DecodeBand / libjpeg-turbo) %s: %.3f\n", name, oursRate / theirsRate);
    std::printf("largest channel difference between the two: %d\n", maxDiff);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const struct {
        const char* name;
        oracle::Sampling sampling;
    } layouts[] = {{"4:2:0", oracle::Sampling::k420},
                   {"4:2:2", oracle::Sampling::k422},
                   {"4:4:4", oracle::Sampling::k444},
                   {"grey", oracle::Sampling::kGray}};
    bool good = true;
    const char* only = argc > 2 ? argv[2] : nullptr;
    for (const auto& l : layouts) {
        if (only != nullptr && std::strcmp(only, l.name) != 0) continue;
        good = MeasureLayout(l.name, l.sampling, rounds) && good;
    }
    return good ? 0 : 1;
}
