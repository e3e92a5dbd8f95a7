// The whole per-file conversion on one fuzzed file: scan, decode, auto trim, and the
// "multi" and joined JPEG outputs, written through the temporary-file path into a
// scratch folder. The options come from the input's size so that the file bytes
// themselves stay a real picture (the corpus seeds convert as they are).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/conversion_host.h"
#include "convert/convert_file.h"
#include "convert/convert_files.h"
#include "base/bmp_image.h"
#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"

namespace {

constexpr int32_t kMaxFuzzImageBytes = 64 << 20;

class FuzzHost : public CConversionHost {
public:
    ConversionOptions options;
    std::string ext, jpeg;
    ConversionOptions GetOptions() override { return options; }
    void ShowMessage(const std::string&) override {}
    void UpdateStatusFields(const ConversionStatus&) override {}
    std::string GetProfileString(const std::string&, const std::string& key, const std::string& def) override {
        if (key == "ext") return ext;
        if (key == "jpeg") return jpeg;
        return def;
    }
};

// A plain array, so that the clean-up at exit never meets a destroyed string.
char g_scratch[] = "/tmp/vexo-convert-fuzz-XXXXXX";
char g_input[sizeof g_scratch + 8];

void RemoveScratch() {
    ::unlink(g_input);
    ::rmdir(g_scratch);
}

const char* ScratchFolder() {
    static const bool made = [] {
        if (::mkdtemp(g_scratch) == nullptr) std::abort();
        std::snprintf(g_input, sizeof g_input, "%s/in.pct", g_scratch);
        std::atexit(RemoveScratch);
        return true;
    }();
    (void)made;
    return g_scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    // Pictures whose BMP would be very large are valid but only slow the fuzzer down.
    PictScan scan;
    if (ScanPict(data, static_cast<int32_t>(size), scan) == kScanOk) {
        BmpLayout layout;
        if (BmpImageLayout(scan.bits, scan.width, scan.height, layout) && layout.length > kMaxFuzzImageBytes) return 0;
    }

    const std::string folder = ScratchFolder();
    const std::string input = g_input;
    FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    FuzzHost host;
    host.options.dest = folder + "/";
    host.options.autoTrim = (size & 1) != 0;
    host.options.trimLevel = static_cast<int>((size >> 1) % 33);
    host.ext = (size & 2) ? "bmp" : "jpg";
    host.jpeg = (size & 4) ? "multi" : "single";
    const ConversionSummary summary = ConvertFiles(host, {input});
    if (summary.filesInput != 1 || summary.stopResult != kConvertOk) std::abort();  // a readable file in a writable folder
    ::unlink((folder + "/in.bmp").c_str());
    ::unlink((folder + "/in.jpg").c_str());
    return 0;
}
