// QuickDraw's shapes as spans on the canvas, in canvas coordinates: coordinates are
// grid lines and a pixel hangs below and to the right of its point. Every function
// appends spans sorted by row, then column, inside [0, width) x [0, height), and costs
// the rows and columns of its shape that lie on the canvas (plus its own points).
#pragma once

#include <cstdint>
#include <vector>

#include "draw/raster_canvas.h"

struct CanvasRect {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
};

struct CanvasSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The pen's width and height in canvas pixels.
struct PenSize {
    int64_t width = 0;
    int64_t height = 0;
};

// A line from (x0, y0) to (x1, y1), both ends on it.
struct CanvasSegment {
    int64_t x0 = 0;
    int64_t y0 = 0;
    int64_t x1 = 0;
    int64_t y1 = 0;
};

// [left, right) x [top, bottom).
void RectSpans(const CanvasRect& r, CanvasSize canvas, std::vector<Span>& out);
// The frame inside r: penHeight rows on top and bottom, penWidth columns on the sides.
void FrameRectSpans(const CanvasRect& r, int64_t penWidth, int64_t penHeight, CanvasSize canvas,
                    std::vector<Span>& out);
// A rectangle with corners of the oval ovalWidth x ovalHeight; an oval when they are
// the rectangle's own sides. Pixels whose centres lie inside.
void RoundRectSpans(const CanvasRect& r, double ovalWidth, double ovalHeight, CanvasSize canvas, std::vector<Span>& out);
// Its frame: the shape less the shape inset by the pen, corners shrunk alike.
void FrameRoundRectSpans(const CanvasRect& r, double ovalWidth, double ovalHeight, int64_t penWidth,
                         int64_t penHeight, CanvasSize canvas, std::vector<Span>& out);
// The wedge of the oval in r from startAngle through arcAngle degrees (clockwise from
// 12 o'clock, 45 degrees through the rectangle's top-right corner); framed: only the
// oval's frame inside the wedge.
void ArcSpans(const CanvasRect& r, int32_t startAngle, int32_t arcAngle, bool framed, PenSize pen, CanvasSize canvas,
              std::vector<Span>& out);
// The union of the pen rectangle (its top-left at each point) over every point of the
// line.
void LineSpans(const CanvasSegment& line, PenSize pen, CanvasSize canvas, std::vector<Span>& out);

struct CanvasPoint {
    double x = 0;
    double y = 0;
};
// The polygon closed from its last point to its first, filled even-odd.
void PolygonSpans(const std::vector<CanvasPoint>& points, CanvasSize canvas, std::vector<Span>& out);

// A region's scan lines mapped onto the canvas.
void RegionSpans(const DrawRegion& region, const AxisScale& sx, const AxisScale& sy, CanvasSize canvas,
                 std::vector<Span>& out);
// A region's frame: the region less the region inset by the pen.
void FrameRegionSpans(const std::vector<Span>& region, int64_t penWidth, int64_t penHeight, std::vector<Span>& out);
