// The one place that knows FreeType: opens font files, measures glyphs and draws
// them into a run's coverage mask.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A grey coverage mask on the canvas grid (one byte a pixel, top-down).
struct CoverageMask {
    int32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

struct GlyphStyle {
    int face = -1;             // from OpenFace
    double em = 12;            // canvas pixels
    bool builtinEncoding = false;  // codes are the font's own encoding, not Unicode
    double embolden = 0;       // synthetic bold: canvas pixels of smear to the right
    double shear = 0;          // synthetic oblique: x shift per unit of height
    bool smooth = true;        // grey levels; otherwise 1-bit with the font's hinting
    double scaleX = 1;         // glyph width and advance over the em's
    double angle = 0;          // radians clockwise on the canvas; Draw only: measures stay upright
};

struct GlyphMetrics {
    uint32_t glyph = 0;        // 0: the font has no glyph for the code
    double advance = 0;        // canvas pixels, synthetic bold included
    // The ink's box around the pen at the baseline (x right, y up), canvas pixels;
    // empty (xMin > xMax) for a glyph without ink.
    double xMin = 1, yMin = 1, xMax = 0, yMax = 0;
};

struct FaceMetrics {
    double ascent = 0, descent = 0;  // canvas pixels, both positive
    double underlinePosition = 0;    // below the baseline, positive
    double underlineThickness = 0;
};

class GlyphRasterizer {
public:
    GlyphRasterizer();
    ~GlyphRasterizer();
    GlyphRasterizer(const GlyphRasterizer&) = delete;
    GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

    // A handle for the face, or -1 when the file cannot be read. Faces stay open until
    // CloseAll.
    int OpenFace(const std::string& file, int index);
    int OpenFaceCount() const;
    void CloseAll();
    // The face has a built-in encoding of its own (a symbol font's).
    bool HasBuiltinEncoding(int face);

    GlyphMetrics Measure(const GlyphStyle& style, char32_t code);
    FaceMetrics Metrics(const GlyphStyle& style);
    // Adds the glyph's coverage, pen at (penX, baselineY) in canvas pixels, to the
    // mask; what falls outside the mask is dropped.
    void Draw(const GlyphStyle& style, uint32_t glyph, double penX, double baselineY, CoverageMask& mask);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
