// Which MCU layout a frame's components give, for every loop over a scan's MCUs
// (the full-size decode and the reduced one). Internal to jpeg/.
#pragma once

#include <cstdint>

#include "jpeg/band_decoder.h"

enum class McuLayout { k420, k422, k440, k444, kGray, kNone };

inline McuLayout LayoutOf(const JpegBandDecoder& d) {
    if (d.componentCount == 1) return McuLayout::kGray;
    if (d.componentCount != 3) return McuLayout::kNone;
    const uint8_t h = d.samplingH[0], v = d.samplingV[0];
    if (h == 2 && v == 2) return McuLayout::k420;
    if (h == 2 && v == 1) return McuLayout::k422;
    if (h == 1 && v == 2) return McuLayout::k440;
    if (h == 1 && v == 1) return McuLayout::k444;
    return McuLayout::kNone;
}
