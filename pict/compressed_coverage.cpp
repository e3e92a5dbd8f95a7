#include "pict/compressed_coverage.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "jpeg/band_decoder.h"
#include "jpeg/band_placement.h"
#include "pict/compressed_records.h"

CompressedCoverage MeasureCompressedPicture(const uint8_t* firstRecord, int32_t pictLength, int32_t height) {
    CompressedCoverage coverage;
    JpegBandDecoder decoder{};
    std::vector<std::pair<int32_t, int32_t>> rows;  // [top, bottom) of each band with data, inside the picture
    CompressedRecordWalk walk(firstRecord, pictLength);
    CompressedRecord record;
    while (walk.Next(record)) {
        BandEnd end;
        if (!MeasureBandEnd(decoder, record.jpegData, record.dataSize, end)) {
            coverage.bandsWithoutData.push_back(walk.Count() - 1);
            continue;
        }
        ++coverage.bandsWithData;
        // The decoder places the band's frame upwards from the band's bottom row; its
        // data holds the frame's top rowsHeld rows.
        const int64_t frameTop = BandFrameTop(record.bandBottom, decoder.frameHeight);
        const int32_t top = static_cast<int32_t>(std::max<int64_t>(frameTop, 0));
        const int32_t bottom =
            static_cast<int32_t>(std::min<int64_t>({int64_t{record.bandBottom}, int64_t{height}, frameTop + end.rowsHeld}));
        if (top < bottom) rows.emplace_back(top, bottom);
    }
    coverage.records = walk.Count();

    // Bands may overlap or leave gaps: the rows of their union.
    std::sort(rows.begin(), rows.end());
    int32_t reached = 0;
    for (const auto& [top, bottom] : rows) {
        const int32_t from = std::max(top, reached);
        if (bottom > from) {
            coverage.rowsCovered += bottom - from;
            reached = bottom;
        }
    }
    return coverage;
}
