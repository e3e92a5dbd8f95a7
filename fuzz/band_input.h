// The input of the fuzz targets over JPEG bands: the picture's width and height (two
// big-endian 16-bit values, folded to 1-512), then the bands' JPEG streams separated
// by the four bytes "BAND"; and the folder their output files go to.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzinput {

struct BandInput {
    int32_t width = 0;
    int32_t height = 0;
    // Each band in a block of exactly its size, so that a read past it is caught.
    std::vector<std::vector<uint8_t>> bands;
};

// At most `maxBands` bands; `size` must be at least 4.
inline BandInput SplitBands(const uint8_t* data, size_t size, size_t maxBands) {
    BandInput input;
    input.width = 1 + ((data[0] << 8) | data[1]) % 512;
    input.height = 1 + ((data[2] << 8) | data[3]) % 512;
    const uint8_t* p = data + 4;
    const uint8_t* end = data + size;
    while (input.bands.size() < maxBands) {
        const uint8_t* next = p;
        while (next + 4 <= end && std::memcmp(next, "BAND", 4) != 0) ++next;
        if (next + 4 > end) next = end;
        input.bands.emplace_back(p, next);
        input.bands.back().shrink_to_fit();
        if (next == end) break;
        p = next + 4;
    }
    return input;
}

// $TMPDIR, or /tmp without it.
inline std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp");
}

}  // namespace fuzzinput
