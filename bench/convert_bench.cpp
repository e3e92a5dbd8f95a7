// One vexo-convert call over a folder of 200 small PICTs (8-bit, 32-bit and
// QuickTime JPEG), next to ImageMagick's mogrify -format bmp on copies of the same
// files, in the same run. Prints files per second for both and their ratio.
//
//   build/bin/convert_bench [ROUNDS]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/convert/convert_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

constexpr int kFiles = 200;

std::vector<uint8_t> MakePicture(int i) {
    const int width = 64 + (i % 5) * 8, height = 48 + (i % 3) * 8;
    switch (i % 3) {
        case 0:
            return converttest::MakeIndexedPict(
                width, height, [i](int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5 + i) & 0xFF); },
                converttest::GreyRamp);
        case 1:
            return converttest::MakeDirectPict(width, height, [i](int x, int y) {
                return converttest::Rgb8{static_cast<uint8_t>(x * 4 + i), static_cast<uint8_t>(y * 4),
                                         static_cast<uint8_t>((x ^ y) + i)};
            });
        default: {
            testsupport::CompressedPictSpec spec;
            spec.width = static_cast<int16_t>(width);
            spec.height = static_cast<int16_t>(height);
            spec.bands = testsupport::EncodeBands(
                oracle::MakeImage(width, height, oracle::Pattern::kPhoto, static_cast<uint32_t>(i)),
                {height / 2, height - height / 2}, oracle::EncodeOptions{});
            return testsupport::BuildCompressedPict(spec).bytes;
        }
    }
}

double Seconds(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = testsupport::RunCommand(command);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) std::fprintf(stderr, "note: '%s' exited with %d\n", command.c_str(), status);
    return s;
}

int CountFiles(const std::string& folder, const std::string& suffix) {
    int n = 0;
    for (const std::string& name : testsupport::ListFolder(folder)) {
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) ++n;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string converter = testsupport::BinDir() + "/vexo-convert";
    if (!testsupport::FileExists(converter)) {
        std::fprintf(stderr, "vexo-convert is not built at %s\n", converter.c_str());
        return 1;
    }
    const bool haveMogrify = testsupport::HaveProgram("mogrify");

    testsupport::TempDir tmp;
    const std::string source = tmp.File("source");
    ::mkdir(source.c_str(), 0777);
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/pict%03d.pct", i);
        testsupport::WriteFileBytes(source + name, MakePicture(i));
    }
    // An empty profile so that the user's own settings do not change the work.
    const std::string config = tmp.File("config");
    ::mkdir(config.c_str(), 0777);

    double best = 1e9, bestJpeg = 1e9, bestMogrify = 1e9;
    int outputs = 0, jpegOutputs = 0, mogrifyOutputs = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string out = tmp.File("out" + std::to_string(round));
        const std::string outJpeg = tmp.File("outj" + std::to_string(round));
        ::mkdir(out.c_str(), 0777);
        ::mkdir(outJpeg.c_str(), 0777);
        const std::string env = "XDG_CONFIG_HOME='" + config + "' ";
        // Every picture to BMP (JPEG bands decoded), as mogrify does.
        best = std::min(best, Seconds(env + "'" + converter + "' -q --ext bmp -d '" + out + "' '" + source + "'"));
        outputs = CountFiles(out, ".bmp");
        // The default: compressed pictures copied to JPEG files without decoding.
        bestJpeg = std::min(bestJpeg, Seconds(env + "'" + converter + "' -q -d '" + outJpeg + "' '" + source + "' 2>/dev/null"));
        jpegOutputs = CountFiles(outJpeg, ".bmp") + CountFiles(outJpeg, ".jpg");
        if (haveMogrify) {
            const std::string copy = tmp.File("copy" + std::to_string(round));
            testsupport::RunCommand("cp -r '" + source + "' '" + copy + "'");
            bestMogrify = std::min(bestMogrify, Seconds("cd '" + copy + "' && mogrify -format bmp *.pct 2>/dev/null"));
            mogrifyOutputs = CountFiles(copy, ".bmp");
        }
    }

    std::printf("%d PICTs (8-bit, 32-bit, QuickTime JPEG in two bands), best of %d rounds\n", kFiles, rounds);
    std::printf("vexo-convert --ext bmp : %8.1f files/s (%.3f s, %d outputs)\n", kFiles / best, best, outputs);
    std::printf("vexo-convert (jpg)     : %8.1f files/s (%.3f s, %d outputs)\n", kFiles / bestJpeg, bestJpeg,
                jpegOutputs);
    if (haveMogrify) {
        // mogrify refuses some of the 32-bit pictures ("unable to uncompress"); the
        // output count says how many it converted in that time.
        std::printf("mogrify -format bmp    : %8.1f files/s (%.3f s, %d outputs)\n", kFiles / bestMogrify, bestMogrify,
                    mogrifyOutputs);
        std::printf("ratio vexo-convert / mogrify (BMP): %.2f\n", bestMogrify / best);
    } else {
        std::printf("mogrify not found: no comparison\n");
    }
    return 0;
}
