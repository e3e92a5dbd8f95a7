// The tests' own reading of the fonts: fontconfig to find a family's file, FreeType
// to read its metrics, independently of the renderer's code.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

// The family fontconfig itself gives for a pattern ("sans-serif", "Nimbus Sans:bold").
inline std::string FcFamilyOf(const std::string& pattern, std::string* file = nullptr) {
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern* m = FcFontMatch(nullptr, p, &r);
    FcPatternDestroy(p);
    std::string family;
    if (m) {
        FcChar8* s = nullptr;
        if (FcPatternGetString(m, FC_FAMILY, 0, &s) == FcResultMatch) family = reinterpret_cast<char*>(s);
        if (file && FcPatternGetString(m, FC_FILE, 0, &s) == FcResultMatch) *file = reinterpret_cast<char*>(s);
        FcPatternDestroy(m);
    }
    return family;
}

// One face of an installed family at an em size in pixels, unhinted.
class FontOracle {
public:
    FontOracle(const std::string& pattern, double em) {
        std::string file;
        family = FcFamilyOf(pattern, &file);
        if (FT_Init_FreeType(&m_lib) != 0 || FT_New_Face(m_lib, file.c_str(), 0, &m_face) != 0)
            throw std::runtime_error("cannot open " + file);
        FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
        m_em = em;
    }
    ~FontOracle() {
        if (m_face) FT_Done_Face(m_face);
        if (m_lib) FT_Done_FreeType(m_lib);
    }
    FontOracle(const FontOracle&) = delete;
    FontOracle& operator=(const FontOracle&) = delete;

    uint32_t Glyph(char32_t code) const { return FT_Get_Char_Index(m_face, code); }
    uint32_t GlyphNamed(const char* name) const { return FT_Get_Name_Index(m_face, name); }
    // Unhinted advance, pixels.
    double Advance(uint32_t glyph) const {
        FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        return m_face->glyph->linearHoriAdvance / 65536.0;
    }
    double AdvanceOf(char32_t code) const { return Advance(Glyph(code)); }
    // The outline's box (y up, pixels from the pen at the baseline).
    FT_BBox Box(char32_t code) const {
        FT_Load_Glyph(m_face, Glyph(code), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_BBox b;
        FT_Outline_Get_CBox(&m_face->glyph->outline, &b);
        return b;
    }

    // The face's ascent and descent (both positive), pixels.
    double Ascent() const { return m_face->ascender * Scale(); }
    double Descent() const { return -m_face->descender * Scale(); }

    std::string family;

private:
    double Scale() const { return m_face->units_per_EM ? m_em / m_face->units_per_EM : 0; }
    double m_em = 0;
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
};

// The ink's extent in a run's mask, canvas pixels.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;  // [left, right) x [top, bottom)
    bool empty = true;
    int64_t total = 0;                             // sum of coverage
};

template <typename Mask>
InkBox InkOf(const Mask& m, int threshold = 1) {
    InkBox b;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const int v = m.coverage[static_cast<size_t>(y) * m.width + x];
            b.total += v;
            if (v < threshold) continue;
            const int cx = m.left + x, cy = m.top + y;
            if (b.empty) {
                b = InkBox{cx, cy, cx + 1, cy + 1, false, b.total};
            } else {
                b.left = std::min(b.left, cx), b.top = std::min(b.top, cy);
                b.right = std::max(b.right, cx + 1), b.bottom = std::max(b.bottom, cy + 1);
            }
        }
    return b;
}

// Coverage at a canvas pixel (0 outside the mask).
template <typename Mask>
int CoverageAt(const Mask& m, int x, int y) {
    const int mx = x - m.left, my = y - m.top;
    if (mx < 0 || my < 0 || mx >= m.width || my >= m.height) return 0;
    return m.coverage[static_cast<size_t>(my) * m.width + mx];
}
