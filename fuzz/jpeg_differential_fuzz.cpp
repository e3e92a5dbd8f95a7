// The band decoder and the joiner against the reference implementation on the same
// streams, valid or damaged: any difference in a result or in one byte of the
// decoded picture or of the joined file aborts.
//
// Input as for the join fuzz target: the picture's width and height (two big-endian
// 16-bit values, folded to 1-512), then the bands' JPEG streams separated by the four
// bytes "BAND". The bands are decoded one below the other on one record, as a
// picture's decoding does, and joined as a whole picture and band by band.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/bmp_image.h"
#include "fuzz/band_input.h"
#include "tests/reference/reference_compare.h"

namespace {

constexpr size_t kMaxBands = 16;

// Where the joined files go; CompareJoins names them after this process and removes
// them before it returns, so nothing is left behind even when the fuzzer ends with
// _exit.
const std::string& Folder() {
    static const std::string path = fuzzinput::TemporaryFolder();
    return path;
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "difference from the reference: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const auto [width, height, bands] = fuzzinput::SplitBands(data, size, kMaxBands);

    BmpLayout layout;
    if (!BmpImageLayout(24, width, height, layout)) return 0;
    const int32_t bandRows = height / static_cast<int32_t>(bands.size()) + 1;
    std::vector<jpegref::BandCall> calls;
    std::vector<ByteSpan> spans;
    for (size_t i = 0; i < bands.size(); ++i) {
        const int64_t bottom = std::min<int64_t>(height, bandRows * int64_t(i + 1));
        calls.push_back({bands[i].data(), static_cast<int32_t>(bands[i].size()),
                         static_cast<int32_t>(54 + layout.stride * (height - bottom))});
        spans.push_back(ByteSpan{bands[i].data(), static_cast<int32_t>(bands[i].size())});
    }
    const std::vector<uint8_t> image(static_cast<size_t>(layout.length), 0xA5);
    std::string difference = jpegref::CompareDecodes(calls, image, width, height);
    if (!difference.empty()) Fail(difference);
    difference = jpegref::CompareJoins(BandList{spans.data(), static_cast<int32_t>(spans.size())}, width, height,
                                       Folder());
    if (!difference.empty()) Fail(difference);
    return 0;
}
