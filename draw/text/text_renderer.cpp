#include "draw/text/text_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

#include "draw/text/font_matcher.h"
#include "draw/text/glyph_rasterizer.h"
#include "draw/text/mac_font_map.h"
#include "draw/text/mac_text_encoding.h"
#include "draw/text/text_limits.h"

namespace {

constexpr uint8_t kBold = 1, kItalic = 2, kUnderline = 4, kOutline = 8, kShadow = 16, kCondense = 32, kExtend = 64;

// The slant of synthetic italic (x per unit of height), about 11 degrees: what type
// designers draw for an oblique, and near the Mac's slant of screen fonts.
constexpr double kObliqueShear = 0.2;
// Synthetic bold smears at least one picture pixel, and for large sizes a 24th of the
// em (a bitmap font's one pixel at 24 points), so a large bold stays visibly bold.
constexpr double kEmboldenPerEm = 1.0 / 24.0;

// Origins further off the canvas than this are treated as off it, keeping every
// coordinate below well inside 32-bit range.
constexpr double kMaxOrigin = 1 << 24;

constexpr int32_t kSymbolFontId = 23;

double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string ToUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) AppendUtf8(out, c);
    return out;
}

// Spreads each of the `count` values of a line over spreadLeft places before it and
// spreadRight after it (a running maximum), in time independent of the spread (van
// Herk / Gil-Werman), so an outline at a large drawing scale costs what a thin one does.
// The line is contiguous: the vertical pass runs on a transposed copy, because a
// column walk over a mask of millions of pixels misses the cache at every step.
void MaxFilter(uint8_t* line, int64_t count, int64_t spreadLeft, int64_t spreadRight, std::vector<uint8_t>& padded,
               std::vector<uint8_t>& g, std::vector<uint8_t>& h) {
    const int64_t w = spreadLeft + spreadRight + 1;
    const int64_t m = count + w - 1;  // index k stands for x = k - spreadRight
    // Most lines of a large glyph's box hold no ink at all, and stay as they are.
    if (std::find_if(line, line + count, [](uint8_t v) { return v != 0; }) == line + count) return;
    padded.assign(static_cast<size_t>(m), 0);
    std::copy(line, line + count, padded.begin() + spreadRight);
    g.resize(static_cast<size_t>(m));
    h.resize(static_cast<size_t>(m));
    const uint8_t* in = padded.data();
    for (int64_t block = 0; block < m; block += w) {
        const int64_t blockEnd = std::min(block + w, m);
        g[block] = in[block];
        for (int64_t k = block + 1; k < blockEnd; ++k) g[k] = std::max(g[k - 1], in[k]);
        h[blockEnd - 1] = in[blockEnd - 1];
        for (int64_t k = blockEnd - 2; k >= block; --k) h[k] = std::max(h[k + 1], in[k]);
    }
    // out[x] = max over k in [x, x + w - 1] (in k's numbering).
    for (int64_t x = 0; x < count; ++x) line[x] = std::max(h[x], g[x + w - 1]);
}

// rows x columns (row-major) into columns x rows, in tiles that stay in the cache.
void Transpose(const uint8_t* from, int64_t rows, int64_t columns, uint8_t* to) {
    constexpr int64_t kTile = 64;
    for (int64_t r0 = 0; r0 < rows; r0 += kTile) {
        const int64_t r1 = std::min(r0 + kTile, rows);
        for (int64_t c0 = 0; c0 < columns; c0 += kTile) {
            const int64_t c1 = std::min(c0 + kTile, columns);
            for (int64_t r = r0; r < r1; ++r)
                for (int64_t c = c0; c < c1; ++c) to[c * rows + r] = from[r * columns + c];
        }
    }
}

// The mask's ink spread by the given number of pixels in each direction.
std::vector<uint8_t> Dilate(const CoverageMask& mask, int64_t left, int64_t up, int64_t right, int64_t down) {
    std::vector<uint8_t> out = mask.pixels;
    std::vector<uint8_t> padded, g, h;
    const int64_t width = mask.width, height = mask.height;
    for (int64_t y = 0; y < height; ++y) MaxFilter(out.data() + y * width, width, left, right, padded, g, h);
    std::vector<uint8_t> columns(out.size());
    Transpose(out.data(), height, width, columns.data());
    for (int64_t x = 0; x < width; ++x) MaxFilter(columns.data() + x * height, height, up, down, padded, g, h);
    Transpose(columns.data(), width, height, out.data());
    return out;
}

struct ResolvedFont {
    int face = -1;
    std::string family;
    bool found = false;
    GenericFamily generic = GenericFamily::Sans;
    MacScript script = MacScript::Roman;
    bool builtinEncoding = false;
    bool macSymbol = false;  // the Symbol font, whose 0x80..0x9F are empty on the Mac
    bool synthBold = false;
    bool synthItalic = false;
};

struct PlacedGlyph {
    GlyphMetrics metrics;
    double x = 0;  // pen, from the origin
    GlyphStyle style;
};

// A face that stands in for one character the run's font lacks.
struct StandIn {
    int face = -1;
    bool synthBold = false, synthItalic = false;
};

struct Box {
    double left = std::numeric_limits<double>::infinity(), top = left;
    double right = -left, bottom = -left;
    void Add(double l, double t, double r, double b) {
        left = std::min(left, l), top = std::min(top, t);
        right = std::max(right, r), bottom = std::max(bottom, b);
    }
    bool Empty() const { return !(left < right && top < bottom); }
};

}  // namespace

struct TextRenderer::State {
    MacTextDecoder decoder;
    FontMatcher matcher;
    GlyphRasterizer glyphs;
    std::map<std::tuple<std::string, int32_t, uint8_t>, ResolvedFont> fonts;
    std::map<std::tuple<char32_t, GenericFamily, MacScript, uint8_t>, StandIn> standIns;
    std::optional<std::pair<int32_t, int32_t>> canvas;

    const ResolvedFont& Resolve(const TextRunStyle& style);
    // The character measured in the run's font, or, when that lacks it, in another
    // font of the same kind that has it (the Mac's text mostly fits its font: this is
    // for the odd sign a Japanese font has no glyph for).
    PlacedGlyph Measure(const ResolvedFont& font, const GlyphStyle& style, char32_t code, double em, double px,
                        uint8_t styleBits);
};

PlacedGlyph TextRenderer::State::Measure(const ResolvedFont& font, const GlyphStyle& style, char32_t code, double em,
                                         double px, uint8_t styleBits) {
    PlacedGlyph p;
    p.style = style;
    p.metrics = glyphs.Measure(style, code);
    if (p.metrics.glyph != 0 || style.builtinEncoding || code == 0xFFFD || code == 0x20) return p;
    const bool bold = (styleBits & kBold) != 0, italic = (styleBits & kItalic) != 0;
    auto key = std::make_tuple(code, font.generic, font.script, static_cast<uint8_t>(styleBits & (kBold | kItalic)));
    auto it = standIns.find(key);
    if (it == standIns.end()) {
        if (standIns.size() >= static_cast<size_t>(kMaxResolvedFonts)) standIns.clear();
        StandIn in;
        FontRequest request;
        request.bold = bold;
        request.italic = italic;
        request.japanese = font.script == MacScript::Japanese;
        if (glyphs.OpenFaceCount() < kMaxOpenFaces)
            if (const std::optional<FontMatch> m = matcher.Covering(code, font.generic, request)) {
                in.face = glyphs.OpenFace(m->file, m->index);
                in.synthBold = bold && !m->bold;
                in.synthItalic = italic && !m->italic;
            }
        it = standIns.emplace(key, in).first;
    }
    if (it->second.face < 0) return p;
    GlyphStyle other = style;
    other.face = it->second.face;
    other.embolden = it->second.synthBold ? std::max(px, em * kEmboldenPerEm) : 0;
    other.shear = it->second.synthItalic ? kObliqueShear : 0;
    GlyphMetrics m = glyphs.Measure(other, code);
    if (m.glyph == 0) return p;
    p.style = other;
    p.metrics = m;
    return p;
}

const ResolvedFont& TextRenderer::State::Resolve(const TextRunStyle& style) {
    const uint8_t styleBits = style.face & (kBold | kItalic);
    // The number stays in the key with a name: an unknown name takes its script from it.
    auto key = std::make_tuple(style.fontName, style.fontId, styleBits);
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;
    if (glyphs.OpenFaceCount() >= kMaxOpenFaces) {
        fonts.clear();
        standIns.clear();
        glyphs.CloseAll();
    }
    if (fonts.size() >= static_cast<size_t>(kMaxResolvedFonts)) fonts.clear();

    // The picture's font name is in the Mac's encoding: a Roman name for most fonts,
    // a Japanese one for Japanese fonts.
    const MacFontEntry* entry = nullptr;
    std::string name;
    if (!style.fontName.empty()) {
        name = ToUtf8(decoder.Decode(MacScript::Roman, style.fontName));
        entry = FindMacFontByName(name);
        if (!entry) {
            const bool high = std::any_of(style.fontName.begin(), style.fontName.end(),
                                          [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
            if (high) entry = FindMacFontByName(ToUtf8(decoder.Decode(MacScript::Japanese, style.fontName)));
        }
    } else {
        entry = FindMacFontById(style.fontId);
    }

    ResolvedFont r;
    r.script = entry ? entry->script : ScriptOfFontId(style.fontId);
    FontRequest request;
    request.bold = (styleBits & kBold) != 0;
    request.italic = (styleBits & kItalic) != 0;
    request.japanese = r.script == MacScript::Japanese;
    request.type1 = r.script == MacScript::Symbol;

    std::optional<FontMatch> match;
    if (entry) {
        std::string_view rest = entry->substitutes;
        while (!match && !rest.empty()) {
            const size_t comma = rest.find(',');
            match = matcher.Family(rest.substr(0, comma), request);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        if (!match) match = matcher.Generic(entry->generic, request);
        r.found = match.has_value();
    } else {
        // Not a Mac font we know: the machine may have it under its own name.
        if (!name.empty()) match = matcher.Family(name, request);
        r.found = match.has_value();
        if (!match) match = matcher.Generic(GenericFamily::Sans, request);
    }
    r.generic = entry ? entry->generic : GenericFamily::Sans;
    if (match) {
        r.face = glyphs.OpenFace(match->file, match->index);
        r.family = match->family;
        r.synthBold = request.bold && !match->bold;
        r.synthItalic = request.italic && !match->italic;
    }
    if (r.face < 0) r.found = false;
    // A symbol font's bytes are its own codes only in a face that keeps its built-in
    // encoding; in any other face they are read as Roman.
    r.builtinEncoding = r.script == MacScript::Symbol && r.face >= 0 && glyphs.HasBuiltinEncoding(r.face);
    if (r.script == MacScript::Symbol && !r.builtinEncoding) r.script = MacScript::Roman;
    r.macSymbol = r.builtinEncoding && entry && entry->fontId == kSymbolFontId;
    return fonts.emplace(std::move(key), std::move(r)).first->second;
}

TextRenderer::TextRenderer() : state_(std::make_unique<State>()) {}
TextRenderer::~TextRenderer() = default;

void TextRenderer::SetCanvasBounds(int32_t width, int32_t height) {
    state_->canvas = std::make_pair(std::max<int32_t>(0, width), std::max<int32_t>(0, height));
}

TextRunMask TextRenderer::Render(const TextRunStyle& style, std::string_view bytes, double originX, double originY,
                                 double maxAdvance) {
    State& s = *state_;
    TextRunMask out;
    const ResolvedFont& font = s.Resolve(style);
    out.family = font.family;
    out.fontFound = font.found;
    if (font.face < 0) return out;
    if (!std::isfinite(originX) || !std::isfinite(originY)) return out;
    originX = std::clamp(originX, -kMaxOrigin, kMaxOrigin);
    originY = std::clamp(originY, -kMaxOrigin, kMaxOrigin);
    maxAdvance = Finite(maxAdvance, -1);

    const double em = std::clamp(Finite(style.size, 12), kMinTextEm, kMaxTextEm);
    const double px = std::clamp(Finite(style.pixelScale, 1), 1.0 / kMaxTextPixelScale, kMaxTextPixelScale);
    const double chExtra = std::clamp(Finite(style.extraPerChar, 0), -kMaxTextExtra, kMaxTextExtra);
    const double spExtra = std::clamp(Finite(style.extraPerSpace, 0), -kMaxTextExtra, kMaxTextExtra);
    if (bytes.size() > static_cast<size_t>(kMaxTextRunBytes)) bytes = bytes.substr(0, kMaxTextRunBytes);

    GlyphStyle gs;
    gs.face = font.face;
    gs.em = em;
    gs.builtinEncoding = font.builtinEncoding;
    gs.embolden = font.synthBold ? std::max(px, em * kEmboldenPerEm) : 0;
    gs.shear = font.synthItalic ? kObliqueShear : 0;
    gs.smooth = style.smooth;
    // A stretched glyph is held to the largest em in width too, so its bitmap costs no
    // more than the largest upright one.
    gs.scaleX = std::clamp(Finite(style.horizontalScale, 1), 1.0 / kMaxTextStretch,
                           std::min(kMaxTextStretch, kMaxTextEm / em));
    double turns = std::fmod(Finite(style.angle, 0), 360.0);
    if (turns < 0) turns += 360.0;
    const bool turned = turns != 0;
    const double radians = turns * (3.14159265358979323846 / 180.0);
    const double cosA = turned ? std::cos(radians) : 1, sinA = turned ? std::sin(radians) : 0;
    const double centerX = turned ? std::clamp(Finite(style.centerX, originX), -kMaxOrigin, kMaxOrigin) : 0;
    const double centerY = turned ? std::clamp(Finite(style.centerY, originY), -kMaxOrigin, kMaxOrigin) : 0;
    gs.angle = radians;
    // The run is laid out upright and every point of it then turned about the centre
    // (clockwise on the canvas, whose y runs down).
    auto turn = [&](double x, double y) {
        if (!turned) return TextPoint{x, y};
        const double dx = x - centerX, dy = y - centerY;
        return TextPoint{centerX + dx * cosA - dy * sinA, centerY + dx * sinA + dy * cosA};
    };
    // The bounding box of a turned upright rectangle.
    auto addTurned = [&](Box& b, double l, double t, double r, double btm) {
        const TextPoint c[4] = {turn(l, t), turn(r, t), turn(r, btm), turn(l, btm)};
        for (const TextPoint& q : c) b.Add(q.x, q.y, q.x, q.y);
    };

    // The widths QuickDraw adds to every character for the face: a picture pixel for
    // an outline, two for a shadow (the outline and its offset), one less for
    // condense and one more for extend. Bold's pixel is in the glyph's own advance
    // (a real bold face is wider by design; synthetic bold adds its smear).
    double faceExtra = 0;
    if (style.face & kShadow) faceExtra += 2 * px;
    else if (style.face & kOutline) faceExtra += px;
    if (style.face & kCondense) faceExtra -= px;
    if (style.face & kExtend) faceExtra += px;

    const std::u32string codes = s.decoder.Decode(font.script, bytes);
    std::vector<PlacedGlyph> placed;
    std::vector<double> advances;
    placed.reserve(codes.size());
    advances.reserve(codes.size());
    double natural = 0;
    for (char32_t code : codes) {
        // Control characters (a line's ending return, a tab) have no width and no ink.
        if (code < 0x20 || code == 0x7F) continue;
        // Where the Mac's Symbol font has no characters, nothing stands in either
        // (some PostScript Symbol fonts put extra glyphs there).
        if (font.macSymbol && code >= 0x80 && code < 0xA0) continue;
        PlacedGlyph p = s.Measure(font, gs, code, em, px, style.face);
        const double a = p.metrics.advance + faceExtra + chExtra + (code == 0x20 ? spExtra : 0);
        placed.push_back(p);
        advances.push_back(a);
        natural += a;
    }
    // A run that would end past its bound gives up the same width at every
    // character, so its letters keep their shapes and it ends on the bound.
    double squeeze = 0;
    if (maxAdvance >= 0 && natural > maxAdvance && !placed.empty())
        squeeze = (natural - maxAdvance) / static_cast<double>(placed.size());
    double pen = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        placed[i].x = pen;
        pen += advances[i] - squeeze;
    }
    if (squeeze > 0) pen = std::min(pen, maxAdvance);
    out.advance = pen;

    // Exact glyphs sit on whole pixels, as the Mac's bitmap fonts did; smooth ones
    // keep their fractions, and so do turned ones, whose pixels are not the Mac's.
    const bool whole = !style.smooth && !turned;
    auto glyphX = [&](const PlacedGlyph& p) { return whole ? std::round(originX + p.x) : originX + p.x; };
    const double baseline = whole ? std::round(originY) : originY;

    // The characters' box, from the pen's start to its end and from the font's ascent
    // to its descent: what a copy mode paints the background into before the glyphs.
    if (out.advance > 0) {
        const FaceMetrics fm = s.glyphs.Metrics(gs);
        const double l = originX, r = originX + out.advance;
        const double t = baseline - fm.ascent, b = baseline + fm.descent;
        out.background[0] = turn(l, t);
        out.background[1] = turn(r, t);
        out.background[2] = turn(r, b);
        out.background[3] = turn(l, b);
        out.hasBackground = b > t;
    }

    Box box;
    for (const PlacedGlyph& p : placed) {
        const GlyphMetrics& m = p.metrics;
        if (m.glyph == 0 || m.xMin > m.xMax) continue;
        const double gx = glyphX(p);
        addTurned(box, gx + m.xMin - 1, baseline - m.yMax - 1, gx + m.xMax + 1, baseline - m.yMin + 1);
    }
    // A turned run is drawn without its underline (only the upright line is QuickDraw's).
    const bool underline = (style.face & kUnderline) != 0 && !turned;
    const int64_t qdPixel = std::max<int64_t>(1, std::lround(px));
    // QuickDraw's underline: one picture pixel thick, one below the baseline, across
    // the whole run, spaces included.
    const double underlineTop = std::floor(baseline) + static_cast<double>(qdPixel);
    if (underline && out.advance > 0)
        box.Add(std::floor(originX), underlineTop, std::ceil(originX + out.advance), underlineTop + qdPixel);
    const bool shadow = (style.face & kShadow) != 0, outline = shadow || (style.face & kOutline) != 0;
    if (box.Empty()) return out;
    if (outline) {
        box.left -= qdPixel, box.top -= qdPixel;
        box.right += qdPixel * (shadow ? 2 : 1), box.bottom += qdPixel * (shadow ? 2 : 1);
    }

    int64_t left = static_cast<int64_t>(std::floor(box.left)), top = static_cast<int64_t>(std::floor(box.top));
    int64_t right = static_cast<int64_t>(std::ceil(box.right)), bottom = static_cast<int64_t>(std::ceil(box.bottom));
    if (s.canvas) {
        left = std::max<int64_t>(left, 0), top = std::max<int64_t>(top, 0);
        right = std::min<int64_t>(right, s.canvas->first), bottom = std::min<int64_t>(bottom, s.canvas->second);
    }
    if (right <= left || bottom <= top) return out;
    int64_t height = std::min<int64_t>(bottom - top, kMaxTextMaskPixels);
    int64_t width = std::min<int64_t>(right - left, std::max<int64_t>(1, kMaxTextMaskPixels / height));

    CoverageMask mask;
    mask.left = static_cast<int32_t>(left);
    mask.top = static_cast<int32_t>(top);
    mask.width = static_cast<int32_t>(width);
    mask.height = static_cast<int32_t>(height);
    mask.pixels.assign(static_cast<size_t>(width * height), 0);

    for (const PlacedGlyph& p : placed) {
        const GlyphMetrics& m = p.metrics;
        if (m.glyph == 0 || m.xMin > m.xMax) continue;
        const double gx = glyphX(p);
        // Glyphs wholly outside the mask (cut at the canvas or the size limit) are
        // not rendered at all.
        Box g;
        addTurned(g, gx + m.xMin - 1, baseline - m.yMax - 1, gx + m.xMax + 1, baseline - m.yMin + 1);
        if (g.right < static_cast<double>(left) || g.left > static_cast<double>(left + width) ||
            g.bottom < static_cast<double>(top) || g.top > static_cast<double>(top + height))
            continue;
        const TextPoint pen = turn(gx, baseline);
        s.glyphs.Draw(p.style, m.glyph, pen.x, pen.y, mask);
    }

    const std::vector<uint8_t> glyphInk = (outline || underline) ? mask.pixels : std::vector<uint8_t>{};
    if (outline) {
        // Outline: the glyph grown by a pixel all round, with the glyph itself left
        // clear. Shadow: the same, grown by one more pixel to the right and below.
        const int64_t grow = qdPixel, far = shadow ? 2 * qdPixel : qdPixel;
        const std::vector<uint8_t> grown = Dilate(mask, grow, grow, far, far);
        for (size_t i = 0; i < mask.pixels.size(); ++i)
            mask.pixels[i] = static_cast<uint8_t>(std::max(0, grown[i] - glyphInk[i]));
    }
    if (underline && out.advance > 0) {
        // The underline breaks a pixel either side of the ink that crosses it (the
        // descenders), as QuickDraw draws it.
        // Only the ink within a pixel of the underline's rows can break it, so only
        // that band of the box is spread.
        const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(originX)) - left);
        const int64_t x1 = std::min<int64_t>(width, static_cast<int64_t>(std::ceil(originX + out.advance)) - left);
        const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(underlineTop) - top);
        const int64_t y1 = std::min<int64_t>(height, static_cast<int64_t>(underlineTop) + qdPixel - top);
        const int64_t bandTop = std::max<int64_t>(0, y0 - qdPixel);
        const int64_t bandBottom = std::min<int64_t>(height, y1 + qdPixel);
        if (y0 < y1 && bandTop < bandBottom) {
            CoverageMask band{mask.left, static_cast<int32_t>(mask.top + bandTop), mask.width,
                              static_cast<int32_t>(bandBottom - bandTop),
                              std::vector<uint8_t>(glyphInk.begin() + bandTop * width, glyphInk.begin() + bandBottom * width)};
            const std::vector<uint8_t> near = Dilate(band, qdPixel, qdPixel, qdPixel, qdPixel);
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    const size_t i = static_cast<size_t>(y * width + x);
                    const size_t j = static_cast<size_t>((y - bandTop) * width + x);
                    mask.pixels[i] = std::max<uint8_t>(mask.pixels[i], static_cast<uint8_t>(255 - near[j]));
                }
        }
    }

    out.left = mask.left;
    out.top = mask.top;
    out.width = mask.width;
    out.height = mask.height;
    out.coverage = std::move(mask.pixels);
    return out;
}
