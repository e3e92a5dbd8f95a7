// PackBits runs inside one chunk of pixel-map data. A flag byte n (signed): 0…127
// gives n + 1 literal items, -128…-1 one item standing for 1 - n copies (-128: 129).
// Runs are read from a reader over the chunk alone, so a run that claims more than
// its chunk holds is cut at the chunk's end: the items it did carry are kept and the
// next chunk still starts where the count says (row sync follows the counts).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/byte_reader.h"

// Runs of one-byte items (8-bit indices, plane bytes of 24/32-bit maps), a run at a
// time: literal(bytes, n) for n items as stored, repeat(item, n) for n copies. A
// literal run the chunk cuts short passes the items it holds.
// Always inlined: called as a function, its callers' lambdas reach their state
// through pointers, reloaded after every byte stored (a byte store may alias
// anything), which made the walk several times slower than its loop.
template <typename Literal, typename Repeat>
[[gnu::always_inline]] inline void WalkRuns8(ByteReader& chunk, Literal&& literal, Repeat&& repeat) {
    while (!chunk.AtEnd()) {
        const int flag = chunk.S8();
        if (flag >= 0) {
            const size_t wanted = static_cast<size_t>(flag) + 1;
            const size_t n = wanted <= chunk.Remaining() ? wanted : chunk.Remaining();
            literal(chunk.Position(), n);
            chunk.Skip(n);
        } else {
            if (chunk.AtEnd()) return;
            const uint8_t item = chunk.U8();
            repeat(item, static_cast<size_t>(1 - flag));
        }
    }
}

// Short copies and fills as fixed-size moves; most runs are a few bytes long, where
// a call to memcpy or memset costs more than the bytes.
inline void CopyBytes(uint8_t* to, const uint8_t* from, size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
        return;
    }
    for (; n >= 8; n -= 8, to += 8, from += 8) std::memcpy(to, from, 8);
    if (n & 4) {
        std::memcpy(to, from, 4);
        to += 4;
        from += 4;
    }
    if (n & 2) {
        std::memcpy(to, from, 2);
        to += 2;
        from += 2;
    }
    if (n & 1) *to = *from;
}

inline void FillBytes(uint8_t* to, uint8_t item, size_t n) {
    if (n > 32) {
        std::memset(to, item, n);
        return;
    }
    const uint64_t eight = 0x0101010101010101ull * item;
    for (; n >= 8; n -= 8, to += 8) std::memcpy(to, &eight, 8);
    if (n & 4) {
        std::memcpy(to, &eight, 4);
        to += 4;
    }
    if (n & 2) {
        std::memcpy(to, &eight, 2);
        to += 2;
    }
    if (n & 1) *to = item;
}

// The most items one run stands for (a repeat of flag -128), and the most bytes one
// run takes (a literal of flag 127 with its flag).
constexpr int64_t kMaxRunItems = 129;
constexpr int64_t kMaxRunBytes = 129;

// One-byte items into out[0, limit): the items past limit are counted, not stored.
// Past the items stored, out is zero as far as the fixed-size moves below reached and
// untouched beyond, so a buffer the caller cleared stays clear there. Returns the
// number of items the chunk stands for.
inline int64_t UnpackRuns8Into(ByteReader& chunk, uint8_t* out, int64_t limit) {
    int64_t x = 0;
    // While any run would fit whole both in what is left of the chunk and of out, a
    // literal is moved as 128 bytes and a repeat as 129, whatever their length: moves
    // of one size take no branch on the length, which in pictures of short runs is
    // what costs. What a move writes past its run lies below limit, is written over by
    // the runs that follow, and what the last one leaves is cleared again at the end.
    int64_t written = 0;  // end of what the fixed-size moves wrote
    {
        const uint8_t* p = chunk.Position();
        const uint8_t* const end = chunk.End();
        while (end - p >= kMaxRunBytes && limit - x >= kMaxRunItems) {
            const int flag = static_cast<int8_t>(p[0]);
            written = x + kMaxRunItems;
            if (flag >= 0) {
                std::memcpy(out + x, p + 1, 128);
                p += flag + 2;
                x += flag + 1;
            } else {
                std::memset(out + x, p[1], kMaxRunItems);
                p += 2;
                x += 1 - flag;
            }
        }
        chunk.Skip(static_cast<size_t>(p - chunk.Position()));
    }
    WalkRuns8(
        chunk,
        [&](const uint8_t* bytes, size_t n) {
            if (x < limit) CopyBytes(out + x, bytes, static_cast<size_t>(std::min<int64_t>(limit - x, n)));
            x += static_cast<int64_t>(n);
        },
        [&](uint8_t item, size_t n) {
            if (x < limit) FillBytes(out + x, item, static_cast<size_t>(std::min<int64_t>(limit - x, n)));
            x += static_cast<int64_t>(n);
        });
    const int64_t stored = std::min(x, limit);
    if (written > stored) std::memset(out + stored, 0, static_cast<size_t>(written - stored));
    return x;
}

// The number of one-byte items a chunk stands for, as UnpackRuns8Into counts them.
inline int64_t CountRuns8(ByteReader& chunk) {
    int64_t items = 0;
    // While the longest run fits in what is left, whole runs are counted without a
    // branch on their kind: with m all ones for a repeat (flag < 0) and zero for a
    // literal, a run stands for |flag| + 1 items and takes 2 bytes, plus flag for a
    // literal. The kinds alternate at random in pictures of short runs, and a branch
    // on them misses about every other run.
    {
        const uint8_t* p = chunk.Position();
        const uint8_t* const end = chunk.End();
        while (end - p >= kMaxRunBytes) {
            const int flag = static_cast<int8_t>(p[0]);
            const int m = flag >> 31;
            items += (flag ^ m) - m + 1;
            p += 2 + (flag & ~m);
        }
        chunk.Skip(static_cast<size_t>(p - chunk.Position()));
    }
    WalkRuns8(
        chunk, [&](const uint8_t*, size_t n) { items += static_cast<int64_t>(n); },
        [&](uint8_t, size_t n) { items += static_cast<int64_t>(n); });
    return items;
}

// Runs of two-byte items, big-endian (16-bit direct pixels), a run at a time:
// literal(bytes, n) for n items as stored (2n bytes), repeat(item, n) for n copies.
// A run the chunk cuts short passes its whole items and ends the chunk.
template <typename Literal, typename Repeat>
inline void WalkRuns16(ByteReader& chunk, Literal&& literal, Repeat&& repeat) {
    while (!chunk.AtEnd()) {
        const int flag = chunk.S8();
        if (flag >= 0) {
            const size_t wanted = static_cast<size_t>(flag) + 1;
            const size_t whole = chunk.Remaining() / 2;
            const size_t n = wanted <= whole ? wanted : whole;
            literal(chunk.Position(), n);
            chunk.Skip(2 * n);
            if (!chunk.CanRead(2)) return;
        } else {
            if (!chunk.CanRead(2)) return;
            const uint16_t item = chunk.U16();
            repeat(item, static_cast<size_t>(1 - flag));
        }
    }
}

// A 16-bit direct pixel (1 unused bit, then 5 bits each of red, green, blue) as three
// bytes, each component in the high bits of its byte: red at px[kRed], blue at
// px[2 - kRed].
template <int kRed>
inline void Store555(uint8_t* px, uint16_t v) {
    px[kRed] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
    px[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
    px[2 - kRed] = static_cast<uint8_t>((v & 0x1F) << 3);
}

// One row of 16-bit direct pixels from word runs into `row` (three bytes a pixel, as
// Store555 lays them); pixels past `width` are counted and dropped.
template <int kRed>
inline void UnpackRuns555Into(ByteReader& chunk, uint8_t* row, int64_t width) {
    int64_t x = 0;
    auto stored = [&](size_t n) { return x < width ? std::min<int64_t>(width - x, static_cast<int64_t>(n)) : 0; };
    WalkRuns16(
        chunk,
        [&](const uint8_t* bytes, size_t n) {
            const int64_t m = stored(n);
            for (int64_t j = 0; j < m; ++j) {
                Store555<kRed>(row + 3 * (x + j), static_cast<uint16_t>((bytes[2 * j] << 8) | bytes[2 * j + 1]));
            }
            x += static_cast<int64_t>(n);
        },
        [&](uint16_t v, size_t n) {
            const int64_t m = stored(n);
            for (int64_t j = 0; j < m; ++j) Store555<kRed>(row + 3 * (x + j), v);
            x += static_cast<int64_t>(n);
        });
}

// Whether a chunk is made of whole runs only, the last one ending exactly at the
// chunk's end, and how many items (of ItemBytes bytes each) they stand for. This
// judges a reading of the chunk counts over every row of a record; it stores
// nothing.
template <size_t ItemBytes>
inline bool MeasureWholeRunsOf(const uint8_t* p, const uint8_t* const end, int64_t& items) {
    items = 0;
    while (p < end) {
        const int flag = static_cast<int8_t>(*p++);
        const size_t run = flag >= 0 ? static_cast<size_t>(flag) + 1 : 1;
        if (run * ItemBytes > static_cast<size_t>(end - p)) return false;
        p += run * ItemBytes;
        items += flag >= 0 ? flag + 1 : 1 - flag;
    }
    return true;
}

inline bool MeasureWholeRuns(ByteReader chunk, size_t itemBytes, int64_t& items) {
    return itemBytes == 2 ? MeasureWholeRunsOf<2>(chunk.Position(), chunk.End(), items)
                          : MeasureWholeRunsOf<1>(chunk.Position(), chunk.End(), items);
}
