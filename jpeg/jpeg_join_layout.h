// MCU geometry and restart-interval arithmetic of the band joiner: how big an MCU
// is, which component slot each block of an MCU belongs to, how many MCUs a frame
// holds, and where the joined stream's restart intervals begin.
#pragma once

#include <cstdint>

#include "jpeg/band_decoder.h"

struct McuLayout {
    int32_t mcuWidth = 0;   // pixels
    int32_t mcuHeight = 0;  // pixels
    int blocksPerMcu = 0;
    uint8_t blockSlot[6] = {};  // frame component slot (0-2) of each block, in stream order
};

// The MCU of an accepted layout: 3 components whose first is sampled 2x2, 2x1, 1x2
// or 1x1 and the others 1x1, or 1 component sampled 1x1. False for any other.
bool McuLayoutOf(const JpegBandDecoder& dec, McuLayout& out);

// The MCU size the header walk computes the band's MCU count from: only the first
// component's sampling counts (2x2 -> 16x16, 2x1 -> 16x8, 1x2 -> 8x16, 1x1 -> 8x8).
// False (no count, no restart-interval segment) for any other sampling.
bool FirstComponentMcuSize(const JpegBandDecoder& dec, int32_t& mcuWidth, int32_t& mcuHeight);

// ceil(width / mcuWidth) x ceil(height / mcuHeight); 0 for a non-positive size.
int64_t McuCount(int32_t width, int32_t height, int32_t mcuWidth, int32_t mcuHeight);
int64_t McuColumns(int32_t width, int32_t mcuWidth);
int64_t McuRows(int32_t height, int32_t mcuHeight);

// The largest value a DRI segment can hold.
constexpr int64_t kMaxRestartInterval = 65535;

// The joined stream's restart interval: band 0's MCU count, so that every band of
// the common layout fills exactly one interval. A count a DRI segment cannot hold
// becomes the most whole MCU rows that fit (bands then start inside intervals and
// their DC differences are rewritten). 0 when there is nothing to join.
int64_t ChooseRestartInterval(int64_t band0McuCount, int64_t mcusPerRow);

// The first interval start after mcu (interval > 0).
inline int64_t NextIntervalStart(int64_t mcu, int64_t interval) { return (mcu / interval + 1) * interval; }

// True when a restart marker introduces the MCU at this index of the output.
inline bool StartsInterval(int64_t mcu, int64_t interval) { return mcu > 0 && interval > 0 && mcu % interval == 0; }
