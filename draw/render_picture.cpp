#include "draw/render_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/byte_reader.h"
#include "draw/raster_canvas.h"
#include "draw/shape_spans.h"
#include "draw/text/text_renderer.h"
#include "pict/bitmap_record.h"
#include "pict/quicktime_image.h"

const char* const kDrawingNotInJpegMessage =
    "the picture also draws lines or text, which the undecoded JPEG does not hold: use --ext bmp";

namespace {

// Spans of several pieces (a polygon's sides) that may overlap, made disjoint so that
// no pixel is drawn twice (twice inverted is not inverted).
void MergeSpans(std::vector<Span>& spans) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    size_t out = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (out > 0 && spans[out - 1].y == spans[i].y && spans[i].x0 <= spans[out - 1].x1) {
            spans[out - 1].x1 = std::max(spans[out - 1].x1, spans[i].x1);
            continue;
        }
        spans[out++] = spans[i];
    }
    spans.resize(out);
}

AxisScale ScaleOf(int32_t canvasExtent, int32_t low, int32_t high) {
    const int64_t extent = int64_t{high} - low;
    if (extent <= 0) return AxisScale{1, 1, low};
    return AxisScale{canvasExtent, extent, low};
}

class CListPainter {
public:
    CListPainter(const DrawingList& list, Canvas& canvas, const std::vector<PlacedRecordImage>& images)
        : m_list(list), m_canvas(canvas), m_images(images), m_size{canvas.width, canvas.height} {}

    void Draw(const DrawCommand& c, DrawOutcome& outcome);
    int32_t RowsTouched() const { return m_rowsTouched; }

private:
    const CClipMask& ClipFor(int32_t index);
    CanvasRect RectOf(const BitmapRectangle& r) const {
        return CanvasRect{m_canvas.sx.ToCanvas(r.left), m_canvas.sy.ToCanvas(r.top), m_canvas.sx.ToCanvas(r.right),
                          m_canvas.sy.ToCanvas(r.bottom)};
    }
    PaintSource SourceFor(const DrawStyle& s) const;
    void Shape(const DrawCommand& c, std::vector<Span>& spans);
    void Image(const DrawCommand& c, const CClipMask& clip);
    void Text(const DrawCommand& c, const CClipMask& clip, DrawOutcome& outcome);
    void FillTextBackground(const TextPoint (&corners)[4], Rgb8 colour, const CClipMask& clip);
    void Touch(int32_t rowEnd) { m_rowsTouched = std::max(m_rowsTouched, std::min(rowEnd, m_canvas.height)); }

    const DrawingList& m_list;
    Canvas& m_canvas;
    const std::vector<PlacedRecordImage>& m_images;
    CanvasSize m_size;
    CClipMask m_everything;
    int32_t m_clipIndex = -2;
    CClipMask m_clip;
    std::vector<Span> m_spans;
    std::unique_ptr<TextRenderer> m_text;
    bool m_textFailed = false;
    int32_t m_rowsTouched = 0;
};

const CClipMask& CListPainter::ClipFor(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= m_list.regions.size()) {
        if (m_everything.Right() == 0) m_everything = CClipMask::Everything(m_canvas);
        return m_everything;
    }
    if (index != m_clipIndex) {
        const DrawRegion& region = m_list.regions[static_cast<size_t>(index)];
        std::vector<Span> spans;
        RegionSpans(region, m_canvas.sx, m_canvas.sy, m_size, spans);
        m_clip = CClipMask::FromSpans(m_canvas, spans, region.lines.empty());
        m_clipIndex = index;
    }
    return m_clip;
}

PaintSource CListPainter::SourceFor(const DrawStyle& s) const {
    PaintSource p;
    if (s.pattern >= 0 && static_cast<size_t>(s.pattern) < m_list.patterns.size())
        p.pattern = &m_list.patterns[static_cast<size_t>(s.pattern)];
    p.mode = s.mode;
    p.fg = ToRgb8(s.fg);
    p.bk = ToRgb8(s.bk);
    p.op = ToRgb8(s.op);
    p.hilite = ToRgb8(s.hilite);
    return p;
}

void CListPainter::Shape(const DrawCommand& c, std::vector<Span>& spans) {
    const AxisScale& sx = m_canvas.sx;
    const AxisScale& sy = m_canvas.sy;
    const DrawStyle& s = c.style;
    const bool frame = s.verb == DrawVerb::kFrame;
    const int64_t pw = sx.Length(s.penWidth), ph = sy.Length(s.penHeight);
    const CanvasRect r = RectOf(c.rect);
    const double ow = static_cast<double>(c.ovalWidth) * static_cast<double>(sx.num) / static_cast<double>(sx.den);
    const double oh = static_cast<double>(c.ovalHeight) * static_cast<double>(sy.num) / static_cast<double>(sy.den);
    switch (c.shape) {
    case DrawShape::kLine:
        LineSpans(CanvasSegment{sx.ToCanvas(c.from.h), sy.ToCanvas(c.from.v), sx.ToCanvas(c.to.h), sy.ToCanvas(c.to.v)},
                  PenSize{pw, ph}, m_size, spans);
        break;
    case DrawShape::kRect:
        if (frame) FrameRectSpans(r, pw, ph, m_size, spans);
        else RectSpans(r, m_size, spans);
        break;
    case DrawShape::kRoundRect:
    case DrawShape::kOval: {
        const bool oval = c.shape == DrawShape::kOval;
        const double w = oval ? static_cast<double>(r.right - r.left) : ow;
        const double h = oval ? static_cast<double>(r.bottom - r.top) : oh;
        if (frame) FrameRoundRectSpans(r, w, h, pw, ph, m_size, spans);
        else RoundRectSpans(r, w, h, m_size, spans);
        break;
    }
    case DrawShape::kArc:
        ArcSpans(r, c.startAngle, c.arcAngle, frame, PenSize{pw, ph}, m_size, spans);
        break;
    case DrawShape::kPolygon: {
        if (c.index < 0 || static_cast<size_t>(c.index) >= m_list.polygons.size()) break;
        const std::vector<DrawPoint>& points = m_list.polygons[static_cast<size_t>(c.index)].points;
        if (frame) {
            // The sides from point to point, as lines drawn with the pen.
            for (size_t i = 0; i + 1 < points.size(); ++i)
                LineSpans(CanvasSegment{sx.ToCanvas(points[i].h), sy.ToCanvas(points[i].v),
                                        sx.ToCanvas(points[i + 1].h), sy.ToCanvas(points[i + 1].v)},
                          PenSize{pw, ph}, m_size, spans);
            MergeSpans(spans);
        } else {
            std::vector<CanvasPoint> canvasPoints;
            canvasPoints.reserve(points.size());
            for (const DrawPoint& p : points)
                canvasPoints.push_back(CanvasPoint{sx.ToCanvasExact(p.h), sy.ToCanvasExact(p.v)});
            PolygonSpans(canvasPoints, m_size, spans);
        }
        break;
    }
    case DrawShape::kRegion: {
        if (c.index < 0 || static_cast<size_t>(c.index) >= m_list.regions.size()) break;
        RegionSpans(m_list.regions[static_cast<size_t>(c.index)], sx, sy, m_size, spans);
        if (frame) {
            std::vector<Span> ring;
            FrameRegionSpans(spans, pw, ph, ring);
            spans.swap(ring);
        }
        break;
    }
    default:
        break;
    }
}

void CListPainter::Image(const DrawCommand& c, const CClipMask& clip) {
    if (c.index < 0 || static_cast<size_t>(c.index) >= m_images.size()) return;
    const PlacedRecordImage& p = m_images[static_cast<size_t>(c.index)];
    if (p.image == nullptr || p.image->Empty()) return;
    const CImage& im = *p.image;
    const size_t bytesPerPixel = static_cast<size_t>(BytesPerPixel(im.Format()));
    const int64_t srcW = p.srcRect.Width(), srcH = p.srcRect.Height();
    const int64_t lx = m_canvas.sx.ToCanvas(p.dstRect.left), hx = m_canvas.sx.ToCanvas(p.dstRect.right);
    const int64_t ly = m_canvas.sy.ToCanvas(p.dstRect.top), hy = m_canvas.sy.ToCanvas(p.dstRect.bottom);
    if (srcW <= 0 || srcH <= 0 || hx <= lx || hy <= ly) return;
    const int64_t x0 = std::max<int64_t>(lx, clip.Left()), x1 = std::min<int64_t>(hx, clip.Right());
    const int64_t y0 = std::max<int64_t>(ly, clip.Top()), y1 = std::min<int64_t>(hy, clip.Bottom());
    if (x1 <= x0 || y1 <= y0) return;
    // The image column and row of each canvas column and row, by the composition's
    // nearest-source rule.
    std::vector<int32_t> cols(static_cast<size_t>(x1 - x0));
    for (int64_t x = x0; x < x1; ++x) {
        const int64_t src = NearestSource(x - lx, hx - lx, p.srcRect.left, srcW) - p.imageBounds.left;
        cols[static_cast<size_t>(x - x0)] = src >= 0 && src < im.Width() ? static_cast<int32_t>(src) : -1;
    }
    PaintSource paint = SourceFor(c.style);
    const int32_t mode = c.style.mode;
    const bool copy = (mode & ~kModeDitherCopy) == kModeSrcCopy && !p.oneBit;
    // Colour sources copied with a foreground other than black or a background other
    // than white are colourised: white takes the background, black the foreground,
    // bit by bit, (source AND background) OR (NOT source AND foreground).
    const bool colourise = copy && !(paint.fg == Rgb8{0, 0, 0} && paint.bk == Rgb8{255, 255, 255});
    auto colourised = [&](uint8_t s, uint8_t fg, uint8_t bk) {
        return static_cast<uint8_t>((s & bk) | (static_cast<uint8_t>(~s) & fg));
    };
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t srcY = NearestSource(y - ly, hy - ly, p.srcRect.top, srcH) - p.imageBounds.top;
        if (srcY < 0 || srcY >= im.Height()) continue;
        const uint8_t* row = im.Row(static_cast<int32_t>(srcY));
        const int64_t frameY = m_canvas.sy.ToPicture(y);
        uint8_t* d = m_canvas.At(static_cast<int32_t>(x0), static_cast<int32_t>(y));
        for (int64_t x = x0; x < x1; ++x, d += 3) {
            const int32_t ix = cols[static_cast<size_t>(x - x0)];
            if (ix < 0) continue;
            if (!clip.Rectangle() && !clip.Inside(static_cast<int32_t>(x), static_cast<int32_t>(y))) continue;
            if (p.mask != nullptr &&
                !p.mask->Inside(static_cast<int32_t>(m_canvas.sx.ToPicture(x)), static_cast<int32_t>(frameY)))
                continue;
            const uint8_t* px = row + static_cast<size_t>(ix) * bytesPerPixel;
            if (p.oneBit) {
                TransferPixel(d, mode, true, *px != 0, Rgb8{}, paint);
                continue;
            }
            // The source colour: a palette entry, or the image's blue, green, red.
            uint8_t rgb[3];
            if (im.Indexed()) {
                const PaletteEntry& e = im.Palette()[*px];
                rgb[0] = e.red;
                rgb[1] = e.green;
                rgb[2] = e.blue;
            } else {
                rgb[0] = px[2];
                rgb[1] = px[1];
                rgb[2] = px[0];
            }
            if (colourise) {
                d[0] = colourised(rgb[0], paint.fg.r, paint.bk.r);
                d[1] = colourised(rgb[1], paint.fg.g, paint.bk.g);
                d[2] = colourised(rgb[2], paint.fg.b, paint.bk.b);
            } else if (copy) {
                d[0] = rgb[0];
                d[1] = rgb[1];
                d[2] = rgb[2];
            } else {
                TransferPixel(d, mode, false, false, Rgb8{rgb[0], rgb[1], rgb[2]}, paint);
            }
        }
    }
    Touch(static_cast<int32_t>(y1));
}

uint8_t Mix(uint8_t d, uint8_t s, uint32_t a) { return static_cast<uint8_t>((s * a + d * (255 - a) + 127) / 255); }

// The pixels whose centres lie in the (convex, possibly turned) box.
void CListPainter::FillTextBackground(const TextPoint (&corners)[4], Rgb8 colour, const CClipMask& clip) {
    double l = corners[0].x, r = l, t = corners[0].y, b = t;
    for (const TextPoint& q : corners) l = std::min(l, q.x), r = std::max(r, q.x), t = std::min(t, q.y), b = std::max(b, q.y);
    if (!(std::isfinite(l) && std::isfinite(r) && std::isfinite(t) && std::isfinite(b))) return;
    const int32_t x0 = static_cast<int32_t>(std::max<double>(clip.Left(), std::floor(l)));
    const int32_t x1 = static_cast<int32_t>(std::min<double>(clip.Right(), std::ceil(r)));
    const int32_t y0 = static_cast<int32_t>(std::max<double>(clip.Top(), std::floor(t)));
    const int32_t y1 = static_cast<int32_t>(std::min<double>(clip.Bottom(), std::ceil(b)));
    if (x1 <= x0 || y1 <= y0) return;
    // The corners go round in one direction: a centre is inside when it lies on the
    // same side of all four edges.
    auto side = [&](int i, double px, double py) {
        const TextPoint& a = corners[i];
        const TextPoint& e = corners[(i + 1) % 4];
        return (e.x - a.x) * (py - a.y) - (e.y - a.y) * (px - a.x);
    };
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            bool neg = false, pos = false;
            for (int i = 0; i < 4; ++i) {
                const double v = side(i, px, py);
                neg = neg || v < 0;
                pos = pos || v > 0;
            }
            if ((neg && pos) || (!clip.Rectangle() && !clip.Inside(x, y))) continue;
            uint8_t* d = m_canvas.At(x, y);
            d[0] = colour.r, d[1] = colour.g, d[2] = colour.b;
        }
    Touch(y1);
}

void CListPainter::Text(const DrawCommand& c, const CClipMask& clip, DrawOutcome& outcome) {
    if (c.index < 0 || static_cast<size_t>(c.index) >= m_list.texts.size()) return;
    const DrawTextRun& run = m_list.texts[static_cast<size_t>(c.index)];
    if (run.bytes.empty()) return;
    if (!m_text && !m_textFailed) {
        try {
            m_text = std::make_unique<TextRenderer>();
            m_text->SetCanvasBounds(m_canvas.width, m_canvas.height);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            m_textFailed = true;
        }
    }
    if (!m_text) {
        outcome.textNotDrawn = true;
        return;
    }
    const AxisScale& sx = m_canvas.sx;
    const AxisScale& sy = m_canvas.sy;
    const double scaleX = static_cast<double>(sx.num) / static_cast<double>(sx.den);
    const double scaleY = static_cast<double>(sy.num) / static_cast<double>(sy.den);
    TextRunStyle style;
    style.fontName = run.fontName;
    style.fontId = run.fontId;
    style.size = (run.size > 0 ? run.size : 12) * scaleY * run.ratioV;
    style.face = run.face;
    style.extraPerChar = run.extraPerChar * scaleX;
    style.extraPerSpace = run.extraPerSpace * scaleX;
    style.pixelScale = scaleY;
    // TxRatio: the vertical ratio is in the size, the horizontal one stretches it.
    style.horizontalScale = run.ratioH / run.ratioV * (scaleX / scaleY);
    if (run.angle != 0) {
        style.angle = run.angle;
        style.centerX = sx.ToCanvasExact(run.centerH);
        style.centerY = sy.ToCanvasExact(run.centerV);
    }
    const double maxAdvance = run.maxAdvance >= 0 ? run.maxAdvance * scaleX : -1;
    const TextRunMask mask = m_text->Render(style, run.bytes, sx.ToCanvasExact(run.location.h + run.fractionH),
                                            sy.ToCanvasExact(run.location.v), maxAdvance);
    if (!mask.fontFound) {
        const std::string name = !run.fontName.empty() ? run.fontName : "number " + std::to_string(run.fontId);
        const std::string what = "font " + name + " (drawn in " + mask.family + ")";
        if (std::find(outcome.missingFonts.begin(), outcome.missingFonts.end(), what) == outcome.missingFonts.end())
            outcome.missingFonts.push_back(what);
    }
    const PaintSource paint = SourceFor(c.style);
    const int32_t mode = c.style.mode & ~kModeDitherCopy;
    // Copy-mode text paints its characters' box in the background colour first.
    if (mode == kModeSrcCopy && mask.hasBackground) FillTextBackground(mask.background, paint.bk, clip);
    if (mask.width <= 0 || mask.height <= 0 ||
        mask.coverage.size() < static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height))
        return;
    const int32_t x0 = std::max(mask.left, clip.Left()), x1 = std::min(mask.left + mask.width, clip.Right());
    const int32_t y0 = std::max(mask.top, clip.Top()), y1 = std::min(mask.top + mask.height, clip.Bottom());
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* cov = mask.coverage.data() + static_cast<size_t>(y - mask.top) * static_cast<size_t>(mask.width);
        for (int32_t x = x0; x < x1; ++x) {
            uint32_t a = cov[x - mask.left];
            if (a == 0 || (!clip.Rectangle() && !clip.Inside(x, y))) continue;
            uint8_t* d = m_canvas.At(x, y);
            Rgb8 to = paint.fg;
            if (mode == kModeSrcXor || mode == kModeNotSrcXor) to = Rgb8{static_cast<uint8_t>(~d[0]), static_cast<uint8_t>(~d[1]), static_cast<uint8_t>(~d[2])};
            else if (mode == kModeSrcBic || mode == kModeNotSrcBic) to = paint.bk;
            else if (mode == kModeGrayishTextOr) a /= 2;
            d[0] = Mix(d[0], to.r, a);
            d[1] = Mix(d[1], to.g, a);
            d[2] = Mix(d[2], to.b, a);
        }
    }
    Touch(y1);
}

void CListPainter::Draw(const DrawCommand& c, DrawOutcome& outcome) {
    const CClipMask& clip = ClipFor(c.style.clip);
    if (clip.Right() <= clip.Left() || clip.Bottom() <= clip.Top()) return;  // clipped away
    if (c.shape == DrawShape::kImage) {
        Image(c, clip);
        return;
    }
    if (c.shape == DrawShape::kText) {
        Text(c, clip, outcome);
        return;
    }
    m_spans.clear();
    Shape(c, m_spans);
    if (m_spans.empty()) return;
    PaintSpans(m_canvas, m_spans, SourceFor(c.style), clip);
    Touch(m_spans.back().y + 1);
}

}  // namespace

DrawOutcome DrawList(const DrawingList& list, const DrawTarget& target, const std::vector<PlacedRecordImage>& images,
                     const std::vector<bool>& skipFallbacksOf, CImage& out) {
    DrawOutcome outcome;
    Canvas canvas;
    canvas.width = std::max(target.width, 0);
    canvas.height = std::max(target.height, 0);
    canvas.sx = ScaleOf(canvas.width, target.frame.left, target.frame.right);
    canvas.sy = ScaleOf(canvas.height, target.frame.top, target.frame.bottom);
    canvas.rgb.assign(static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height) * 3, 255);
    CListPainter painter(list, canvas, images);
    for (const DrawCommand& c : list.commands) {
        if (c.fallbackFor >= 0 && static_cast<size_t>(c.fallbackFor) < skipFallbacksOf.size() &&
            skipFallbacksOf[static_cast<size_t>(c.fallbackFor)])
            continue;
        painter.Draw(c, outcome);
    }
    outcome.rowsTouched = painter.RowsTouched();
    // The canvas's red, green, blue rows into the image's blue-first rows.
    out.Clear();
    if (canvas.width > 0 && canvas.height > 0 && out.Reset(PixelFormat::kBgr24, canvas.width, canvas.height)) {
        for (int32_t y = 0; y < canvas.height; ++y) StoreRgbRow(out, y, canvas.At(0, y));
    }
    return outcome;
}

bool JpegPictureAlsoDraws(const PictScan& scan) {
    return HoldsJpegBands(scan) && DrawsBesidesImages(scan.drawing, false);
}

namespace {

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

ByteReader RecordBody(const uint8_t* fileData, const PictScan& scan, const PictImageRecord& r) {
    const size_t opcodeBytes = scan.version == 1 ? 1 : 2;
    return ByteReader(fileData + r.offset + opcodeBytes, fileData + scan.end);
}

// A drawn canvas of at most 256 colours as an indexed image, so that pictures of
// lines and text are written as 8-bit bitmaps a third of the size; false (the
// canvas left as it is) beyond 256. Palette entries in order of first appearance.
bool IndexCanvas(const CImage& canvas, CImage& out) {
    constexpr size_t kSlots = 1024;  // open addressing, at most a quarter full
    uint32_t keys[kSlots];
    uint8_t values[kSlots];
    std::fill(keys, keys + kSlots, UINT32_MAX);
    if (canvas.Empty() || canvas.Indexed()) return false;
    const int32_t width = canvas.Width();
    const int32_t height = canvas.Height();
    CImage indexed(out.Pool());
    if (!indexed.Reset(PixelFormat::kIndexed8, width, height)) return false;
    std::memset(indexed.Pixels(), 0, static_cast<size_t>(indexed.PixelBytes()));
    int32_t count = 0;
    uint32_t last = UINT32_MAX;
    uint8_t lastIndex = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* px = canvas.Row(y);
        uint8_t* to = indexed.Row(y);
        for (int32_t x = 0; x < width; ++x, px += 3) {
            const uint32_t key = (uint32_t{px[2]} << 16) | (uint32_t{px[1]} << 8) | px[0];
            if (key != last) {
                size_t slot = (key * 2654435761u) >> 22;
                while (keys[slot] != UINT32_MAX && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
                if (keys[slot] == UINT32_MAX) {
                    if (count == 256) return false;
                    keys[slot] = key;
                    values[slot] = static_cast<uint8_t>(count);
                    indexed.Palette()[static_cast<size_t>(count)] = PaletteEntry{px[2], px[1], px[0]};
                    ++count;
                }
                last = key;
                lastIndex = values[slot];
            }
            to[x] = lastIndex;
        }
    }
    indexed.SetPaletteSize(count);
    out = std::move(indexed);
    return true;
}

}  // namespace

PictDecode RenderPict(const uint8_t* fileData, const PictScan& scan, CImage& image, const DecodeContext& ctx,
                      CFinishedBytes* finished) {
    if (fileData == nullptr || !DrawsBesidesImages(scan.drawing, false)) {
        PictDecode plain = DecodePict(fileData, scan, image, ctx, finished);
        plain.leftOut = scan.drawing.leftOut;
        return plain;
    }
    image.Clear();
    const int64_t maxPixels = ctx.maxPixels;
    PictDecode result;
    result.leftOut = scan.drawing.leftOut;
    const int64_t width = scan.width, height = scan.height;
    if (width <= 0 || height <= 0 || width > maxPixels / height) return result;

    DrawTarget target;
    target.frame = scan.frame;
    target.width = scan.width;
    target.height = scan.height;
    const size_t n = scan.records.size();
    std::vector<PlacedRecordImage> placed(n);
    std::vector<CImage> images(n);
    std::vector<RegionMask> masks(n);
    std::vector<bool> decodedQuickTime(n, false);
    CImage bands(ctx.buffers);
    if (HoldsJpegBands(scan)) {
        // The bands decoded as always, onto a picture of the canvas's size at scale 1;
        // each record's band is drawn from it at its turn.
        target.frame = BitmapRectangle{scan.frame.top, scan.frame.left, scan.frame.top + scan.height,
                                       scan.frame.left + scan.width};
        const PictDecode decoded = DecodePict(fileData, scan, bands, ctx);
        result.bandCount = decoded.bandCount;
        result.bandsWithData = decoded.bandsWithData;
        if (bands.Empty() || bands.Indexed()) return result;
        for (size_t i = 0; i < n; ++i) {
            if (scan.records[i].kind != ImageRecordKind::kQuickTime) continue;
            decodedQuickTime[i] = true;
            PlacedRecordImage& p = placed[i];
            p.image = &bands;
            p.imageBounds = target.frame;
            // Band rows and columns count from the canvas's top-left.
            p.dstRect = scan.records[i].dstRect;
            p.dstRect.top += target.frame.top;
            p.dstRect.bottom += target.frame.top;
            p.dstRect.left += target.frame.left;
            p.dstRect.right += target.frame.left;
            p.srcRect = p.dstRect;
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const PictImageRecord& r = scan.records[i];
            if (r.kind != ImageRecordKind::kQuickTime) continue;
            const QuickTimeRecord& qt = r.quickTime;
            if (qt.dataOffset <= 0) continue;
            const ByteSpan description{fileData + qt.descriptionOffset, qt.dataOffset - qt.descriptionOffset};
            const ByteSpan data{fileData + qt.dataOffset, qt.dataSize};
            if (DecodeQuickTimeImage(qt.description, description, data, images[i], maxPixels) != kQtDecoded) continue;
            decodedQuickTime[i] = true;
            placed[i].image = &images[i];
            placed[i].srcRect = BitmapRectangle{0, 0, images[i].Height(), images[i].Width()};
            placed[i].imageBounds = placed[i].srcRect;
            placed[i].dstRect = r.dstRect;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const PictImageRecord& r = scan.records[i];
        if (r.kind != ImageRecordKind::kBitmap) continue;
        if (r.fallbackFor >= 0 && static_cast<size_t>(r.fallbackFor) < n && decodedQuickTime[static_cast<size_t>(r.fallbackFor)])
            continue;
        if (DecodeBitmapRecord(RecordBody(fileData, scan, r), r.bitmap, maxPixels, images[i],
                               r.bitmap.hasMask ? &masks[i] : nullptr) != BitmapDecode::kDecoded)
            continue;
        PlacedRecordImage& p = placed[i];
        p.image = &images[i];
        p.srcRect = r.srcRect;
        p.imageBounds = r.bounds;
        p.dstRect = r.dstRect;
        p.oneBit = r.bitmap.pixelSize == 1 && !BitmapIsDirect(r.bitmap);
        if (r.bitmap.hasMask) p.mask = &masks[i];
    }

    CImage canvas(ctx.buffers);
    const DrawOutcome outcome = DrawList(scan.drawing, target, placed, decodedQuickTime, canvas);
    images.clear();
    bands.Free();
    result.fontsNotFound = outcome.missingFonts;
    if (outcome.textNotDrawn) result.leftOut.push_back("text (no font could be loaded)");
    // A canvas of at most 256 colours goes out indexed; otherwise as drawn.
    if (!IndexCanvas(canvas, image)) image = std::move(canvas);
    if (!image.Empty()) {
        result.width = image.Width();
        result.height = image.Height();
    }
    result.rowsExpected = target.height;
    // A picture whose data ends early is drawn as far as it goes.
    result.rowsReached = scan.dataEndsEarly ? outcome.rowsTouched : target.height;
    return result;
}

std::string DrawingLeftOutMessage(const PictDecode& decoded) {
    std::string message;
    if (!decoded.leftOut.empty()) message = "read but not drawn: " + Join(decoded.leftOut);
    if (!decoded.fontsNotFound.empty())
        message += (message.empty() ? "" : "; ") + std::string("fonts not found: ") + Join(decoded.fontsNotFound);
    return message;
}
