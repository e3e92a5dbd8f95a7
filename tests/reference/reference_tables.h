// Constant tables of the band decoder's transform (the zig-zag order and the
// cosine rows of the row pass) and the row pass itself, inline so that the entropy
// decoder's inner loop runs it without a call per coefficient. The reference's own
// copy of the programs' tables, on purpose: were they shared, a change to the
// programs' tables would change the reference alike and no comparison could see it
// (README.md in this folder).
#pragma once

#include <cstdint>

namespace jpegref {

struct ZigZagPosition {
    uint8_t row;     // vertical frequency u
    uint8_t column;  // horizontal frequency v
};

// Coefficient position k (the order of the entropy-coded data and of the
// quantisation tables) to (row, column) of the 8 x 8 coefficient block.
inline constexpr ZigZagPosition kZigZag[64] = {
    {0, 0}, {0, 1}, {1, 0}, {2, 0}, {1, 1}, {0, 2}, {0, 3}, {1, 2},
    {2, 1}, {3, 0}, {4, 0}, {3, 1}, {2, 2}, {1, 3}, {0, 4}, {0, 5},
    {1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 0}, {6, 0}, {5, 1}, {4, 2},
    {3, 3}, {2, 4}, {1, 5}, {0, 6}, {0, 7}, {1, 6}, {2, 5}, {3, 4},
    {4, 3}, {5, 2}, {6, 1}, {7, 0}, {7, 1}, {6, 2}, {5, 3}, {4, 4},
    {3, 5}, {2, 6}, {1, 7}, {2, 7}, {3, 6}, {4, 5}, {5, 4}, {6, 3},
    {7, 2}, {7, 3}, {6, 4}, {5, 5}, {4, 6}, {3, 7}, {4, 7}, {5, 6},
    {6, 5}, {7, 4}, {7, 5}, {6, 6}, {5, 7}, {6, 7}, {7, 6}, {7, 7},
};

// kCosine[v][x] = 16384 * sqrt(2) * cos((2x + 1) v pi / 16) rounded, and 16384 for
// v = 0: the row pass's weights, so rows 0 and 4 carry exactly 2^14.
inline constexpr int32_t kCosine[8][8] = {
    {16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384},
    {22725, 19266, 12873, 4520, -4520, -12873, -19266, -22725},
    {21407, 8867, -8867, -21407, -21407, -8867, 8867, 21407},
    {19266, -4520, -22725, -12873, 12873, 22725, 4520, -19266},
    {16384, -16384, -16384, 16384, 16384, -16384, -16384, 16384},
    {12873, -22725, 4520, 19266, -19266, -4520, 22725, -12873},
    {8867, -21407, 21407, -8867, -8867, 21407, -21407, 8867},
    {4520, -12873, 19266, -22725, 22725, -19266, 12873, -4520},
};

// Signed 32-bit products and sums that wrap instead of overflowing: damaged data may
// push them past the range, and must give wrong pixels rather than undefined
// behaviour. For valid streams these are plain products and sums.
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The row pass for one dequantised coefficient (JpegBandDecoder::AddCoefficient):
// value x quant times the cosine row of its horizontal frequency, added into the
// row of its vertical frequency. k is masked into the zig-zag table.
inline void AddCoefficientToRow(int32_t* block, int k, int32_t value, uint16_t quant) {
    const ZigZagPosition pos = kZigZag[k & 63];
    const int32_t f = WrapMul(value, quant);
    int32_t* row = block + pos.row * 8;
    const int32_t* weights = kCosine[pos.column];
    for (int x = 0; x < 8; ++x) row[x] = WrapAdd(row[x], WrapMul(f, weights[x]));
}

}  // namespace jpegref
