// Draws one run of picture text (a LongText/DHText/DVText/DHDVText string) into a
// coverage mask on the canvas grid, with the fonts this machine has standing in for
// the Mac's. Nothing here knows the picture format beyond the text state it records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TextRunStyle {
    std::string fontName;      // the picture's name for the font (FontName opcode table), or empty
    int32_t fontId = 0;        // TxFont, used when fontName is empty (classic ids: 0 system, 1 application, 2 New York, 3 Geneva, 4 Monaco, 20 Times, 21 Helvetica, 22 Courier, 23 Symbol, ...)
    double size = 12;          // em size in canvas pixels (TxSize times the drawing scale; TxSize 0 means 12)
    uint8_t face = 0;          // TxFace bits: 1 bold, 2 italic, 4 underline, 8 outline, 16 shadow, 32 condense, 64 extend
    double extraPerChar = 0;   // ChExtra, canvas pixels
    double extraPerSpace = 0;  // SpExtra, canvas pixels
    bool smooth = true;        // grey levels
    double pixelScale = 1;     // canvas pixels per picture pixel (the drawing scale): the face
                               // styles' bold smear, outline, shadow, condense, extend and
                               // underline are whole picture pixels
    double horizontalScale = 1;  // the glyphs' and advances' width over the em's (TxRatio's
                                 // horizontal over vertical ratio), clamped to 1/16..16
    double angle = 0;          // degrees clockwise on the canvas: the run turned about
    double centerX = 0, centerY = 0;  // this point, canvas pixels (0: not turned)
};

struct TextPoint {
    double x = 0, y = 0;
};

struct TextRunMask {           // coverage of one run on the canvas grid
    int32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;  // width * height, top-down, 0..255
    double advance = 0;        // where the pen ends, from originX, after fitting
    bool fontFound = true;     // false when the fallback family drew it
    std::string family;        // the family used
    // The characters' box (pen start to end, the font's ascent to its descent),
    // turned with the run, on the canvas: what a copy mode fills with the background.
    bool hasBackground = false;
    TextPoint background[4];
};

class TextRenderer {           // owns FreeType/fontconfig state; no globals; not thread-safe, one per decode
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // bytes as stored in the picture (Mac OS Roman, or the font's script encoding);
    // origin: the baseline start in canvas pixels; maxAdvance: the run must end by
    // originX + maxAdvance (its spacing condensed to fit), < 0 for no bound.
    TextRunMask Render(const TextRunStyle& style, std::string_view bytes, double originX, double originY, double maxAdvance);

    // Masks are cut to [0, width) x [0, height) from then on (the canvas), so a huge
    // size or a run far off the canvas costs only what lands on it. Without it only
    // the renderer's own limits bound a mask.
    void SetCanvasBounds(int32_t width, int32_t height);

private:
    struct State;
    std::unique_ptr<State> state_;
};
