// The band joiner on the decoder benchmark's picture: 4000 x 3000, 4:2:0, quality
// 90, cut into 13 bands that libjpeg-turbo encodes at start-up, joined by
// JoinPicture into a file. Next to it, libjpeg-turbo's jpegtran path (read the
// coefficients, write them again) copying the same joined stream into memory.
// Prints bytes of JPEG data per second for both and their ratio, for bands that
// already fit (codes copied as they stand) and for bands with optimised tables of
// their own (every symbol re-encoded); the best of several rounds counts.
//
//   build/bin/jpeg_join_bench [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_util.h"
#include "jpeg/band_decoder.h"
#include "pict/compressed_records.h"
#include "platform/file.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/reference/reference_compare.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kBands = 13;

using benchutil::Seconds;

// jpegtran's lossless copy: coefficients in, the same coefficients out.
size_t CopyWithLibjpeg(const std::vector<uint8_t>& jpeg) {
    jpeg_decompress_struct src;
    jpeg_compress_struct dst;
    jpeg_error_mgr srcErr;
    jpeg_error_mgr dstErr;
    src.err = jpeg_std_error(&srcErr);
    dst.err = jpeg_std_error(&dstErr);
    jpeg_create_decompress(&src);
    jpeg_create_compress(&dst);
    jpeg_mem_src(&src, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&src, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&dst, &out, &outSize);
    jpeg_copy_critical_parameters(&src, &dst);
    jpeg_write_coefficients(&dst, coefficients);
    jpeg_finish_compress(&dst);
    jpeg_destroy_compress(&dst);
    jpeg_finish_decompress(&src);
    jpeg_destroy_decompress(&src);
    std::free(out);
    return outSize;
}

struct Figures {
    double joinSeconds = 1e30;
    double copySeconds = 1e30;
    size_t bandBytes = 0;
    size_t joinedBytes = 0;
    JoinResult result = kJoinOk;
};

Figures Measure(const testsupport::CompressedPict& pict, int rounds, const std::string& path) {
    Figures f;
    CompressedRecordWalk walk(pict.bytes.data() + pict.recordOffsets[0], static_cast<int32_t>(pict.pictLength));
    for (CompressedRecord record; walk.Next(record);) f.bandBytes += static_cast<size_t>(record.dataSize);
    auto join = [&] {
        CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        JpegBandDecoder dec{};
        const std::vector<ByteSpan> spans =
            CollectBandSpans(pict.bytes.data() + pict.recordOffsets[0], static_cast<int32_t>(pict.pictLength));
        f.result = JoinPicture(dec, AsBandList(spans), file, kWidth, kHeight);
        file.Close();
    };
    join();
    const std::vector<uint8_t> joined = testsupport::ReadFileBytes(path);
    f.joinedBytes = joined.size();
    // Rounds of the two taken in turn, so that both see the same load on a shared
    // machine.
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        join();
        f.joinSeconds = std::min(f.joinSeconds, Seconds(start));
        start = std::chrono::steady_clock::now();
        CopyWithLibjpeg(joined);
        f.copySeconds = std::min(f.copySeconds, Seconds(start));
    }
    return f;
}

void Print(const char* what, const Figures& f) {
    const double ours = static_cast<double>(f.bandBytes) / f.joinSeconds / 1e6;
    const double theirs = static_cast<double>(f.joinedBytes) / f.copySeconds / 1e6;
    std::printf("%s (%s, %zu band bytes -> %zu joined bytes)\n", what,
                f.result == kJoinOk ? "joined" : "NOT joined", f.bandBytes, f.joinedBytes);
    std::printf("  JoinPicture:                 %8.1f MB/s  (%.1f ms)\n", ours, f.joinSeconds * 1e3);
    std::printf("  libjpeg-turbo jpegtran copy: %8.1f MB/s  (%.1f ms)\n", theirs, f.copySeconds * 1e3);
    std::printf("  ratio ours / libjpeg-turbo:  %8.2f\n", ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const oracle::RgbImage picture = oracle::MakeImage(kWidth, kHeight, oracle::Pattern::kPhoto, 1);
    // 12 bands of 240 rows (15 MCU rows) and a last one of 120.
    std::vector<int> heights(kBands - 1, 240);
    heights.push_back(kHeight - 240 * (kBands - 1));
    testsupport::TempDir dir;
    const std::string path = dir.File("joined.jpg");

    std::printf("Join of a %d x %d 4:2:0 q90 picture in %d bands, best of %d rounds\n", kWidth, kHeight, kBands,
                rounds);
    for (bool optimise : {false, true}) {
        oracle::EncodeOptions options;
        options.sampling = oracle::Sampling::k420;
        options.quality = 90;
        options.optimize = optimise;
        testsupport::CompressedPictSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.bands = testsupport::EncodeBands(picture, heights, options);
        const testsupport::CompressedPict pict = testsupport::BuildCompressedPict(spec);
        // The join must give the reference's bytes, or the figures mean nothing.
        const std::vector<ByteSpan> spans =
            CollectBandSpans(pict.bytes.data() + pict.recordOffsets[0], static_cast<int32_t>(pict.pictLength));
        const std::string difference = jpegref::CompareJoins(AsBandList(spans), kWidth, kHeight, dir.path());
        if (!difference.empty()) {
            std::fprintf(stderr, "the join differs from the reference: %s\n", difference.c_str());
            return 1;
        }
        Print(optimise ? "bands with optimised tables of their own (re-encoded)"
                       : "bands with the standard tables (codes copied)",
              Measure(pict, rounds, path));
    }
    return 0;
}
