// Eight signed 32-bit lanes for the transform and colour kernels, and the only
// place in the tree that names processor intrinsics. Which instructions the lanes
// use is fixed by the flags of the file that includes this header: with -mavx2 one
// AVX2 register, otherwise (every x86-64 processor) two SSE2 registers. The kernels
// are written once against these operations and compiled once per instruction set;
// jpeg_kernels.cpp picks one at run time.
//
// Everything here has internal linkage: the AVX2 and SSE2 files each get their own
// copy, and the linker can never hand an AVX2 body to a caller on a processor
// without AVX2.
//
// Arithmetic wraps at 32 bits in every lane, as the plain code's does.
#pragma once

#include <cstdint>

#if defined(__AVX2__)
#include <immintrin.h>
#define VEXO_SIMD_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#define VEXO_SIMD_SSE2 1
#endif

#if defined(VEXO_SIMD_AVX2) || defined(VEXO_SIMD_SSE2)
#define VEXO_SIMD_LANES 1

namespace jpeg_simd {
namespace {

#if defined(VEXO_SIMD_AVX2)

struct I32x8 {
    __m256i v;
};

inline I32x8 Load(const int32_t* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
inline void Store(int32_t* p, I32x8 a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v); }
inline I32x8 Splat(int32_t c) { return {_mm256_set1_epi32(c)}; }
inline I32x8 operator+(I32x8 a, I32x8 b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline I32x8 operator-(I32x8 a, I32x8 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline I32x8 operator|(I32x8 a, I32x8 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline I32x8 operator&(I32x8 a, I32x8 b) { return {_mm256_and_si256(a.v, b.v)}; }
// The low 32 bits of each product.
inline I32x8 operator*(I32x8 a, I32x8 b) { return {_mm256_mullo_epi32(a.v, b.v)}; }
// Each lane as two signed 16-bit halves: a.low x b.low + a.high x b.high, exact in 32
// bits unless all four are -32768.
inline I32x8 MultiplyAddHalves(I32x8 a, I32x8 b) { return {_mm256_madd_epi16(a.v, b.v)}; }
template <int n>
inline I32x8 ShiftLeft(I32x8 a) {
    return {_mm256_slli_epi32(a.v, n)};
}
template <int n>
inline I32x8 ShiftRightArithmetic(I32x8 a) {
    return {_mm256_srai_epi32(a.v, n)};
}
inline I32x8 Min(I32x8 a, I32x8 b) { return {_mm256_min_epi32(a.v, b.v)}; }
inline I32x8 Max(I32x8 a, I32x8 b) { return {_mm256_max_epi32(a.v, b.v)}; }
inline bool AllZero(I32x8 a) { return _mm256_testz_si256(a.v, a.v) != 0; }

// p[0], p[0], p[1], p[1], p[2], p[2], p[3], p[3]: one chroma sample per two pixels.
inline I32x8 LoadPairs(const int32_t* p) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return {_mm256_permutevar8x32_epi32(_mm256_castsi128_si256(four), _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3))};
}

// Eight pixels as blue, green, red bytes (24 bytes at out); each lane limited to
// 0-255 first.
inline void StoreBgr(uint8_t* out, I32x8 b, I32x8 g, I32x8 r) {
    // Per 128-bit half: bytes b0-3 g0-3 r0-3 r0-3 (pixels 0-3, then 4-7 in the upper
    // half), saturated twice, which is the 0-255 limit.
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(b.v, g.v), _mm256_packs_epi32(r.v, r.v));
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1,  //
                                           0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    const __m256i bgr = _mm256_shuffle_epi8(bytes, order);  // 12 bytes in each half
    const __m128i low = _mm256_castsi256_si128(bgr);
    const __m128i high = _mm256_extracti128_si256(bgr, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(low, _mm_slli_si128(high, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(high, 4));
}

#else  // SSE2

struct I32x8 {
    __m128i lo, hi;
};

inline I32x8 Load(const int32_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4))};
}
inline void Store(int32_t* p, I32x8 a) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), a.hi);
}
inline I32x8 Splat(int32_t c) { return {_mm_set1_epi32(c), _mm_set1_epi32(c)}; }
inline I32x8 operator+(I32x8 a, I32x8 b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline I32x8 operator-(I32x8 a, I32x8 b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
inline I32x8 operator|(I32x8 a, I32x8 b) { return {_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)}; }
inline I32x8 operator&(I32x8 a, I32x8 b) { return {_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)}; }
inline I32x8 MultiplyAddHalves(I32x8 a, I32x8 b) { return {_mm_madd_epi16(a.lo, b.lo), _mm_madd_epi16(a.hi, b.hi)}; }

// SSE2 has no 32-bit low product: two unsigned 32 x 32 -> 64 products (even and odd
// lanes), whose low halves are the wrapped signed products too.
inline __m128i MulLow(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
inline I32x8 operator*(I32x8 a, I32x8 b) { return {MulLow(a.lo, b.lo), MulLow(a.hi, b.hi)}; }
template <int n>
inline I32x8 ShiftLeft(I32x8 a) {
    return {_mm_slli_epi32(a.lo, n), _mm_slli_epi32(a.hi, n)};
}
template <int n>
inline I32x8 ShiftRightArithmetic(I32x8 a) {
    return {_mm_srai_epi32(a.lo, n), _mm_srai_epi32(a.hi, n)};
}
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline I32x8 Min(I32x8 a, I32x8 b) {
    return {Select(_mm_cmpgt_epi32(a.lo, b.lo), b.lo, a.lo), Select(_mm_cmpgt_epi32(a.hi, b.hi), b.hi, a.hi)};
}
inline I32x8 Max(I32x8 a, I32x8 b) {
    return {Select(_mm_cmpgt_epi32(a.lo, b.lo), a.lo, b.lo), Select(_mm_cmpgt_epi32(a.hi, b.hi), a.hi, b.hi)};
}
inline bool AllZero(I32x8 a) {
    const __m128i any = _mm_or_si128(a.lo, a.hi);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF;
}

inline I32x8 LoadPairs(const int32_t* p) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return {_mm_unpacklo_epi32(four, four), _mm_unpackhi_epi32(four, four)};
}

// Four pixels held as b, g, r, 0 in 32-bit lanes, squeezed into the low 12 bytes.
inline __m128i PackPixels(__m128i p) {
    // Two pixels per 64-bit half: the upper one moved down next to the lower one.
    const __m128i pairs = _mm_or_si128(_mm_and_si128(p, _mm_set1_epi64x(0xFFFFFF)),
                                       _mm_slli_epi64(_mm_srli_epi64(p, 32), 24));
    const __m128i lower = _mm_and_si128(pairs, _mm_set_epi64x(0, 0xFFFFFFFFFFFF));
    const __m128i upper = _mm_and_si128(pairs, _mm_set_epi64x(0xFFFFFFFFFFFF, 0));
    return _mm_or_si128(lower, _mm_srli_si128(upper, 2));
}

inline void StoreBgr(uint8_t* out, I32x8 b, I32x8 g, I32x8 r) {
    // Saturated to 16 and then to 8 bits: the 0-255 limit. blueGreen: b0-7 g0-7.
    const __m128i blueGreen = _mm_packus_epi16(_mm_packs_epi32(b.lo, b.hi), _mm_packs_epi32(g.lo, g.hi));
    const __m128i red16 = _mm_packs_epi32(r.lo, r.hi);
    const __m128i red = _mm_packus_epi16(red16, red16);
    const __m128i bg = _mm_unpacklo_epi8(blueGreen, _mm_srli_si128(blueGreen, 8));  // b0 g0 b1 g1 ...
    const __m128i r0 = _mm_unpacklo_epi8(red, _mm_setzero_si128());                 // r0 0 r1 0 ...
    const __m128i first = PackPixels(_mm_unpacklo_epi16(bg, r0));
    const __m128i second = PackPixels(_mm_unpackhi_epi16(bg, r0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(first, _mm_slli_si128(second, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(second, 4));
}

#endif

}  // namespace
}  // namespace jpeg_simd

#endif  // VEXO_SIMD_LANES
