// QuickDraw's Rect, the one rectangle of a picture: frames, clips, the bounds and
// source and destination rectangles of images, the shapes drawing records. Stored as
// four signed 16-bit values, top, left, bottom, right; held here as 32-bit values so
// that sums and moved coordinates do not overflow. Every reader of a picture reads
// its rectangles with ReadRect, so the field order is written down once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_reader.h"

struct BitmapRectangle {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

inline bool SameRectangle(const BitmapRectangle& a, const BitmapRectangle& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The rectangle at the reader's position; the reader moves past it. Fields the data
// does not hold read as 0 (with the reader's overrun flag set).
inline BitmapRectangle ReadRect(ByteReader& r) {
    BitmapRectangle rect;
    rect.top = r.S16();
    rect.left = r.S16();
    rect.bottom = r.S16();
    rect.right = r.S16();
    return rect;
}

// The rectangle `at` bytes past the reader's position, the reader left where it is.
inline BitmapRectangle RectAt(ByteReader r, size_t at) {
    r.Skip(at);
    return ReadRect(r);
}
