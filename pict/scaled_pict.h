// A picture of JPEG bands decoded at a reduced scale (1/2, 1/4, 1/8), for previews
// and thumbnails: each band goes through the reduced band decoder, so no full-size
// image is ever built. Other pictures have no reduced decode; their callers decode
// them whole (DecodePict) and reduce the result.
#pragma once

#include <cstdint>

#include "base/image.h"
#include "base/limits.h"
#include "pict/pict_scanner.h"

// The reduced picture's size at 1 / 2^scaleLog2 (ScaledLength of the scan's size).
void ScaledPictSize(const PictScan& scan, int scaleLog2, int32_t& width, int32_t& height);

// For a scan of which HoldsJpegBands is true and scaleLog2 1 to 3: `out` becomes the
// picture at that scale, 24-bit, black where no band decoded; false (out empty) when the
// scan is of another kind, the scale is not one of those, or the reduced picture is
// larger than maxPixels. bandsWithData: the bands the decoder accepted.
bool DecodeJpegBandsScaled(const uint8_t* fileData, const PictScan& scan, int scaleLog2, CImage& out,
                           int32_t& bandsWithData, int64_t maxPixels = kDefaultMaxPixels);
