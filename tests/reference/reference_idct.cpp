// Dequantisation and the two-pass integer inverse DCT. The row pass runs while the
// block is entropy-decoded: each non-zero coefficient adds one scaled cosine row
// into the row of its vertical frequency, so zero coefficients cost nothing. The
// column pass finishes the block into 20-bit fixed-point samples (value - 128).
//
// All arithmetic is the signed 32-bit arithmetic of the design; it is carried out
// with wrap-around (WrapMul/WrapAdd) so that a damaged stream with absurd values
// gives wrong pixels instead of undefined behaviour. For valid 8-bit streams no
// intermediate comes near 2^31, so the results are exactly the plain ones.
//
// A copy of the programs' transform as it was when its output was agreed right, kept
// apart so that a change to theirs shows as a difference (README.md in this folder).
#include "tests/reference/reference_band_decoder.h"
#include "tests/reference/reference_tables.h"

namespace jpegref {

void ReferenceBandDecoder::SetDcTerm(int32_t* block, int32_t predictor, uint16_t quant0) {
    const int32_t term = WrapMul(WrapMul(predictor, quant0), 16384);
    for (int x = 0; x < 8; ++x) block[x] = term;
}

void ReferenceBandDecoder::AddCoefficient(int32_t* block, int k, int32_t value, uint16_t quant) {
    AddCoefficientToRow(block, k, value, quant);
}

void ReferenceBandDecoder::IdctColumns(const int32_t* block, int32_t* samples) {
    for (int x = 0; x < 8; ++x) {
        // Rows 0 and 4 carry the weight 2^14 = 2^11 * 8 exactly, so they are scaled up
        // by 8 instead of down by 2^11, keeping their low bits.
        const uint32_t s0 = static_cast<uint32_t>(block[0 * 8 + x]) * 8u;
        const uint32_t s4 = static_cast<uint32_t>(block[4 * 8 + x]) * 8u;
        const uint32_t s1 = static_cast<uint32_t>(block[1 * 8 + x] >> 11);
        const uint32_t s2 = static_cast<uint32_t>(block[2 * 8 + x] >> 11);
        const uint32_t s3 = static_cast<uint32_t>(block[3 * 8 + x] >> 11);
        const uint32_t s5 = static_cast<uint32_t>(block[5 * 8 + x] >> 11);
        const uint32_t s6 = static_cast<uint32_t>(block[6 * 8 + x] >> 11);
        const uint32_t s7 = static_cast<uint32_t>(block[7 * 8 + x] >> 11);

        const uint32_t c0 = s0 + s4;
        const uint32_t c1 = s0 - s4;
        const uint32_t e0 = 21407u * s2 + 8867u * s6;
        const uint32_t e1 = 8867u * s2 - 21407u * s6;
        const uint32_t even0 = c0 + e0, even1 = c1 + e1, even2 = c1 - e1, even3 = c0 - e0;

        // Each odd term goes into its two outputs as soon as it is formed, which keeps
        // few values alive at a time (the same sums, in the same 32-bit arithmetic).
        int32_t* out = samples + x * 8;
        const uint32_t o0 = 22725u * s1 + 19266u * s3 + 12873u * s5 + 4520u * s7;
        out[0] = static_cast<int32_t>(even0 + o0);
        out[7] = static_cast<int32_t>(even0 - o0);
        const uint32_t o1 = 19266u * s1 - 4520u * s3 - 22725u * s5 - 12873u * s7;
        out[1] = static_cast<int32_t>(even1 + o1);
        out[6] = static_cast<int32_t>(even1 - o1);
        const uint32_t o2 = 12873u * s1 - 22725u * s3 + 4520u * s5 + 19266u * s7;
        out[2] = static_cast<int32_t>(even2 + o2);
        out[5] = static_cast<int32_t>(even2 - o2);
        const uint32_t o3 = 4520u * s1 - 12873u * s3 + 19266u * s5 - 22725u * s7;
        out[3] = static_cast<int32_t>(even3 + o3);
        out[4] = static_cast<int32_t>(even3 - o3);
    }
}

}  // namespace jpegref
