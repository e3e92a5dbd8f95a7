#include "draw/shape_spans.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

void Emit(int64_t y, int64_t x0, int64_t x1, CanvasSize canvas, std::vector<Span>& out) {
    if (y < 0 || y >= canvas.height) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, canvas.width);
    if (x1 <= x0) return;
    out.push_back(Span{static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1)});
}

// The rows of r on the canvas.
int64_t FirstRow(const CanvasRect& r) { return std::max<int64_t>(r.top, 0); }
int64_t EndRow(const CanvasRect& r, CanvasSize canvas) { return std::min<int64_t>(r.bottom, canvas.height); }

// The columns of one row of a round rectangle whose pixel centres lie inside it:
// false when the row holds none.
bool RoundRectRow(const CanvasRect& r, double ow, double oh, int64_t y, int64_t& x0, int64_t& x1) {
    const double width = static_cast<double>(r.right - r.left), height = static_cast<double>(r.bottom - r.top);
    if (width <= 0 || height <= 0 || y < r.top || y >= r.bottom) return false;
    ow = std::clamp(ow, 0.0, width);
    oh = std::clamp(oh, 0.0, height);
    const double yc = static_cast<double>(y) + 0.5;
    double inset = 0;  // how far the row's ends lie inside the rectangle's sides
    if (ow > 0 && oh > 0) {
        const double ry = oh / 2, rx = ow / 2;
        double cy = 0;
        bool corner = false;
        if (yc < static_cast<double>(r.top) + ry) {
            cy = static_cast<double>(r.top) + ry;
            corner = true;
        } else if (yc > static_cast<double>(r.bottom) - ry) {
            cy = static_cast<double>(r.bottom) - ry;
            corner = true;
        }
        if (corner) {
            const double t = (yc - cy) / ry;
            if (t * t >= 1) return false;
            inset = rx - rx * std::sqrt(1 - t * t);
        }
    }
    x0 = static_cast<int64_t>(std::ceil(static_cast<double>(r.left) + inset - 0.5));
    x1 = static_cast<int64_t>(std::ceil(static_cast<double>(r.right) - inset - 0.5));
    return x1 > x0;
}

CanvasRect Inset(const CanvasRect& r, int64_t dx, int64_t dy) {
    return CanvasRect{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

// Columns [x0, x1) of one row.
struct RowRun {
    int64_t x0 = 0;
    int64_t x1 = 0;
};

// One row's part of an outer shape outside an inner one (none when `inner` is false).
void EmitRing(int64_t y, RowRun outer, bool inner, RowRun in, CanvasSize canvas, std::vector<Span>& out) {
    const int64_t ox0 = outer.x0, ox1 = outer.x1, ix0 = in.x0, ix1 = in.x1;
    if (!inner || ix1 <= ix0 || ix0 >= ox1 || ix1 <= ox0) {
        Emit(y, ox0, ox1, canvas, out);
        return;
    }
    Emit(y, ox0, std::max(ox0, ix0), canvas, out);
    Emit(y, std::min(ox1, ix1), ox1, canvas, out);
}

// The wedge from `start` through `sweep` degrees, clockwise from 12 o'clock, as
// QuickDraw measures angles: with the rectangle's proportions taken out (a point is
// given as (u, w), its offsets from the centre over the half-width and half-height,
// w upwards). Tested with cross products against the wedge's two sides.
class Wedge {
public:
    Wedge(double start, double sweep) : m_sweep(sweep) {
        const double a = start * kPi / 180, b = (start + sweep) * kPi / 180;
        m_s = {std::sin(a), std::cos(a)};
        m_e = {std::sin(b), std::cos(b)};
    }
    bool Inside(double u, double w) const {
        const std::pair<double, double> p{u, w};
        if (m_sweep <= 180) return Clockwise(m_s, p) >= 0 && Clockwise(p, m_e) > 0;
        return !(Clockwise(m_e, p) >= 0 && Clockwise(p, m_s) > 0);
    }

private:
    // Positive when b lies clockwise of a, by less than half a turn.
    static double Clockwise(const std::pair<double, double>& a, const std::pair<double, double>& b) {
        return a.second * b.first - a.first * b.second;
    }
    double m_sweep;
    std::pair<double, double> m_s, m_e;
};

// The spans of one row grouped, for the region operations.
struct RowSpans {
    int32_t y;
    std::vector<std::pair<int32_t, int32_t>> runs;
};

std::vector<RowSpans> Group(const std::vector<Span>& spans) {
    std::vector<RowSpans> rows;
    for (const Span& s : spans) {
        if (rows.empty() || rows.back().y != s.y) rows.push_back(RowSpans{s.y, {}});
        rows.back().runs.emplace_back(s.x0, s.x1);
    }
    return rows;
}

std::vector<std::pair<int32_t, int32_t>> Intersect(const std::vector<std::pair<int32_t, int32_t>>& a,
                                                   const std::vector<std::pair<int32_t, int32_t>>& b) {
    std::vector<std::pair<int32_t, int32_t>> out;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const int32_t lo = std::max(a[i].first, b[j].first), hi = std::min(a[i].second, b[j].second);
        if (lo < hi) out.emplace_back(lo, hi);
        if (a[i].second < b[j].second) ++i;
        else ++j;
    }
    return out;
}

}  // namespace

void RectSpans(const CanvasRect& r, CanvasSize canvas, std::vector<Span>& out) {
    if (r.right <= r.left) return;
    for (int64_t y = FirstRow(r); y < EndRow(r, canvas); ++y) Emit(y, r.left, r.right, canvas, out);
}

void FrameRectSpans(const CanvasRect& r, int64_t penWidth, int64_t penHeight, CanvasSize canvas,
                    std::vector<Span>& out) {
    if (penWidth <= 0 || penHeight <= 0 || r.right <= r.left || r.bottom <= r.top) return;
    if (2 * penWidth >= r.right - r.left || 2 * penHeight >= r.bottom - r.top) {
        RectSpans(r, canvas, out);
        return;
    }
    for (int64_t y = FirstRow(r); y < EndRow(r, canvas); ++y) {
        if (y < r.top + penHeight || y >= r.bottom - penHeight) {
            Emit(y, r.left, r.right, canvas, out);
        } else {
            Emit(y, r.left, r.left + penWidth, canvas, out);
            Emit(y, r.right - penWidth, r.right, canvas, out);
        }
    }
}

void RoundRectSpans(const CanvasRect& r, double ovalWidth, double ovalHeight, CanvasSize canvas,
                    std::vector<Span>& out) {
    for (int64_t y = FirstRow(r); y < EndRow(r, canvas); ++y) {
        int64_t x0 = 0, x1 = 0;
        if (RoundRectRow(r, ovalWidth, ovalHeight, y, x0, x1)) Emit(y, x0, x1, canvas, out);
    }
}

void FrameRoundRectSpans(const CanvasRect& r, double ovalWidth, double ovalHeight, int64_t penWidth,
                         int64_t penHeight, CanvasSize canvas, std::vector<Span>& out) {
    if (penWidth <= 0 || penHeight <= 0) return;
    const CanvasRect inner = Inset(r, penWidth, penHeight);
    const double iw = ovalWidth - 2.0 * static_cast<double>(penWidth);
    const double ih = ovalHeight - 2.0 * static_cast<double>(penHeight);
    for (int64_t y = FirstRow(r); y < EndRow(r, canvas); ++y) {
        int64_t x0 = 0, x1 = 0, i0 = 0, i1 = 0;
        if (!RoundRectRow(r, ovalWidth, ovalHeight, y, x0, x1)) continue;
        const bool in = RoundRectRow(inner, std::max(iw, 0.0), std::max(ih, 0.0), y, i0, i1);
        EmitRing(y, RowRun{x0, x1}, in, RowRun{i0, i1}, canvas, out);
    }
}

void ArcSpans(const CanvasRect& r, int32_t startAngle, int32_t arcAngle, bool framed, PenSize pen, CanvasSize canvas,
              std::vector<Span>& out) {
    const int64_t penWidth = pen.width, penHeight = pen.height;
    if (arcAngle == 0) return;
    if (framed && (penWidth <= 0 || penHeight <= 0)) return;
    double start = startAngle, sweep = arcAngle;
    if (sweep < 0) {
        start += sweep;
        sweep = -sweep;
    }
    start = std::fmod(start, 360.0);
    if (start < 0) start += 360;
    const bool whole = sweep >= 360;
    const double w = static_cast<double>(r.right - r.left), h = static_cast<double>(r.bottom - r.top);
    const double cx = static_cast<double>(r.left) + w / 2, cy = static_cast<double>(r.top) + h / 2;
    const CanvasRect inner = Inset(r, penWidth, penHeight);
    const double iw = static_cast<double>(inner.right - inner.left), ih = static_cast<double>(inner.bottom - inner.top);
    const Wedge wedge(start, sweep);
    std::vector<Span> row;
    for (int64_t y = FirstRow(r); y < EndRow(r, canvas); ++y) {
        int64_t x0 = 0, x1 = 0, i0 = 0, i1 = 0;
        if (!RoundRectRow(r, w, h, y, x0, x1)) continue;
        row.clear();
        const bool in = framed && RoundRectRow(inner, iw, ih, y, i0, i1);
        EmitRing(y, RowRun{x0, x1}, framed && in, RowRun{i0, i1}, canvas, row);
        if (whole) {
            out.insert(out.end(), row.begin(), row.end());
            continue;
        }
        const double w0 = -(static_cast<double>(y) + 0.5 - cy) / (h / 2);
        for (const Span& s : row) {
            int64_t runStart = -1;
            for (int64_t x = s.x0; x <= s.x1; ++x) {
                bool inside = false;
                if (x < s.x1) {
                    const double u = (static_cast<double>(x) + 0.5 - cx) / (w / 2);
                    inside = wedge.Inside(u, w0);
                }
                if (inside && runStart < 0) runStart = x;
                if (!inside && runStart >= 0) {
                    Emit(y, runStart, x, canvas, out);
                    runStart = -1;
                }
            }
        }
    }
}

void LineSpans(const CanvasSegment& line, PenSize pen, CanvasSize canvas, std::vector<Span>& out) {
    int64_t x0 = line.x0, y0 = line.y0, x1 = line.x1, y1 = line.y1;
    const int64_t penWidth = pen.width, penHeight = pen.height;
    if (penWidth <= 0 || penHeight <= 0) return;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    using Wide = __int128;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t n = std::max(adx, dy);
    // The line's points: point i (0 to n) lies at offsets rounded from i * d / n. A
    // canvas row is reached by the points whose y lies in the pen's height above it,
    // a run of consecutive i found by inverting the rounding; x follows i
    // monotonically, so the row's extremes are those of the run's ends. Only the rows
    // on the canvas are looked at, however long the line.
    auto xAt = [&](int64_t i) {
        const int64_t ox = n == 0 ? 0 : static_cast<int64_t>((Wide{2} * i * adx + n) / (Wide{2} * n));
        return x0 + (dx < 0 ? -ox : ox);
    };
    // The first i whose y offset is at least k (k from 0 to dy + 1).
    auto firstAtLeast = [&](int64_t k) -> int64_t {
        if (k <= 0) return 0;
        if (k > dy) return n + 1;
        // floor((2 i dy + n) / 2n) >= k  <=>  i >= (2nk - n) / 2dy
        const Wide num = Wide{2} * n * k - n, den = Wide{2} * dy;
        return static_cast<int64_t>((num + den - 1) / den);
    };
    const int64_t first = std::max<int64_t>(y0, 0), end = std::min<int64_t>(y1 + penHeight, canvas.height);
    for (int64_t r = first; r < end; ++r) {
        const int64_t lo = std::max(y0, r - penHeight + 1) - y0, hi = std::min(y1, r) - y0;
        if (hi < lo) continue;
        const int64_t iLo = dy == 0 ? 0 : firstAtLeast(lo);
        const int64_t iHi = dy == 0 ? n : firstAtLeast(hi + 1) - 1;
        if (iHi < iLo) continue;
        const int64_t a = xAt(iLo), b = xAt(iHi);
        Emit(r, std::min(a, b), std::max(a, b) + penWidth, canvas, out);
    }
}

void PolygonSpans(const std::vector<CanvasPoint>& points, CanvasSize canvas, std::vector<Span>& out) {
    struct Edge {
        double y0, y1, x0, slope;
    };
    std::vector<Edge> edges;
    const size_t n = points.size();
    if (n < 3) return;
    edges.reserve(n);
    double top = points[0].y, bottom = points[0].y;
    for (size_t i = 0; i < n; ++i) {
        CanvasPoint a = points[i], b = points[(i + 1) % n];
        if (a.y == b.y || !std::isfinite(a.x) || !std::isfinite(b.x)) continue;
        if (a.y > b.y) std::swap(a, b);
        edges.push_back(Edge{a.y, b.y, a.x, (b.x - a.x) / (b.y - a.y)});
        top = std::min(top, a.y);
        bottom = std::max(bottom, b.y);
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    const int64_t first = std::max<int64_t>(static_cast<int64_t>(std::ceil(top - 0.5)), 0);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(std::ceil(bottom - 0.5)), canvas.height);
    std::vector<const Edge*> active;
    std::vector<double> xs;
    size_t next = 0;
    for (int64_t y = first; y < end; ++y) {
        const double yc = static_cast<double>(y) + 0.5;
        while (next < edges.size() && edges[next].y0 <= yc) active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge* e) { return e->y1 <= yc; }),
                     active.end());
        xs.clear();
        for (const Edge* e : active) xs.push_back(e->x0 + (yc - e->y0) * e->slope);
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            const double a = std::clamp(std::ceil(xs[i] - 0.5), -1.0, static_cast<double>(canvas.width) + 1);
            const double b = std::clamp(std::ceil(xs[i + 1] - 0.5), -1.0, static_cast<double>(canvas.width) + 1);
            Emit(y, static_cast<int64_t>(a), static_cast<int64_t>(b), canvas, out);
        }
    }
}

void RegionSpans(const DrawRegion& region, const AxisScale& sx, const AxisScale& sy, CanvasSize canvas,
                 std::vector<Span>& out) {
    const CanvasRect box{sx.ToCanvas(region.bounds.left), sy.ToCanvas(region.bounds.top),
                         sx.ToCanvas(region.bounds.right), sy.ToCanvas(region.bounds.bottom)};
    if (region.lines.empty()) {
        RectSpans(box, canvas, out);
        return;
    }
    // Each listed line flips the columns between its pairs of points from that line
    // down: `state` holds the points in force, sorted.
    std::vector<int64_t> state, line, merged;
    size_t i = 0;
    const size_t n = region.lines.size();
    int64_t rowFrom = INT64_MIN;  // the canvas row the state holds from
    auto emitRows = [&](int64_t untilRow) {
        if (rowFrom == INT64_MIN || state.size() < 2) return;
        const int64_t from = std::max({rowFrom, box.top, int64_t{0}});
        const int64_t to = std::min({untilRow, box.bottom, int64_t{canvas.height}});
        for (int64_t y = from; y < to; ++y)
            for (size_t k = 0; k + 1 < state.size(); k += 2) {
                const int64_t a = std::max(state[k], box.left), b = std::min(state[k + 1], box.right);
                Emit(y, a, b, canvas, out);
            }
    };
    while (i < n && region.lines[i] != kRegionLineEnd) {
        const int64_t row = std::max(sy.ToCanvas(region.lines[i++]), rowFrom == INT64_MIN ? INT64_MIN : rowFrom);
        line.clear();
        while (i < n && region.lines[i] != kRegionLineEnd) line.push_back(sx.ToCanvas(region.lines[i++]));
        ++i;  // the line's end
        emitRows(row);
        std::sort(line.begin(), line.end());
        merged.clear();
        std::set_symmetric_difference(state.begin(), state.end(), line.begin(), line.end(), std::back_inserter(merged));
        state.swap(merged);
        rowFrom = row;
        if (row >= canvas.height || row >= box.bottom) break;
    }
    // Well-formed regions end with no point in force; damaged ones end at their box.
    emitRows(box.bottom);
}

void FrameRegionSpans(const std::vector<Span>& region, int64_t penWidth, int64_t penHeight, std::vector<Span>& out) {
    if (penWidth <= 0 || penHeight <= 0) return;
    const std::vector<RowSpans> rows = Group(region);
    // Nothing survives an inset that needs more rows than the region has.
    if (2 * penHeight + 1 > static_cast<int64_t>(rows.size())) {
        out.insert(out.end(), region.begin(), region.end());
        return;
    }
    // The region inset by the pen: each run shrunk by penWidth at both ends, and kept
    // on a row only where the rows penHeight above and below hold it too.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> shrunk(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        for (const auto& [a, b] : rows[i].runs)
            if (int64_t{b} - a > 2 * penWidth)
                shrunk[i].emplace_back(static_cast<int32_t>(a + penWidth), static_cast<int32_t>(b - penWidth));
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::pair<int32_t, int32_t>> inner = shrunk[i];
        const int32_t y = rows[i].y;
        for (int64_t d = 1; d <= penHeight && !inner.empty(); ++d) {
            // Rows above and below: the grouped rows are sorted, a missing row is empty.
            const bool upOk = i >= static_cast<size_t>(d) && rows[i - static_cast<size_t>(d)].y == y - d;
            const bool downOk = i + static_cast<size_t>(d) < rows.size() && rows[i + static_cast<size_t>(d)].y == y + d;
            if (!upOk || !downOk) {
                inner.clear();
                break;
            }
            inner = Intersect(inner, shrunk[i - static_cast<size_t>(d)]);
            inner = Intersect(inner, shrunk[i + static_cast<size_t>(d)]);
        }
        // The row less the inset row.
        size_t k = 0;
        for (const auto& [a, b] : rows[i].runs) {
            int32_t x = a;
            while (k < inner.size() && inner[k].second <= x) ++k;
            for (size_t m = k; m < inner.size() && inner[m].first < b; ++m) {
                if (inner[m].first > x) out.push_back(Span{y, x, inner[m].first});
                x = std::max(x, inner[m].second);
            }
            if (x < b) out.push_back(Span{y, x, b});
        }
    }
}
