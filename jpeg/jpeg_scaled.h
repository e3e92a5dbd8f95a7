// Reduced decoding of one band, for thumbnails: each 8 x 8 block becomes 4 x 4, 2 x 2
// or 1 x 1 pixels, each the mean of the full-size samples it covers (at 1/8 the DC
// term alone), computed straight from the block's coefficients, so neither the full
// transform nor the full-size colour output is ever done. The headers, the MCU order,
// restart markers and the end of the scan follow the full-size decoder's rules
// (DecodeBand), so a band gives the same picture, smaller.
#pragma once

#include <cstdint>

#include "jpeg/band_decoder.h"

// Where a band's reduced pixels go: top-down rows of red, green, blue.
struct ScaledBandTarget {
    uint8_t* rgb = nullptr;  // the reduced picture's top-left pixel
    int64_t stride = 0;      // bytes from one row to the next, at least 3 * width
    int32_t width = 0;       // the reduced picture's size
    int32_t height = 0;
    // Full-size picture row just below the band's last row, as the compressed record
    // places the band (its rows end there, the frame's height above it). Reduced rows
    // outside [0, height) and columns at or past width are not written.
    int64_t bandBottom = 0;
};

// The reduced size of n full-size pixels at 1 / 2^scaleLog2: rounded up, as the last
// partial block still gives a pixel.
inline int32_t ScaledLength(int32_t n, int scaleLog2) {
    return n <= 0 ? 0 : static_cast<int32_t>((int64_t{n} + (int64_t{1} << scaleLog2) - 1) >> scaleLog2);
}

// scaleLog2: 1, 2 or 3 (1/2, 1/4, 1/8); any other value is refused. kJpegOk when the
// band was decoded: its reduced area (ScaledLength of its frame, clipped to the
// target) is written whole, black where no MCU reached; kJpegRefused, target
// untouched, when DecodeBand would refuse the band. The record `d` serves every band
// of a picture, as for DecodeBand.
JpegResult DecodeBandScaled(JpegBandDecoder& d, const uint8_t* data, int32_t length, int scaleLog2,
                     const ScaledBandTarget& target);
