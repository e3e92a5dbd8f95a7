#include "draw/text/glyph_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace {

struct OpenFont {
    FT_Face face = nullptr;
    FT_F26Dot6 size = 0;           // the character size last set, 26.6
    int builtin = -1;              // the built-in charmap's index, -1 none, -2 not yet probed
};

FT_F26Dot6 To26Dot6(double v) { return static_cast<FT_F26Dot6>(std::lround(v * 64.0)); }

}  // namespace

struct GlyphRasterizer::Impl {
    FT_Library library = nullptr;
    bool tried = false;
    std::vector<OpenFont> faces;
    std::map<std::pair<std::string, int>, int> byFile;

    ~Impl() {
        CloseAll();
        if (library) FT_Done_FreeType(library);
    }
    void CloseAll() {
        for (OpenFont& f : faces)
            if (f.face) FT_Done_Face(f.face);
        faces.clear();
        byFile.clear();
    }
    OpenFont* Get(int face) {
        if (face < 0 || static_cast<size_t>(face) >= faces.size()) return nullptr;
        return &faces[static_cast<size_t>(face)];
    }

    int Builtin(OpenFont& f) {
        if (f.builtin != -2) return f.builtin;
        f.builtin = -1;
        const FT_CharMap unicode = f.face->charmap;
        for (int i = 0; i < f.face->num_charmaps; ++i) {
            const FT_Encoding e = f.face->charmaps[i]->encoding;
            if (e != FT_ENCODING_ADOBE_CUSTOM && e != FT_ENCODING_ADOBE_STANDARD) continue;
            // Some files carry the charmap without filling it; only one that reaches
            // the letters' codes is the font's encoding.
            if (FT_Set_Charmap(f.face, f.face->charmaps[i]) != 0) continue;
            if (FT_Get_Char_Index(f.face, 0x41) != 0 && FT_Get_Char_Index(f.face, 0x61) != 0) {
                f.builtin = i;
                break;
            }
        }
        FT_Set_Charmap(f.face, unicode);
        return f.builtin;
    }

    // Loads the glyph into the face's slot at the style's size, with the synthetic
    // styles applied to its outline. False when there is nothing to draw.
    bool Load(const GlyphStyle& style, OpenFont& f, uint32_t glyph, bool turn = false) {
        const FT_F26Dot6 size = To26Dot6(style.em);
        if (f.size != size) {
            if (FT_Set_Char_Size(f.face, 0, size, 72, 72) != 0) return false;
            f.size = size;
        }
        const FT_Int32 flags = FT_LOAD_NO_BITMAP | (style.smooth ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_MONO);
        if (FT_Load_Glyph(f.face, glyph, flags) != 0) return false;
        FT_GlyphSlot slot = f.face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline* outline = &slot->outline;
            if (style.embolden > 0) {
                const FT_Pos s = To26Dot6(style.embolden);
                FT_Outline_EmboldenXY(outline, s, 0);
                // QuickDraw smears bold to the right of the glyph, not about its middle.
                FT_Outline_Translate(outline, s / 2, 0);
            }
            if (style.shear != 0) {
                FT_Matrix m{0x10000, static_cast<FT_Fixed>(std::lround(style.shear * 65536.0)), 0, 0x10000};
                FT_Outline_Transform(outline, &m);
            }
            // Stretched, then turned: the synthetic styles above belong to the upright
            // glyph, so they turn with it. The outline is y-up, the canvas y-down, so a
            // clockwise turn on the canvas is a counter-clockwise one here.
            const double angle = turn ? style.angle : 0;
            if (style.scaleX != 1 || angle != 0) {
                const double c = std::cos(angle), s = std::sin(angle);
                auto fixed = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); };
                FT_Matrix m{fixed(c * style.scaleX), fixed(s), fixed(-s * style.scaleX), fixed(c)};
                FT_Outline_Transform(outline, &m);
            }
        }
        return true;
    }

    double Advance(const GlyphStyle& style, FT_GlyphSlot slot) const {
        const double a = style.smooth ? slot->linearHoriAdvance / 65536.0 : slot->advance.x / 64.0;
        return (a + std::max(0.0, style.embolden)) * style.scaleX;
    }
};

GlyphRasterizer::GlyphRasterizer() : m_impl(std::make_unique<Impl>()) {}
GlyphRasterizer::~GlyphRasterizer() = default;

int GlyphRasterizer::OpenFace(const std::string& file, int index) {
    Impl& d = *m_impl;
    auto key = std::make_pair(file, index);
    if (auto it = d.byFile.find(key); it != d.byFile.end()) return it->second;
    if (!d.tried) {
        d.tried = true;
        if (FT_Init_FreeType(&d.library) != 0) d.library = nullptr;
    }
    if (!d.library) return -1;
    FT_Face face = nullptr;
    if (FT_New_Face(d.library, file.c_str(), index, &face) != 0) return -1;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return -1;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    d.faces.push_back(OpenFont{face, 0, -2});
    const int handle = static_cast<int>(d.faces.size() - 1);
    d.byFile.emplace(std::move(key), handle);
    return handle;
}

int GlyphRasterizer::OpenFaceCount() const { return static_cast<int>(m_impl->faces.size()); }

void GlyphRasterizer::CloseAll() { m_impl->CloseAll(); }

bool GlyphRasterizer::HasBuiltinEncoding(int face) {
    OpenFont* f = m_impl->Get(face);
    return f && m_impl->Builtin(*f) >= 0;
}

GlyphMetrics GlyphRasterizer::Measure(const GlyphStyle& style, char32_t code) {
    GlyphMetrics m;
    OpenFont* f = m_impl->Get(style.face);
    if (!f) return m;
    if (style.builtinEncoding) {
        const int cm = m_impl->Builtin(*f);
        if (cm >= 0) {
            FT_Set_Charmap(f->face, f->face->charmaps[cm]);
            m.glyph = FT_Get_Char_Index(f->face, code);
            FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
        }
        // The Mac's symbol fonts add the Apple logo at 0xF0, a code the PostScript
        // encoding leaves empty; fonts that have the glyph keep it under its name.
        if (m.glyph == 0 && code == 0xF0 && FT_HAS_GLYPH_NAMES(f->face))
            m.glyph = FT_Get_Name_Index(f->face, "apple");
    } else {
        m.glyph = FT_Get_Char_Index(f->face, code);
    }
    // A code the font lacks still takes the width of the font's missing glyph, but
    // draws nothing rather than the font's placeholder box.
    if (!m_impl->Load(style, *f, m.glyph)) {
        m.glyph = 0;
        return m;
    }
    FT_GlyphSlot slot = f->face->glyph;
    m.advance = m_impl->Advance(style, slot);
    if (m.glyph == 0) return m;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (slot->outline.n_points == 0) return m;
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        m.xMin = box.xMin / 64.0;
        m.xMax = box.xMax / 64.0;
        m.yMin = box.yMin / 64.0;
        m.yMax = box.yMax / 64.0;
    } else {
        const FT_Glyph_Metrics& gm = slot->metrics;
        if (gm.width == 0 || gm.height == 0) return m;
        m.xMin = gm.horiBearingX / 64.0;
        m.xMax = (gm.horiBearingX + gm.width) / 64.0;
        m.yMax = gm.horiBearingY / 64.0;
        m.yMin = (gm.horiBearingY - gm.height) / 64.0;
    }
    return m;
}

FaceMetrics GlyphRasterizer::Metrics(const GlyphStyle& style) {
    FaceMetrics m;
    OpenFont* f = m_impl->Get(style.face);
    if (!f || f->face->units_per_EM == 0) return m;
    const double scale = style.em / f->face->units_per_EM;
    m.ascent = f->face->ascender * scale;
    m.descent = -f->face->descender * scale;
    m.underlinePosition = -f->face->underline_position * scale;
    m.underlineThickness = f->face->underline_thickness * scale;
    return m;
}

void GlyphRasterizer::Draw(const GlyphStyle& style, uint32_t glyph, double penX, double baselineY, CoverageMask& mask) {
    OpenFont* f = m_impl->Get(style.face);
    if (!f || glyph == 0 || !m_impl->Load(style, *f, glyph, true)) return;
    FT_GlyphSlot slot = f->face->glyph;
    const double ix = std::floor(penX), iy = std::floor(baselineY);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Translate(&slot->outline, To26Dot6(penX - ix), -To26Dot6(baselineY - iy));
    if (FT_Render_Glyph(slot, style.smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pitch <= 0 || !bm.buffer) return;
    const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && bm.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    // Where the bitmap's top-left pixel lands, relative to the mask.
    const int64_t x0 = static_cast<int64_t>(ix) + slot->bitmap_left - mask.left;
    const int64_t y0 = static_cast<int64_t>(iy) - slot->bitmap_top - mask.top;
    const int64_t rows = bm.rows, cols = bm.width;
    const int64_t rFirst = std::max<int64_t>(0, -y0), rEnd = std::min<int64_t>(rows, mask.height - y0);
    const int64_t cFirst = std::max<int64_t>(0, -x0), cEnd = std::min<int64_t>(cols, mask.width - x0);
    for (int64_t r = rFirst; r < rEnd; ++r) {
        const uint8_t* src = bm.buffer + r * bm.pitch;
        // Indexed from the row's start: a bitmap reaching left of the mask would
        // otherwise need a pointer before the buffer, which is undefined even unused.
        uint8_t* row = mask.pixels.data() + (y0 + r) * mask.width;
        for (int64_t c = cFirst; c < cEnd; ++c) {
            const int v = mono ? ((src[c >> 3] >> (7 - (c & 7))) & 1) * 255 : src[c];
            uint8_t& dst = row[x0 + c];
            dst = static_cast<uint8_t>(std::min(255, dst + v));
        }
    }
}
