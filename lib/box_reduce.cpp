#include "lib/box_reduce.h"

#include <algorithm>

namespace {

// The first source index of output index i's box: floor(i x source / out).
int64_t BoxStart(int64_t i, int64_t source, int64_t out) { return i * source / out; }

}  // namespace

CBoxReducer::CBoxReducer(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height)
    : m_sourceHeight(sourceHeight), m_width(width), m_height(height) {
    m_columnOf.resize(static_cast<size_t>(sourceWidth));
    m_columnCount.assign(static_cast<size_t>(width), 0);
    for (int32_t x = 0; x < width; ++x) {
        const int64_t begin = BoxStart(x, sourceWidth, width), end = BoxStart(x + 1, sourceWidth, width);
        for (int64_t s = begin; s < end; ++s) m_columnOf[static_cast<size_t>(s)] = x;
        m_columnCount[static_cast<size_t>(x)] = static_cast<uint32_t>(end - begin);
    }
    m_sums.assign(static_cast<size_t>(width) * 3, 0);
}

bool CBoxReducer::AddRow(const uint8_t* rgb, uint8_t* out, int channels) {
    if (m_outputRow >= m_height) return false;
    for (size_t s = 0; s < m_columnOf.size(); ++s) {
        uint64_t* sum = &m_sums[static_cast<size_t>(m_columnOf[s]) * 3];
        sum[0] += rgb[3 * s];
        sum[1] += rgb[3 * s + 1];
        sum[2] += rgb[3 * s + 2];
    }
    ++m_rowsInBox;
    ++m_sourceRow;
    if (m_sourceRow < BoxStart(m_outputRow + 1, m_sourceHeight, m_height)) return false;
    for (int32_t x = 0; x < m_width; ++x) {
        const uint64_t count = uint64_t{m_columnCount[static_cast<size_t>(x)]} * static_cast<uint64_t>(m_rowsInBox);
        uint64_t* sum = &m_sums[static_cast<size_t>(x) * 3];
        uint8_t* pixel = out + static_cast<size_t>(x) * static_cast<size_t>(channels);
        for (int c = 0; c < 3; ++c) {
            pixel[c] = count == 0 ? 0 : static_cast<uint8_t>((sum[c] + count / 2) / count);
            sum[c] = 0;
        }
        if (channels == 4) pixel[3] = 255;
    }
    m_rowsInBox = 0;
    ++m_outputRow;
    return true;
}
