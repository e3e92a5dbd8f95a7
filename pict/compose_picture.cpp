// One picture from the images a picture draws. The canvas is sized and checked
// against the pixel limit before anything is allocated; every image is mapped onto
// it column by column and row by row through tables computed once per image, and
// only canvas points inside its clipped destination are written.
#include "pict/compose_picture.h"

#include "pict/canvas_axis.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Canvas units per frame unit along one axis, from frame offset 0 (callers pass
// offsets from the frame's low edge).
using Scale = CanvasAxis;

bool RectsDrawable(const PlacedImage& p) {
    return p.srcRect.Width() > 0 && p.srcRect.Height() > 0 && p.dstRect.Width() > 0 && p.dstRect.Height() > 0;
}

bool Drawable(const PlacedImage& p) {
    if (p.image == nullptr || p.image->Empty()) return false;
    return RectsDrawable(p);
}

bool SamePalette(const CImage& a, const CImage& b) {
    if (a.PaletteSize() != b.PaletteSize()) return false;
    for (int32_t i = 0; i < a.PaletteSize(); ++i) {
        const PaletteEntry& x = a.Palette()[static_cast<size_t>(i)];
        const PaletteEntry& y = b.Palette()[static_cast<size_t>(i)];
        if (x.red != y.red || x.green != y.green || x.blue != y.blue) return false;
    }
    return true;
}

// Zero bytes after each row's pixels, as a bitmap row's padding is.
void ClearPadding(CImage& image) {
    const int64_t rowBytes = int64_t{image.Width()} * BytesPerPixel(image.Format());
    if (image.Stride() <= rowBytes) return;
    for (int32_t y = 0; y < image.Height(); ++y)
        std::memset(image.Row(y) + rowBytes, 0, static_cast<size_t>(image.Stride() - rowBytes));
}

// The scale along one axis that every image shares, or num 0 when they do not.
Scale AxisScale(const std::vector<const PlacedImage*>& drawn, int32_t BitmapRectangle::*low,
                int32_t BitmapRectangle::*high) {
    auto src = [&](const PlacedImage* p) { return int64_t{p->srcRect.*high} - p->srcRect.*low; };
    auto dst = [&](const PlacedImage* p) { return int64_t{p->dstRect.*high} - p->dstRect.*low; };
    const PlacedImage* widest = drawn[0];
    for (const PlacedImage* p : drawn)
        if (dst(p) > dst(widest)) widest = p;
    const Scale scale{src(widest), dst(widest)};
    for (const PlacedImage* p : drawn) {
        // |dst - src * den / num| < 1, in whole numbers.
        const int64_t off = dst(p) * scale.num - src(p) * scale.den;
        if (off >= scale.num || off <= -scale.num) return Scale{0, 1};
    }
    return scale;
}

// The canvas for the drawn images: one scale for every image (per axis), source
// extent over destination extent, so that the canvas takes the images' own
// resolution. Destinations are whole frame units, so strips of one scan have extents
// rounded each its own way: the scale is the one of the image with the largest
// destination, and every other image shares it when its destination lies within one
// frame unit of its source at that scale. Otherwise frame units.
struct Canvas {
    Scale sx;
    Scale sy;
    int64_t width = 0;
    int64_t height = 0;
};

Canvas CanvasFor(const std::vector<const PlacedImage*>& drawn, int64_t frameWidth, int64_t frameHeight) {
    Canvas c;
    c.sx = AxisScale(drawn, &BitmapRectangle::left, &BitmapRectangle::right);
    c.sy = AxisScale(drawn, &BitmapRectangle::top, &BitmapRectangle::bottom);
    if (c.sx.num == 0 || c.sy.num == 0) {
        c.sx = Scale{};
        c.sy = Scale{};
    }
    c.width = std::max<int64_t>(c.sx.ToCanvas(frameWidth), 1);
    c.height = std::max<int64_t>(c.sy.ToCanvas(frameHeight), 1);
    return c;
}

// For one axis of one image: the canvas range it covers (clipped to the canvas) and
// for each canvas unit in it the image's pixel (-1 where the source lies outside the
// image), nearest neighbour from the source extent onto the destination extent.
struct AxisMap {
    int64_t first = 0;
    int64_t end = 0;
    std::vector<int32_t> pixel;    // image column or row, per canvas unit from `first`
    std::vector<int32_t> framePt;  // the frame coordinate of each canvas unit (for the mask)
};

// One axis of one placed image, in picture units: its source and destination spans,
// where its bounds begin and how many pixels it has along the axis, and where the
// frame begins.
struct AxisPlacement {
    int32_t srcLow = 0;
    int32_t srcHigh = 0;
    int32_t dstLow = 0;
    int32_t dstHigh = 0;
    int32_t boundsLow = 0;
    int32_t imageExtent = 0;
    int32_t frameLow = 0;
};

AxisMap MapAxis(const AxisPlacement& axis, const Scale& scale, int64_t canvasExtent) {
    const int32_t srcLow = axis.srcLow, srcHigh = axis.srcHigh, dstLow = axis.dstLow, dstHigh = axis.dstHigh;
    const int32_t boundsLow = axis.boundsLow, imageExtent = axis.imageExtent, frameLow = axis.frameLow;
    AxisMap m;
    const int64_t lo = scale.ToCanvas(int64_t{dstLow} - frameLow);
    const int64_t hi = scale.ToCanvas(int64_t{dstHigh} - frameLow);
    m.first = std::max<int64_t>(lo, 0);
    m.end = std::min<int64_t>(hi, canvasExtent);
    if (m.end <= m.first || hi <= lo) {
        m.end = m.first;
        return m;
    }
    const int64_t srcExtent = int64_t{srcHigh} - srcLow;
    const int64_t dstExtent = hi - lo;
    m.pixel.reserve(static_cast<size_t>(m.end - m.first));
    m.framePt.reserve(static_cast<size_t>(m.end - m.first));
    for (int64_t c = m.first; c < m.end; ++c) {
        const int64_t src = NearestSource(c - lo, dstExtent, srcLow, srcExtent);
        const int64_t p = src - boundsLow;
        m.pixel.push_back(p >= 0 && p < imageExtent ? static_cast<int32_t>(p) : -1);
        m.framePt.push_back(static_cast<int32_t>(frameLow + scale.ToPicture(c)));
    }
    return m;
}

// Whether an axis maps its canvas units one to one onto consecutive image pixels.
bool OneToOne(const AxisMap& m) {
    if (m.pixel.empty() || m.pixel[0] < 0) return false;
    for (size_t i = 1; i < m.pixel.size(); ++i)
        if (m.pixel[i] != m.pixel[0] + static_cast<int32_t>(i)) return false;
    return true;
}

// Draws every image in order. `put(x, y, image, pixel pointer)` writes one canvas
// point; `putRun(x, y, image, first pixel, n)` writes n points of a row from x on,
// taken from n consecutive pixels, where the columns map one to one and no mask
// applies.
template <typename Put, typename PutRun>
void DrawAll(const std::vector<const PlacedImage*>& drawn, const BitmapRectangle& frame, const Canvas& canvas,
             Put&& put, PutRun&& putRun) {
    for (const PlacedImage* p : drawn) {
        const CImage& im = *p->image;
        const int64_t bytesPerPixel = BytesPerPixel(im.Format());
        const AxisMap cols = MapAxis(AxisPlacement{p->srcRect.left, p->srcRect.right, p->dstRect.left,
                                                   p->dstRect.right, p->imageBounds.left, im.Width(), frame.left},
                                     canvas.sx, canvas.width);
        const AxisMap rows = MapAxis(AxisPlacement{p->srcRect.top, p->srcRect.bottom, p->dstRect.top,
                                                   p->dstRect.bottom, p->imageBounds.top, im.Height(), frame.top},
                                     canvas.sy, canvas.height);
        const bool runs = p->mask == nullptr && OneToOne(cols);
        for (int64_t y = rows.first; y < rows.end; ++y) {
            const int32_t iy = rows.pixel[static_cast<size_t>(y - rows.first)];
            if (iy < 0) continue;
            const int32_t fy = rows.framePt[static_cast<size_t>(y - rows.first)];
            const uint8_t* src = im.Row(iy);
            if (runs) {
                putRun(cols.first, y, im, src + int64_t{cols.pixel[0]} * bytesPerPixel,
                       static_cast<size_t>(cols.end - cols.first));
                continue;
            }
            for (int64_t x = cols.first; x < cols.end; ++x) {
                const size_t i = static_cast<size_t>(x - cols.first);
                const int32_t ix = cols.pixel[i];
                if (ix < 0) continue;
                if (p->mask != nullptr && !p->mask->Inside(cols.framePt[i], fy)) continue;
                put(x, y, im, src + int64_t{ix} * bytesPerPixel);
            }
        }
    }
}

}  // namespace

bool ComposedCanvasSize(const BitmapRectangle& frame, const PlacedImage* images, int32_t count, int64_t& width,
                        int64_t& height) {
    width = 0;
    height = 0;
    const int64_t frameWidth = int64_t{frame.right} - frame.left;
    const int64_t frameHeight = int64_t{frame.bottom} - frame.top;
    if (images == nullptr || count <= 0 || frameWidth <= 0 || frameHeight <= 0) return false;
    std::vector<const PlacedImage*> drawn;
    for (int32_t i = 0; i < count; ++i)
        if (RectsDrawable(images[i])) drawn.push_back(&images[i]);
    if (drawn.empty()) return false;
    const Canvas canvas = CanvasFor(drawn, frameWidth, frameHeight);
    width = canvas.width;
    height = canvas.height;
    return true;
}

ComposeResult ComposePicture(const BitmapRectangle& frame, const PlacedImage* images, int32_t count,
                             int64_t maxPixels, CImage& out) {
    const int64_t frameWidth = int64_t{frame.right} - frame.left;
    const int64_t frameHeight = int64_t{frame.bottom} - frame.top;
    if (images == nullptr || count <= 0 || frameWidth <= 0 || frameHeight <= 0) return ComposeResult::kNothingToDraw;

    std::vector<const PlacedImage*> drawn;
    for (int32_t i = 0; i < count; ++i)
        if (Drawable(images[i])) drawn.push_back(&images[i]);
    if (drawn.empty()) return ComposeResult::kNothingToDraw;

    const Canvas canvas = CanvasFor(drawn, frameWidth, frameHeight);
    const int64_t width = canvas.width;
    const int64_t height = canvas.height;
    if (width > INT32_MAX || height > INT32_MAX || width > maxPixels / height) return ComposeResult::kTooLarge;
    const size_t points = static_cast<size_t>(width * height);

    bool indexed = true;
    for (const PlacedImage* p : drawn)
        indexed = indexed && p->image->Indexed() && SamePalette(*p->image, *drawn[0]->image);

    if (indexed) {
        const CImage& first = *drawn[0]->image;
        if (!out.Reset(PixelFormat::kIndexed8, static_cast<int32_t>(width), static_cast<int32_t>(height)))
            return ComposeResult::kTooLarge;
        out.Palette() = first.Palette();
        out.SetPaletteSize(first.PaletteSize());
        int32_t white = -1;
        for (int32_t i = 0; i < out.PaletteSize() && white < 0; ++i) {
            const PaletteEntry& e = out.Palette()[static_cast<size_t>(i)];
            if (e.red == 255 && e.green == 255 && e.blue == 255) white = i;
        }
        std::memset(out.Pixels(), white >= 0 ? white : 0, static_cast<size_t>(out.PixelBytes()));
        ClearPadding(out);
        std::vector<uint8_t> covered(white >= 0 ? 0 : points, 0);
        DrawAll(
            drawn, frame, canvas,
            [&](int64_t x, int64_t y, const CImage&, const uint8_t* px) {
                out.Row(static_cast<int32_t>(y))[x] = *px;
                if (!covered.empty()) covered[static_cast<size_t>(y * width + x)] = 1;
            },
            [&](int64_t x, int64_t y, const CImage&, const uint8_t* px, size_t n) {
                std::memcpy(out.Row(static_cast<int32_t>(y)) + x, px, n);
                if (!covered.empty()) std::memset(covered.data() + y * width + x, 1, n);
            });
        if (white >= 0 || std::all_of(covered.begin(), covered.end(), [](uint8_t c) { return c != 0; }))
            return ComposeResult::kComposed;
        if (out.PaletteSize() < 256) {
            // White where nothing is drawn, as a palette entry of its own.
            const int32_t added = out.PaletteSize();
            out.SetPaletteSize(added + 1);
            out.Palette()[static_cast<size_t>(added)] = PaletteEntry{255, 255, 255};
            for (int64_t y = 0; y < height; ++y) {
                uint8_t* row = out.Row(static_cast<int32_t>(y));
                for (int64_t x = 0; x < width; ++x)
                    if (covered[static_cast<size_t>(y * width + x)] == 0) row[x] = static_cast<uint8_t>(added);
            }
            return ComposeResult::kComposed;
        }
        // A full palette without white: the picture is drawn in RGB instead.
    }

    if (!out.Reset(PixelFormat::kBgr24, static_cast<int32_t>(width), static_cast<int32_t>(height)))
        return ComposeResult::kTooLarge;
    std::memset(out.Pixels(), 255, static_cast<size_t>(out.PixelBytes()));
    ClearPadding(out);
    DrawAll(
        drawn, frame, canvas,
        [&](int64_t x, int64_t y, const CImage& im, const uint8_t* px) {
            uint8_t* dst = out.Row(static_cast<int32_t>(y)) + 3 * x;
            if (im.Indexed()) {
                const PaletteEntry& e = im.Palette()[*px];
                dst[0] = e.blue;
                dst[1] = e.green;
                dst[2] = e.red;
            } else {
                dst[0] = px[0];
                dst[1] = px[1];
                dst[2] = px[2];
            }
        },
        [&](int64_t x, int64_t y, const CImage& im, const uint8_t* px, size_t n) {
            uint8_t* dst = out.Row(static_cast<int32_t>(y)) + 3 * x;
            if (!im.Indexed()) {
                std::memcpy(dst, px, 3 * n);
                return;
            }
            for (size_t i = 0; i < n; ++i) {
                const PaletteEntry& e = im.Palette()[px[i]];
                dst[3 * i] = e.blue;
                dst[3 * i + 1] = e.green;
                dst[3 * i + 2] = e.red;
            }
        });
    return ComposeResult::kComposed;
}
