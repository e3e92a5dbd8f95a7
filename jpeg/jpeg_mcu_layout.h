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

// The blocks of one MCU in stream order, each as (component, block slot): the
// luminance blocks, then Cb's, then Cr's. `block` answers true to stop there (a
// marker met); the result says whether one did. Every loop over a scan's blocks
// (the full-size decode, the reduced one) takes the order from here.
template <typename Block>
inline bool ForEachMcuBlock(McuLayout layout, Block&& block) {
    switch (layout) {
    case McuLayout::k420: return block(0, 0) || block(0, 1) || block(0, 2) || block(0, 3) || block(1, 4) || block(2, 5);
    case McuLayout::k422:
    case McuLayout::k440: return block(0, 0) || block(0, 1) || block(1, 4) || block(2, 5);
    case McuLayout::k444: return block(0, 0) || block(1, 4) || block(2, 5);
    case McuLayout::kGray: return block(0, 0);
    case McuLayout::kNone: break;
    }
    return false;
}
