#include "draw/raster_canvas.h"

#include <algorithm>

namespace {

void Put(uint8_t* d, Rgb8 c) {
    d[0] = c.r;
    d[1] = c.g;
    d[2] = c.b;
}

Rgb8 Get(const uint8_t* d) { return Rgb8{d[0], d[1], d[2]}; }

Rgb8 Invert(Rgb8 c) {
    return Rgb8{static_cast<uint8_t>(~c.r), static_cast<uint8_t>(~c.g), static_cast<uint8_t>(~c.b)};
}

// The arithmetic modes, channel by channel, on the source colour s and the pixel d.
uint8_t Arithmetic(int32_t mode, uint8_t s, uint8_t d, uint8_t op) {
    switch (mode) {
    case kModeBlend: return static_cast<uint8_t>((s * op + d * (255 - op) + 127) / 255);
    case kModeAddPin: return static_cast<uint8_t>(std::min<int32_t>(s + d, op));
    case kModeAddOver: return static_cast<uint8_t>((s + d) & 0xFF);
    case kModeSubPin: return static_cast<uint8_t>(std::max<int32_t>(d - s, op));
    case kModeAddMax: return std::max(s, d);
    case kModeSubOver: return static_cast<uint8_t>((d - s) & 0xFF);
    case kModeAdMin: return std::min(s, d);
    default: return s;
    }
}

}  // namespace

CClipMask CClipMask::Everything(const Canvas& canvas) {
    CClipMask m;
    m.m_right = canvas.width;
    m.m_bottom = canvas.height;
    return m;
}

CClipMask CClipMask::FromSpans(const Canvas& canvas, const std::vector<Span>& spans, bool rectangle) {
    CClipMask m;
    if (spans.empty()) return m;  // nothing inside
    int32_t left = canvas.width, right = 0, top = canvas.height, bottom = 0;
    for (const Span& s : spans) {
        const int32_t x0 = std::max(s.x0, 0), x1 = std::min(s.x1, canvas.width);
        if (s.y < 0 || s.y >= canvas.height || x1 <= x0) continue;
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, s.y);
        bottom = std::max(bottom, s.y + 1);
    }
    if (right <= left || bottom <= top) return m;
    m.m_left = left;
    m.m_top = top;
    m.m_right = right;
    m.m_bottom = bottom;
    if (rectangle) return m;
    const size_t w = static_cast<size_t>(right - left);
    m.m_inside.assign(w * static_cast<size_t>(bottom - top), 0);
    for (const Span& s : spans) {
        const int32_t x0 = std::max(s.x0, left), x1 = std::min(s.x1, right);
        if (s.y < top || s.y >= bottom || x1 <= x0) continue;
        std::fill_n(m.m_inside.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(s.y - top) * w + static_cast<size_t>(x0 - left)),
                    x1 - x0, uint8_t{1});
    }
    // A region that covers its whole box is tested as a rectangle.
    if (std::all_of(m.m_inside.begin(), m.m_inside.end(), [](uint8_t v) { return v != 0; })) m.m_inside.clear();
    return m;
}

void TransferPixel(uint8_t* dst, int32_t mode, bool bitSource, bool bit, Rgb8 colour, const PaintSource& paint) {
    mode &= ~kModeDitherCopy;
    if (mode < 16) {
        const int32_t op = mode & 3;
        const bool notSource = (mode & 4) != 0;
        if (bitSource) {
            const bool b = bit != notSource;
            switch (op) {
            case 0: Put(dst, b ? paint.fg : paint.bk); break;
            case 1: if (b) Put(dst, paint.fg); break;
            case 2: if (b) Put(dst, Invert(Get(dst))); break;
            default: if (b) Put(dst, paint.bk); break;
            }
            return;
        }
        // Colour sources: the boolean operations on the pixels' ink (black all 1s), as on
        // an indexed device where black is the highest index.
        const Rgb8 c = notSource ? Invert(colour) : colour;
        switch (op) {
        case 0: Put(dst, c); break;
        case 1:
            dst[0] &= c.r;
            dst[1] &= c.g;
            dst[2] &= c.b;
            break;
        case 2:
            dst[0] = static_cast<uint8_t>(~(dst[0] ^ c.r));
            dst[1] = static_cast<uint8_t>(~(dst[1] ^ c.g));
            dst[2] = static_cast<uint8_t>(~(dst[2] ^ c.b));
            break;
        default:
            dst[0] |= static_cast<uint8_t>(~c.r);
            dst[1] |= static_cast<uint8_t>(~c.g);
            dst[2] |= static_cast<uint8_t>(~c.b);
            break;
        }
        return;
    }
    const Rgb8 s = bitSource ? (bit ? paint.fg : paint.bk) : colour;
    if (mode == kModeTransparent) {
        if (!(s == paint.bk)) Put(dst, s);
        return;
    }
    if (mode == kModeHilite) {
        if (bitSource && !bit) return;
        const Rgb8 d = Get(dst);
        if (d == paint.bk) Put(dst, paint.hilite);
        else if (d == paint.hilite) Put(dst, paint.bk);
        return;
    }
    if (mode >= kModeBlend && mode <= kModeAdMin) {
        dst[0] = Arithmetic(mode, s.r, dst[0], paint.op.r);
        dst[1] = Arithmetic(mode, s.g, dst[1], paint.op.g);
        dst[2] = Arithmetic(mode, s.b, dst[2], paint.op.b);
        return;
    }
    // Modes QuickDraw does not define draw as a copy (the walk names them as left out).
    Put(dst, s);
}

void PaintSpans(Canvas& canvas, const std::vector<Span>& spans, const PaintSource& paint, const CClipMask& clip) {
    const DrawPattern* pattern = paint.pattern;
    const bool colour = pattern != nullptr && pattern->colour && pattern->width > 0 && pattern->height > 0 &&
                        pattern->pixels.size() >= static_cast<size_t>(pattern->width) * pattern->height;
    // The pattern's column for each canvas column is the same on every row: worked out
    // per span, from the picture coordinate of the column.
    for (const Span& s : spans) {
        if (s.y < clip.Top() || s.y >= clip.Bottom()) continue;
        const int32_t x0 = std::max(s.x0, clip.Left());
        const int32_t x1 = std::min(s.x1, clip.Right());
        if (x1 <= x0) continue;
        const int64_t py = canvas.sy.ToPicture(s.y);
        uint8_t* d = canvas.At(x0, s.y);
        const bool rect = clip.Rectangle();
        if (pattern == nullptr) {
            for (int32_t x = x0; x < x1; ++x, d += 3)
                if (rect || clip.Inside(x, s.y)) TransferPixel(d, paint.mode, true, true, Rgb8{}, paint);
            continue;
        }
        if (colour) {
            const int64_t h = pattern->height, w = pattern->width;
            const DrawColor* row = pattern->pixels.data() + ((py % h + h) % h) * w;
            for (int32_t x = x0; x < x1; ++x, d += 3) {
                if (!rect && !clip.Inside(x, s.y)) continue;
                const int64_t px = canvas.sx.ToPicture(x);
                TransferPixel(d, paint.mode, false, false, ToRgb8(row[(px % w + w) % w]), paint);
            }
            continue;
        }
        const uint8_t bits = pattern->rows[py & 7];
        const int32_t mode = paint.mode & ~kModeDitherCopy;
        const bool copy = mode == kModeSrcCopy || mode == kModePatCopy;
        const bool orMode = mode == kModeSrcOr || mode == kModePatCopy + 1;
        if (canvas.sx.num == canvas.sx.den && rect && (copy || orMode)) {
            // The common modes written straight: 1-bits the foreground, 0-bits the
            // background (copy) or nothing (or).
            int64_t px = canvas.sx.ToPicture(x0);
            for (int32_t x = x0; x < x1; ++x, d += 3, ++px) {
                if (((bits >> (7 - (px & 7))) & 1) != 0) {
                    Put(d, paint.fg);
                } else if (copy) {
                    Put(d, paint.bk);
                }
            }
            continue;
        }
        if (canvas.sx.num == canvas.sx.den && rect) {
            // One canvas column a picture column: the pattern bit is the column's.
            int64_t px = canvas.sx.ToPicture(x0);
            for (int32_t x = x0; x < x1; ++x, d += 3, ++px)
                TransferPixel(d, paint.mode, true, ((bits >> (7 - (px & 7))) & 1) != 0, Rgb8{}, paint);
            continue;
        }
        for (int32_t x = x0; x < x1; ++x, d += 3) {
            if (!rect && !clip.Inside(x, s.y)) continue;
            const int64_t px = canvas.sx.ToPicture(x);
            TransferPixel(d, paint.mode, true, ((bits >> (7 - (px & 7))) & 1) != 0, Rgb8{}, paint);
        }
    }
}
