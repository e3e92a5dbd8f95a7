// Reduction of a picture to a smaller size by averaging: every output pixel is the
// mean of the box of whole source pixels it covers, the boxes of one output row (and
// column) partitioning the source's. Rows are fed top to bottom, one at a time, so a
// large source never needs to be held whole in this form.
#pragma once

#include <cstdint>
#include <vector>

class CBoxReducer {
public:
    // From sourceWidth x sourceHeight to width x height, each no larger than the
    // source's and at least 1; channels 3 (RGB) or 4.
    CBoxReducer(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height);

    // The next source row, as 3-byte RGB pixels. When it completes an output row, that
    // row is written to `out` (width x channels bytes) and true is returned.
    bool AddRow(const uint8_t* rgb, uint8_t* out, int channels);

private:
    int32_t m_sourceHeight;
    int32_t m_width;
    int32_t m_height;
    int32_t m_sourceRow = 0;
    int32_t m_outputRow = 0;
    int32_t m_rowsInBox = 0;
    std::vector<int32_t> m_columnOf;     // output column of each source column
    std::vector<uint32_t> m_columnCount; // source columns in each output column
    std::vector<uint64_t> m_sums;        // width x 3
};
