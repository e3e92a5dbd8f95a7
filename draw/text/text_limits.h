// Limits on what one text run may make the renderer spend, kept in one place. A
// picture's text state comes from the file, so every size below is clamped before
// anything is allocated or drawn.
#pragma once

#include <cstdint>

// Em sizes are clamped to this range (canvas pixels). 2048 pixels is a 16000-pixel
// canvas holding eight lines; larger is only ever a damaged or hostile size field.
constexpr double kMinTextEm = 1.0;
constexpr double kMaxTextEm = 2048.0;

// The bytes of one run that are laid out. The picture's own text records hold at
// most 255; the bound keeps a caller that joins runs from costing without limit.
constexpr int32_t kMaxTextRunBytes = 1024;

// The largest coverage mask one run allocates (one byte a pixel). A run whose box is
// larger keeps its full height and is cut at the right, where a canvas of this many
// pixels would have ended anyway.
constexpr int64_t kMaxTextMaskPixels = 32 * int64_t{1024 * 1024};

// Canvas pixels per QuickDraw pixel: the face styles (bold smear, outline, shadow,
// condense, extend, underline) are whole QuickDraw pixels, scaled by the drawing.
constexpr double kMaxTextPixelScale = 16.0;

// ChExtra and SpExtra beyond this many canvas pixels a character only push ink off
// any canvas; clamping them keeps the layout arithmetic finite.
constexpr double kMaxTextExtra = 32768.0;

// Faces kept open by one renderer (each holds its file mapped and FreeType's state).
constexpr int32_t kMaxOpenFaces = 64;

// Font requests (name, number, bold and italic) whose answer one renderer remembers;
// a picture naming more fonts than this asks fontconfig again.
constexpr int32_t kMaxResolvedFonts = 1024;

// How far TxRatio may stretch or narrow the glyphs. A stretched em is still held to
// kMaxTextEm in width, so a glyph's bitmap never grows past what the largest em costs.
constexpr double kMaxTextStretch = 16.0;
