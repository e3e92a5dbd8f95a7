// Reduction of a picture to a smaller size by area averaging (a box filter): every
// output pixel is the mean of the area of the frame it covers, a source pixel cut by
// an output pixel's edge counting with the part of it inside.
//
// The source may itself be reduced (a JPEG picture decoded at 1 / step): its pixel s
// then stands for the frame's pixels [s step, (s + 1) step), the last one for what is
// left of the frame, so that the geometry stays the frame's. The weights are exact
// integers: in units of 1 / width of a frame pixel, output pixel x spans
// [x frameWidth, (x + 1) frameWidth) and source pixel s [s step width, min((s + 1)
// step, frameWidth) width), so their overlap is a whole number and each output
// pixel's weights add up to frameWidth (likewise down). Rows are fed top to bottom,
// one at a time, so a large source is never held whole in this form.
#pragma once

#include <cstdint>
#include <vector>

class CBoxReducer {
public:
    // Source pixels of step x step frame pixels (the last row and column what is left
    // of frameWidth x frameHeight) to width x height, each at least 1 and no larger
    // than the frame's. sourceWidth = ceil(frameWidth / step), likewise down.
    CBoxReducer(int32_t frameWidth, int32_t frameHeight, int32_t step, int32_t width, int32_t height);

    // The next source row, as 3-byte RGB pixels. Every output row it completes is
    // written to out(row) (width x channels bytes; channels 3, or 4 with alpha 255).
    template <class OutT>
    void AddRow(const uint8_t* rgb, int channels, OutT&& out) {
        Accumulate(rgb);
        while (m_outputRow < m_height && RowComplete()) Emit(out(m_outputRow), channels);
    }

private:
    // One source pixel's share of the output: weights to outputs index, index + 1, ...
    // (a source pixel may be longer than an output pixel when the source is reduced
    // to little more than the output's size).
    static constexpr int kMaxShares = 3;
    struct Share {
        int32_t index;
        uint32_t weight[kMaxShares];
    };
    static std::vector<Share> Shares(int32_t frame, int32_t step, int32_t out);
    // The output row being built has all its source rows: the frame rows they cover
    // reach (row + 1) x frameHeight / height.
    bool RowComplete() const {
        const int64_t covered = std::min<int64_t>(int64_t{m_sourceRow} * m_step, m_frameHeight);
        return covered * m_height >= (int64_t{m_outputRow} + 1) * m_frameHeight;
    }
    void Accumulate(const uint8_t* rgb);
    void Emit(uint8_t* out, int channels);

    int32_t m_frameWidth, m_frameHeight, m_step, m_width, m_height;
    int32_t m_sourceRow = 0;
    int32_t m_outputRow = 0;
    std::vector<Share> m_columns;  // per source column
    std::vector<Share> m_rows;     // per source row
    std::vector<uint64_t> m_row;   // the current source row, horizontally weighted: (width + kMaxShares) x 3
    // Sums of the output rows being built: the first and the ones after it.
    std::vector<uint64_t> m_sums[kMaxShares];
};
