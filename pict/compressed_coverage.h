// How much of a compressed picture its records hold: the bands that give pixels and
// the picture rows they cover. The conversion writes nothing for a picture without
// such a band, and warns when the bands cover fewer rows than the picture has.
#pragma once

#include <cstdint>
#include <vector>

struct CompressedCoverage {
    int32_t records = 0;        // records the walk reached
    int32_t bandsWithData = 0;  // of those, bands the band decoder decodes (BandHoldsData)
    // Picture rows 0..height-1 inside at least one such band and held whole by its
    // data (a band whose data ends early gives only the rows before the end).
    int32_t rowsCovered = 0;
    std::vector<int32_t> bandsWithoutData;  // record indices (0-based) of the others
};

// firstRecord and pictLength as CompressedRecordWalk takes them; height the picture's.
CompressedCoverage MeasureCompressedPicture(const uint8_t* firstRecord, int32_t pictLength, int32_t height);
