// The canvas the rasteriser draws on, the mapping of picture coordinates onto it,
// and QuickDraw's transfer modes on its pixels. Shapes reach it as spans (a row and
// a half-open run of columns), so that a shape costs its own area, never the canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "pict/canvas_axis.h"
#include "pict/drawing_list.h"

struct Rgb8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb8&) const = default;
};

inline Rgb8 ToRgb8(const DrawColor& c) {
    return Rgb8{static_cast<uint8_t>(c.red >> 8), static_cast<uint8_t>(c.green >> 8), static_cast<uint8_t>(c.blue >> 8)};
}

// Canvas units per picture unit along one axis, from `origin` (the frame's low
// edge, canvas 0): the axis the bitmaps are composed on.
using AxisScale = CanvasAxis;

struct Span {
    int32_t y;
    int32_t x0;  // first column
    int32_t x1;  // one past the last
};

struct Canvas {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // top-down rows of width * 3
    AxisScale sx;
    AxisScale sy;
    uint8_t* At(int32_t x, int32_t y) { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// The source of one command's pixels: a pattern (1-bit, or a colour pixel pattern) or
// one colour, and the colours and mode it is drawn with.
struct PaintSource {
    const DrawPattern* pattern = nullptr;  // null: every pixel is the foreground (a 1-bit source of 1-bits)
    int32_t mode = kModePatCopy;
    Rgb8 fg;
    Rgb8 bk;
    Rgb8 op{0, 0, 0};
    Rgb8 hilite{0, 0, 255};
};

// Whether the canvas pixel lies inside the clip.
class CClipMask {
public:
    CClipMask() = default;
    // The whole canvas.
    static CClipMask Everything(const Canvas& canvas);
    // spans: the region on the canvas, sorted by row and column.
    static CClipMask FromSpans(const Canvas& canvas, const std::vector<Span>& spans, bool rectangle);
    bool Rectangle() const { return m_inside.empty(); }
    int32_t Left() const { return m_left; }
    int32_t Top() const { return m_top; }
    int32_t Right() const { return m_right; }
    int32_t Bottom() const { return m_bottom; }
    bool Inside(int32_t x, int32_t y) const {
        if (x < m_left || x >= m_right || y < m_top || y >= m_bottom) return false;
        return m_inside.empty() || m_inside[static_cast<size_t>(y - m_top) * static_cast<size_t>(m_right - m_left) + static_cast<size_t>(x - m_left)] != 0;
    }

private:
    int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    std::vector<uint8_t> m_inside;  // empty: the whole rectangle
};

// One pixel of a 1-bit source (bit) or of a colour source (colour), by `mode`.
void TransferPixel(uint8_t* dst, int32_t mode, bool bitSource, bool bit, Rgb8 colour, const PaintSource& paint);

// Paints every span, inside the clip, with the source's pattern aligned to the
// picture's origin. Spans are clipped to the canvas first.
void PaintSpans(Canvas& canvas, const std::vector<Span>& spans, const PaintSource& paint, const CClipMask& clip);
