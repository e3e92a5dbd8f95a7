// What a picture draws besides reading its bitmaps, as plain values: every drawing
// command in drawing order with the state it is drawn with already resolved (pen,
// patterns, colours, mode, clip), so that a rasteriser, or any other backend, draws
// the list without knowing the picture's opcodes. Coordinates are the picture's own
// (frame units), after any Origin opcode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pict/bitmap_record.h"

struct DrawPoint {
    int32_t h = 0;
    int32_t v = 0;
};

// QuickDraw's 16-bit colour components.
struct DrawColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    bool operator==(const DrawColor&) const = default;
};

constexpr DrawColor kDrawBlack{0, 0, 0};
constexpr DrawColor kDrawWhite{0xFFFF, 0xFFFF, 0xFFFF};

// An 8 x 8 pattern: its 1-bit rows (1-bits drawn in the foreground colour, 0-bits in
// the background colour), and for a colour pixel pattern its own colours, which
// replace the 1-bit rows (width x height, rows top-down).
struct DrawPattern {
    uint8_t rows[8] = {};
    bool colour = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<DrawColor> pixels;
};

// The transfer modes as QuickDraw numbers them.
enum DrawMode : int32_t {
    kModeSrcCopy = 0,
    kModeSrcOr = 1,
    kModeSrcXor = 2,
    kModeSrcBic = 3,
    kModeNotSrcCopy = 4,
    kModeNotSrcOr = 5,
    kModeNotSrcXor = 6,
    kModeNotSrcBic = 7,
    kModePatCopy = 8,
    kModePatXor = 10,
    kModeBlend = 32,
    kModeAddPin = 33,
    kModeAddOver = 34,
    kModeSubPin = 35,
    kModeTransparent = 36,
    kModeAddMax = 37,
    kModeSubOver = 38,
    kModeAdMin = 39,
    kModeGrayishTextOr = 49,
    kModeHilite = 50,
    kModeDitherCopy = 64,
};

enum class DrawVerb : uint8_t { kFrame, kPaint, kErase, kInvert, kFill };

enum class DrawShape : uint8_t { kLine, kRect, kRoundRect, kOval, kArc, kPolygon, kRegion, kText, kImage };

// The state a command is drawn with.
struct DrawStyle {
    DrawVerb verb = DrawVerb::kPaint;
    int32_t mode = kModePatCopy;  // the mode of this verb: pnMode for frame and paint, patCopy for erase and fill
    int32_t pattern = 0;          // index into DrawingList::patterns: the pattern this verb uses
    DrawColor fg = kDrawBlack;
    DrawColor bk = kDrawWhite;
    DrawColor op = kDrawBlack;  // OpColor: the weight of blend, the pin of addPin and subPin
    DrawColor hilite{0, 0, 0xFFFF};
    int32_t penWidth = 1;
    int32_t penHeight = 1;
    int32_t clip = -1;  // index into DrawingList::regions; -1: nothing clipped
};

// One run of text: the bytes as stored and where the Mac put them.
struct DrawTextRun {
    std::string bytes;     // Mac OS Roman, or the font's script encoding
    std::string fontName;  // the picture's own name for fontId (FontName table), or empty
    int32_t fontId = 0;
    int32_t size = 0;      // TxSize; 0 is the font's default size, 12
    uint8_t face = 0;
    DrawPoint location;    // the baseline start
    double fractionH = 0;  // PnLocHFrac: how far right of location.h it starts, in units
    double ratioH = 1;     // TxRatio: the scaling of the text
    double ratioV = 1;
    double extraPerChar = 0;   // ChExtra, frame units
    double extraPerSpace = 0;  // SpExtra, frame units
    // Where the run must end, from location.h: the start of the next run on the same
    // line, so that the widths of substituted fonts cannot make runs overlap. < 0: no bound.
    double maxAdvance = -1;
    // Rotated text (the TextBegin and TextCenter comments): degrees clockwise about
    // the centre, frame units. 0: upright.
    double angle = 0;
    double centerH = 0, centerV = 0;
};

struct DrawCommand {
    DrawShape shape = DrawShape::kRect;
    DrawStyle style;
    BitmapRectangle rect;  // rectangles, round rectangles, ovals, arcs
    DrawPoint from;        // lines
    DrawPoint to;
    int32_t ovalWidth = 0;  // round rectangles: the corner oval
    int32_t ovalHeight = 0;
    int32_t startAngle = 0;  // arcs: degrees clockwise from 12 o'clock
    int32_t arcAngle = 0;
    int32_t index = -1;  // polygon, region or text run; image: the scan's record
    // Drawn for readers without QuickTime after a QuickTime record (index of that
    // record), drawn only when the record itself is not; -1 otherwise.
    int32_t fallbackFor = -1;
};

struct DrawPolygon {
    BitmapRectangle bounds;
    std::vector<DrawPoint> points;
};

// A QuickDraw region: its bounding box and, for a region that is not a rectangle, its
// scan lines as stored (y, then x pairs of inversion points ending kRegionLineEnd, the
// whole ending kRegionLineEnd), already moved by the picture's origin. The file's end
// mark 0x7FFF is replaced, as a moved coordinate may take its value.
constexpr int32_t kRegionLineEnd = INT32_MAX;
struct DrawRegion {
    BitmapRectangle bounds;
    std::vector<int32_t> lines;
};

struct DrawingList {
    std::vector<DrawCommand> commands;
    std::vector<DrawPattern> patterns;
    std::vector<DrawPolygon> polygons;
    std::vector<DrawRegion> regions;
    std::vector<DrawTextRun> texts;
    // What the picture holds that is read but not drawn, each named once.
    std::vector<std::string> leftOut;
};

// Whether a command puts anything on the picture: images and every shape or text.
inline bool DrawsSomething(const DrawingList& list) { return !list.commands.empty(); }

// Whether anything is drawn besides images, or an image is drawn other than as a
// plain copy in black and white without a clip: then the rasteriser draws the
// picture; otherwise the images alone are the picture. Commands drawn only for
// readers without QuickTime count when `withFallbacks`.
bool DrawsBesidesImages(const DrawingList& list, bool withFallbacks);
