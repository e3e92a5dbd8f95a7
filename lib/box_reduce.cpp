#include "lib/box_reduce.h"

#include <algorithm>

std::vector<CBoxReducer::Share> CBoxReducer::Shares(int32_t frame, int32_t step, int32_t out) {
    const int32_t count = static_cast<int32_t>((int64_t{frame} + step - 1) / step);
    std::vector<Share> shares(static_cast<size_t>(count));
    for (int32_t s = 0; s < count; ++s) {
        // In units of 1 / out frame pixel: source s spans [begin, end), output i spans
        // [i frame, (i + 1) frame).
        const int64_t begin = int64_t{s} * step * out;
        const int64_t end = std::min<int64_t>(int64_t{s + 1} * step, frame) * out;
        Share& share = shares[static_cast<size_t>(s)];
        share.index = static_cast<int32_t>(begin / frame);
        for (int k = 0; k < kMaxShares; ++k) {
            const int64_t lo = std::max<int64_t>(begin, (int64_t{share.index} + k) * frame);
            const int64_t hi = std::min<int64_t>(end, (int64_t{share.index} + k + 1) * frame);
            share.weight[k] = hi > lo ? static_cast<uint32_t>(hi - lo) : 0;
        }
    }
    return shares;
}

CBoxReducer::CBoxReducer(int32_t frameWidth, int32_t frameHeight, int32_t step, int32_t width, int32_t height)
    : m_frameWidth(frameWidth), m_frameHeight(frameHeight), m_step(step), m_width(width), m_height(height),
      m_columns(Shares(frameWidth, step, width)), m_rows(Shares(frameHeight, step, height)),
      // Room for every share of the last columns: those past the width weigh 0.
      m_row((static_cast<size_t>(width) + kMaxShares) * 3) {
    for (std::vector<uint64_t>& sums : m_sums) sums.assign(static_cast<size_t>(width) * 3, 0);
}

void CBoxReducer::Accumulate(const uint8_t* rgb) {
    if (m_sourceRow >= static_cast<int32_t>(m_rows.size())) return;
    std::fill(m_row.begin(), m_row.end(), 0);
    // Every share is added, those of weight 0 too: no test per pixel.
    for (size_t s = 0; s < m_columns.size(); ++s) {
        const Share& share = m_columns[s];
        const uint8_t* p = rgb + 3 * s;
        uint64_t* sum = &m_row[static_cast<size_t>(share.index) * 3];
        for (int k = 0; k < kMaxShares; ++k) {
            const uint64_t w = share.weight[k];
            sum[3 * k] += w * p[0];
            sum[3 * k + 1] += w * p[1];
            sum[3 * k + 2] += w * p[2];
        }
    }
    // The rows before this one completed every output row before the one being built,
    // so this row starts in that one (or, for a row shorter than an output's, still in
    // it), and spreads over the next ones.
    const Share& share = m_rows[static_cast<size_t>(m_sourceRow)];
    const int first = share.index - m_outputRow;
    for (int k = 0; k < kMaxShares; ++k) {
        const int slot = first + k;
        if (share.weight[k] == 0 || slot < 0 || slot >= kMaxShares) continue;
        std::vector<uint64_t>& sums = m_sums[slot];
        for (size_t i = 0; i < sums.size(); ++i) sums[i] += share.weight[k] * m_row[i];
    }
    ++m_sourceRow;
}

void CBoxReducer::Emit(uint8_t* out, int channels) {
    const uint64_t area = static_cast<uint64_t>(m_frameWidth) * static_cast<uint64_t>(m_frameHeight);
    // The rounded mean (sum + area / 2) / area with no division per channel: a sum is
    // at most 255 x area (under 2^39), exact as a double, so the quotient from the
    // reciprocal is off by at most one and is then corrected exactly.
    const double reciprocal = 1.0 / static_cast<double>(area);
    const std::vector<uint64_t>& sums = m_sums[0];
    for (int32_t x = 0; x < m_width; ++x) {
        uint8_t* pixel = out + static_cast<size_t>(x) * static_cast<size_t>(channels);
        for (int c = 0; c < 3; ++c) {
            const uint64_t n = sums[static_cast<size_t>(x) * 3 + c] + area / 2;
            uint64_t v = static_cast<uint64_t>(static_cast<double>(n) * reciprocal);
            while (v > 0 && v * area > n) --v;
            while ((v + 1) * area <= n) ++v;
            pixel[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
        if (channels == 4) pixel[3] = 255;
    }
    for (int k = 0; k + 1 < kMaxShares; ++k) std::swap(m_sums[k], m_sums[k + 1]);
    std::fill(m_sums[kMaxShares - 1].begin(), m_sums[kMaxShares - 1].end(), 0);
    ++m_outputRow;
}
