/*
 * Turns a picture's opcodes into a flat display list. Opcode either updates the current state
 * (pen, patterns, colours, clip, text settings, origin) or draws; Shape, Text, Line and Image then
 * copy that state through StyleFor into a command and hand it to Add, the one place that appends
 * commands. Patterns, regions, polygons and text runs are stored once in the list and commands
 * refer to them by index, so those vectors may only grow while recording. Opcodes must arrive in
 * picture order, because "same" shapes, relative moves and text rotation depend on what came
 * before. Finish bounds the text runs and gives the list away.
 */
#include "pict/drawing_walk.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/limits.h"
#include "pict/chunk_counts.h"
#include "pict/mac_palettes.h"
#include "pict/packbits_runs.h"
#include "pict/quickdraw_region.h"

namespace {

// Comment kinds that change what is drawn.
constexpr uint16_t kCommentTextBegin = 150;
constexpr uint16_t kCommentTextEnd = 151;
constexpr uint16_t kCommentTextCenter = 154;
constexpr uint16_t kCommentPostScriptEnd = 191;
constexpr uint16_t kCommentTextIsPostScript = 194;

// The largest pixel pattern whose own colours are kept; a larger one is drawn with
// its 1-bit pattern, as readers without colour patterns draw it.
constexpr int32_t kMaxPixPatSide = 64;

// Always four digits, padded with zeros: 0x00D1 gives "00D1". The buffer holds them and the
// terminating zero.
std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", v);
    return text;
}

// Multiplying by 0x101 repeats the byte in both halves, so the full range is reached: 0x80 becomes
// 0x8080 and 0xFF becomes 0xFFFF.
DrawColor FromRgb8(const uint8_t rgb[3]) {
    return DrawColor{static_cast<uint16_t>(rgb[0] * 0x101), static_cast<uint16_t>(rgb[1] * 0x101),
                     static_cast<uint16_t>(rgb[2] * 0x101)};
}

// The eight colours of the classic FgColor and BkColor opcodes, as a colour port
// shows them: the entries of the 16-colour system table.
bool ClassicColor(int32_t value, DrawColor& out) {
    // An unknown value returns before the lookup, so the -1 never indexes the palette.
    int32_t entry = -1;
    switch (value) {
    case 33: out = kDrawBlack; return true;
    case 30: out = kDrawWhite; return true;
    case 69: entry = 1; break;   // yellow
    case 137: entry = 4; break;  // magenta
    case 205: entry = 3; break;  // red
    case 273: entry = 7; break;  // cyan
    case 341: entry = 8; break;  // green
    case 409: entry = 6; break;  // blue
    default: return false;
    }
    uint8_t palette[256][3] = {};
    StandardMacPalette(4, palette);
    out = FromRgb8(palette[entry]);
    return true;
}

// Each component is read in its own statement, which fixes the order red, green, blue.
DrawColor ReadColor(ByteReader& r) {
    DrawColor c;
    c.red = r.U16();
    c.green = r.U16();
    c.blue = r.U16();
    return c;
}

DrawPattern ReadPattern(ByteReader& r) {
    DrawPattern p;
    for (uint8_t& row : p.rows) row = r.U8();
    return p;
}

// The 1-bit rows count even for colour patterns, so two patterns with the same pixels but
// different rows stay separate entries.
bool SamePattern(const DrawPattern& a, const DrawPattern& b) {
    return std::equal(a.rows, a.rows + 8, b.rows) && a.colour == b.colour && a.width == b.width &&
           a.height == b.height && a.pixels == b.pixels;
}

}  // namespace

// The initial pattern indices in the class (pen and fill 0, background 1) and the inversion in
// StyleFor rely on these two entries being pushed first and in this order.
CDrawingRecorder::CDrawingRecorder() {
    DrawPattern black;
    std::fill(black.rows, black.rows + 8, uint8_t{0xFF});
    m_list.patterns.push_back(black);        // 0: the pen's and fill's first pattern
    m_list.patterns.push_back(DrawPattern{});  // 1: white, the background's
}

// Repeated names are dropped, and once the table is full further names are dropped too, so a
// picture cannot make it grow without end.
void CDrawingRecorder::LeftOut(const std::string& what) {
    if (std::find(m_list.leftOut.begin(), m_list.leftOut.end(), what) == m_list.leftOut.end() &&
        m_list.leftOut.size() < kMaxLeftOutNames)
        m_list.leftOut.push_back(what);
}

int32_t CDrawingRecorder::AddPattern(const DrawPattern& pattern) {
    // Pictures set the same few patterns again and again.
    const size_t n = m_list.patterns.size();
    // Only the last eight entries are compared, which keeps the cost per opcode constant: with 10
    // patterns stored, entries 2 to 9 are tried. An older duplicate is simply stored again.
    for (size_t i = n > 8 ? n - 8 : 0; i < n; ++i)
        if (SamePattern(m_list.patterns[i], pattern)) return static_cast<int32_t>(i);
    m_list.patterns.push_back(pattern);
    return static_cast<int32_t>(n);
}

namespace {

// Positions that opcodes move by deltas (the origin, the pen, the text) stay within
// this, so that no run of opcodes can overflow them; every real picture lies far inside.
constexpr int32_t kMaxPosition = 1 << 24;

// Takes 64 bits so that the sum is formed without overflow and only then clamped and narrowed.
int32_t Bounded(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxPosition, kMaxPosition)); }

// The deltas are 64-bit, so the additions are done in 64 bits before Bounded narrows them.
DrawPoint Moved(DrawPoint p, int64_t dh, int64_t dv) { return DrawPoint{Bounded(p.h + dh), Bounded(p.v + dv)}; }

}  // namespace

// Points are stored vertical first, so the two reads must not be swapped. With an origin of h 10,
// a stored h of 25 becomes 15.
DrawPoint CDrawingRecorder::ReadPoint(ByteReader& data) const {
    const int32_t v = data.S16();
    const int32_t h = data.S16();
    return DrawPoint{h - m_origin.h, v - m_origin.v};
}

BitmapRectangle CDrawingRecorder::FromOrigin(BitmapRectangle r) const {
    r.top -= m_origin.v;
    r.left -= m_origin.h;
    r.bottom -= m_origin.v;
    r.right -= m_origin.h;
    return r;
}

// Copies the state by value, so later opcodes do not alter commands already recorded. Text and
// Image replace the mode afterwards, since theirs is not the pen's.
DrawStyle CDrawingRecorder::StyleFor(DrawVerb verb) const {
    DrawStyle s;
    s.verb = verb;
    s.fg = m_fg;
    s.bk = m_bk;
    s.op = m_op;
    s.hilite = m_hilite;
    s.penWidth = m_pen.width;
    s.penHeight = m_pen.height;
    s.clip = m_clip;
    switch (verb) {
    case DrawVerb::kFrame:
    case DrawVerb::kPaint:
        s.mode = m_pen.mode;
        s.pattern = m_penPattern;
        break;
    case DrawVerb::kErase:
        s.mode = kModePatCopy;
        s.pattern = m_bkPattern;
        break;
    case DrawVerb::kFill:
        s.mode = kModePatCopy;
        s.pattern = m_fillPattern;
        break;
    case DrawVerb::kInvert:
        s.mode = kModePatXor;
        // Pattern 0 is solid black, all 1-bits, so the exclusive-or reaches every pixel of the
        // shape.
        s.pattern = 0;
        break;
    }
    return s;
}

namespace {

// The modes QuickDraw defines: the 16 source and pattern modes, the arithmetic modes,
// grayishTextOr and hilite, each with or without the dither flag.
bool KnownMode(int32_t mode) {
    // Clears the dither bit first, so 64 is tested as 0 (srcCopy) and 100 as 36 (transparent).
    mode &= ~kModeDitherCopy;
    return (mode >= 0 && mode < 16) || (mode >= kModeBlend && mode <= kModeAdMin) || mode == kModeGrayishTextOr ||
           mode == kModeHilite;
}

}  // namespace

// Every command passes through here. The highlight replacement comes first, so that the mode check
// sees the final mode, and the limit is tested before anything is appended.
void CDrawingRecorder::Add(DrawCommand command) {
    // The hilite bit turns the next inversion into highlighting.
    if (m_hiliteNext && (command.style.verb == DrawVerb::kInvert || (command.style.mode & ~kModeDitherCopy) == kModeSrcXor ||
                         (command.style.mode & ~kModeDitherCopy) == kModePatXor)) {
        // The flag is used up by the first inverting command that arrives; commands in other modes
        // in between leave it set.
        command.style.mode = kModeHilite;
        m_hiliteNext = false;
    }
    // The command keeps its unknown number; only the list of what is left out mentions it.
    if (!KnownMode(command.style.mode)) LeftOut("transfer mode " + std::to_string(command.style.mode) + " (drawn as a copy)");
    if (m_list.commands.size() >= kMaxDrawingCommands) {
        if (!m_full) LeftOut("drawing past " + std::to_string(kMaxDrawingCommands) + " commands");
        // Remembers that the limit has been named, so the message is not built again for each
        // further command.
        m_full = true;
        return;
    }
    command.fallbackFor = m_fallbackFor;
    m_list.commands.push_back(command);
}

void CDrawingRecorder::Line(DrawPoint from, DrawPoint to) {
    // The pen moves before the size test below, so a line that draws nothing still sets the start
    // of the next relative line.
    m_penLoc = to;
    DrawCommand c;
    c.shape = DrawShape::kLine;
    c.style = StyleFor(DrawVerb::kFrame);
    c.from = from;
    c.to = to;
    // A pen of no width or height draws nothing; such lines only move the pen.
    if (c.style.penWidth > 0 && c.style.penHeight > 0) Add(c);
}

// The reader is passed by value, so the caller's position does not move. False means that the
// header could not be read, and out should then not be used.
bool CDrawingRecorder::ReadRegion(ByteReader data, DrawRegion& out) const {
    RegionHeader header;
    if (!ReadRegionHeader(data, header)) return false;
    out.bounds = FromOrigin(header.box);
    // A region of header size alone is its bounding box; lines stays empty, which is how later
    // code recognises a rectangle.
    if (header.size == kRegionHeaderBytes) return true;
    // What the data does not hold ends the region where it stops.
    ByteReader lines = RegionLines(data, header);
    // Each stored value takes two bytes and becomes one entry in lines.
    out.lines.reserve(lines.Remaining() / 2);
    int32_t y = 0;
    bool ended = false;
    std::vector<int16_t> points;
    while (NextRegionLine(lines, y, points, ended)) {
        // Only the stored copy is moved; y itself is handed back to NextRegionLine unshifted. With
        // an origin of h 10, v 5, a line at y 20 with points 30 and 50 is stored as 15, 20, 40,
        // kRegionLineEnd.
        out.lines.push_back(y - m_origin.v);
        for (const int16_t x : points) out.lines.push_back(x - m_origin.h);
        out.lines.push_back(kRegionLineEnd);
    }
    out.lines.push_back(kRegionLineEnd);
    return true;
}

// A colour pixel pattern (type 1: its own pixel map and colour table; type 2: one
// RGB colour). Whatever cannot be read leaves the 1-bit pattern alone.
bool CDrawingRecorder::ReadPixPat(ByteReader data, DrawPattern& out) const {
    // False is returned only when the type and the 1-bit rows are cut short. Every later failure
    // returns true with colour still false, so the caller gets the 1-bit pattern.
    const uint16_t type = data.U16();
    out = ReadPattern(data);
    if (data.Overrun()) return false;
    if (type == 2) {
        const DrawColor c = ReadColor(data);
        if (data.Overrun()) return true;
        out.colour = true;
        out.width = out.height = 1;
        out.pixels.assign(1, c);
        return true;
    }
    if (type != 1) return true;
    // The top two bits of the word are not part of the row length.
    const int32_t rowBytes = data.U16() & 0x3FFF;
    const BitmapRectangle bounds = ReadRect(data);
    data.Skip(2 + 2 + 4 + 8 + 2);  // version, packType, packSize, resolutions, pixelType
    const int32_t depth = data.U16();
    data.Skip(2 + 2 + 4 + 4 + 4);  // cmpCount, cmpSize, planeBytes, pmTable, pmReserved
    data.Skip(4 + 2);              // table seed and flags
    // This is the index of the last entry, not a count: 255 means 256 colours and -1 means none.
    const int32_t tableSize = data.S16();
    const int32_t width = bounds.Width(), height = bounds.Height();
    // These limits keep the later indexing in range: the table holds 256 entries, and the last
    // comparison ensures that a row holds all its pixels. A width of 10 at depth 4 needs 40 bits,
    // so at least 5 bytes.
    if (data.Overrun() || tableSize < -1 || tableSize > 255 || width <= 0 || height <= 0 ||
        width > kMaxPixPatSide || height > kMaxPixPatSide || (depth != 1 && depth != 2 && depth != 4 && depth != 8) ||
        int64_t{rowBytes} * 8 < int64_t{width} * depth)
        return true;
    // Pixels whose index lies past the stored entries come out black.
    DrawColor table[256] = {};
    // Entry i gives colour i, as the colour tables of pixel maps are read.
    for (int32_t i = 0; i <= tableSize; ++i) {
        data.Skip(2);  // the entry's value
        table[i] = ReadColor(data);
    }
    if (data.Overrun()) return true;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    std::vector<DrawColor> pixels;
    pixels.reserve(static_cast<size_t>(width * height));
    for (int32_t y = 0; y < height; ++y) {
        // Rows shorter than 8 bytes are stored unpacked; longer ones are packed, each preceded by
        // its byte count.
        if (rowBytes < 8) {
            for (uint8_t& b : row) b = data.U8();
        } else {
            const uint32_t count = ReadChunkCount(data, QuickDrawCountBytes(rowBytes));
            ByteReader chunk = data.Take(count);
            // Clears the previous row, so that runs ending early leave zeros instead of old
            // pixels.
            std::fill(row.begin(), row.end(), uint8_t{0});
            UnpackRuns8Into(chunk, row.data(), rowBytes);
        }
        if (data.Overrun()) return true;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t bit = x * depth;
            // Pixels are packed from the high bits down. At depth 2, x = 5 gives bit 10: byte 1,
            // shifted right by 8 - 2 - 2 = 4 and masked with 3.
            const int32_t index = (row[static_cast<size_t>(bit / 8)] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
            pixels.push_back(table[index]);
        }
    }
    // The colour fields are set only once every row has been read, so a cut-off pattern never
    // shows half its pixels.
    out.colour = true;
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return true;
}

void CDrawingRecorder::Shape(uint16_t opcode, ByteReader& data) {
    // The opcode is split into bits: the low three are the verb, in DrawVerb's order, bit 3 means
    // "same shape as before", and the high four choose the family. 0x59 is thus family 0x50
    // (oval), same, verb 1 (paint).
    const int32_t verbCode = opcode & 7;
    if (verbCode > 4) {
        Reserved(opcode);
        return;
    }
    const DrawVerb verb = static_cast<DrawVerb>(verbCode);
    const bool same = (opcode & 8) != 0;
    const int32_t family = opcode & 0xF0;
    DrawCommand c;
    c.style = StyleFor(verb);
    switch (family) {
    case 0x30:
    case 0x40:
    case 0x50:
    case 0x60:
        // Rectangles, round rectangles, ovals and arcs share one last rectangle, so a "same" oval
        // can reuse the box of an earlier rectangle.
        if (!same) m_lastRect = FromOrigin(ReadRect(data));
        c.rect = m_lastRect;
        c.shape = family == 0x30 ? DrawShape::kRect
                                 : (family == 0x40 ? DrawShape::kRoundRect
                                                   : (family == 0x50 ? DrawShape::kOval : DrawShape::kArc));
        if (family == 0x40) {
            c.ovalWidth = m_ovalSize.h;
            c.ovalHeight = m_ovalSize.v;
        }
        if (family == 0x60) {
            // The angles are read for "same" arcs as well; only the rectangle is left out of their
            // data.
            m_arcStart = data.S16();
            m_arcAngle = data.S16();
            c.startAngle = m_arcStart;
            c.arcAngle = m_arcAngle;
        }
        break;
    case 0x70:
        if (!same) {
            DrawPolygon poly;
            const uint16_t size = data.U16();
            poly.bounds = FromOrigin(ReadRect(data));
            // The size counts its own 2 bytes and the 8-byte box, hence the 10: a size of 26 means
            // 4 points. A smaller size gives no points.
            const int32_t count = size >= 10 ? (size - 10) / 4 : 0;
            poly.points.reserve(static_cast<size_t>(count));
            for (int32_t i = 0; i < count && data.CanRead(4); ++i) poly.points.push_back(ReadPoint(data));
            m_lastPolygon = static_cast<int32_t>(m_list.polygons.size());
            m_list.polygons.push_back(std::move(poly));
        }
        // A "same" opcode with no earlier polygon draws nothing.
        if (m_lastPolygon < 0) return;
        c.shape = DrawShape::kPolygon;
        c.index = m_lastPolygon;
        break;
    case 0x80:
        if (!same) {
            DrawRegion region;
            // An unreadable region draws nothing and leaves the last good one in place for "same"
            // opcodes.
            if (!ReadRegion(data, region)) return;
            m_lastRegion = static_cast<int32_t>(m_list.regions.size());
            m_list.regions.push_back(std::move(region));
        }
        if (m_lastRegion < 0) return;
        c.shape = DrawShape::kRegion;
        c.index = m_lastRegion;
        break;
    default:
        return;
    }
    // Only framing uses the pen's size; the other verbs fill the shape whatever the pen is.
    if (verb == DrawVerb::kFrame && (c.style.penWidth <= 0 || c.style.penHeight <= 0)) return;
    Add(c);
}

void CDrawingRecorder::Text(DrawPoint location, ByteReader& data) {
    // Set before any early return, because the next relative text opcode counts from this point
    // even if this run is skipped.
    m_textLoc = location;
    const uint8_t count = data.U8();
    if (data.Overrun()) return;
    // PostScript sent to a LaserWriter as text: not the picture's text.
    if (m_textIsPostScript) return;
    DrawTextRun run;
    run.bytes.resize(count);
    for (char& ch : run.bytes) ch = static_cast<char>(data.U8());
    if (data.Overrun()) return;
    run.fontId = m_fontId;
    // The name is looked up when the run is recorded, so a FontName opcode that comes later does
    // not change it.
    for (const auto& [id, name] : m_fontNames)
        if (id == m_fontId) run.fontName = name;
    run.size = m_textSize;
    run.face = m_face;
    run.location = location;
    run.fractionH = m_fractionH;
    run.ratioH = m_ratioH;
    run.ratioV = m_ratioV;
    run.extraPerChar = m_chExtra;
    run.extraPerSpace = m_spExtra;
    if (m_textAngle != 0) {
        // The first rotated run fixes the centre and later runs of the block reuse it, so the
        // whole block turns as one piece.
        if (!m_centerFixed) {
            m_centerH = location.h + m_centerOffsetH;
            m_centerV = location.v + m_centerOffsetV;
            m_centerFixed = true;
        }
        run.angle = m_textAngle;
        run.centerH = m_centerH;
        run.centerV = m_centerV;
    }
    DrawCommand c;
    c.shape = DrawShape::kText;
    c.style = StyleFor(DrawVerb::kPaint);
    c.style.mode = m_textMode;
    c.index = static_cast<int32_t>(m_list.texts.size());
    // Past the limit the run is not stored, otherwise texts would keep growing with entries that
    // no command refers to.
    if (m_list.commands.size() >= kMaxDrawingCommands) {
        Add(c);  // names what is left out
        return;
    }
    m_list.texts.push_back(std::move(run));
    Add(c);
}

// Short comments arrive with an empty reader and isLong false, so they can only switch states, not
// supply values.
void CDrawingRecorder::Comment(uint16_t kind, ByteReader data, bool isLong) {
    if (kind == kCommentTextIsPostScript) m_textIsPostScript = true;
    if (kind == kCommentPostScriptEnd) m_textIsPostScript = false;
    // The text up to TextEnd is turned by TextBegin's angle about the centre that
    // TextCenter gives as an offset from the text's point (none: the point itself).
    if (kind == kCommentTextBegin && isLong && data.CanRead(4)) {
        data.Skip(1);  // justification: the runs' own points already place them
        const uint8_t flip = data.U8();
        // Whole turns drop out: 450 becomes 90 and 360 becomes 0, which is upright. The sign is
        // kept, so -90 stays -90.
        m_textAngle = data.S16() % 360;
        m_centerOffsetH = m_centerOffsetV = 0;
        m_centerFixed = false;
        if (flip != 0) LeftOut("text flip");
    }
    if (kind == kCommentTextCenter && isLong && data.CanRead(8)) {
        // Fixed-point, vertical first.
        m_centerOffsetV = data.S32() / 65536.0;
        m_centerOffsetH = data.S32() / 65536.0;
        m_centerFixed = false;
    }
    if (kind == kCommentTextEnd) {
        // The offsets may stay, since an angle of 0 makes Text ignore them and the next TextBegin
        // resets them.
        m_textAngle = 0;
        m_centerFixed = false;
    }
}

void CDrawingRecorder::Opcode(uint16_t opcode, ByteReader data) {
    switch (opcode) {
    case 0x0000:
    case 0x0011:
    case 0x00FF:
    case 0x0C00:
        return;
    case 0x0001: {
        DrawRegion clip;
        // An unreadable clip leaves the previous one in force.
        if (!ReadRegion(data, clip)) return;
        // Each clip is stored as a new region, since commands already recorded still refer to the
        // older ones.
        m_clip = static_cast<int32_t>(m_list.regions.size());
        m_list.regions.push_back(std::move(clip));
        return;
    }
    case 0x0002:
    case 0x0009:
    case 0x000A: {
        const int32_t p = AddPattern(ReadPattern(data));
        (opcode == 0x0002 ? m_bkPattern : (opcode == 0x0009 ? m_penPattern : m_fillPattern)) = p;
        return;
    }
    case 0x0003: m_fontId = data.S16(); return;
    case 0x0004: m_face = data.U8(); return;
    case 0x0005: m_textMode = data.S16(); return;
    case 0x0006: m_spExtra = data.S32() / 65536.0; return;
    case 0x0007:
        m_pen.height = data.S16();
        m_pen.width = data.S16();
        return;
    case 0x0008: m_pen.mode = data.S16(); return;
    case 0x000B:
        m_ovalSize.v = data.S16();
        m_ovalSize.h = data.S16();
        return;
    case 0x000C: {
        // The origin's deltas come horizontal first, unlike points, pen size and oval size.
        const int32_t dh = data.S16();
        const int32_t dv = data.S16();
        m_origin = Moved(m_origin, dh, dv);
        return;
    }
    case 0x000D: m_textSize = data.S16(); return;
    case 0x000E:
    case 0x000F: {
        const int32_t value = data.S32();
        DrawColor c;
        // An unknown colour leaves the current one unchanged.
        if (!ClassicColor(value, c)) {
            LeftOut("colour " + std::to_string(value));
            return;
        }
        (opcode == 0x000E ? m_fg : m_bk) = c;
        return;
    }
    case 0x0010: {
        // Stored as numerator v, h, then denominator v, h. A ratio of 3 to 2 gives 1.5; a term of
        // zero or less gives 1, which also avoids dividing by zero.
        const int32_t nv = data.S16(), nh = data.S16(), dv = data.S16(), dh = data.S16();
        m_ratioV = nv > 0 && dv > 0 ? static_cast<double>(nv) / dv : 1;
        m_ratioH = nh > 0 && dh > 0 ? static_cast<double>(nh) / dh : 1;
        return;
    }
    case 0x0012:
    case 0x0013:
    case 0x0014: {
        DrawPattern p;
        if (!ReadPixPat(data, p)) return;
        const int32_t index = AddPattern(p);
        (opcode == 0x0012 ? m_bkPattern : (opcode == 0x0013 ? m_penPattern : m_fillPattern)) = index;
        return;
    }
    case 0x0015: m_fractionH = data.U16() / 65536.0; return;  // the text's fractional start
    // The value has 12 fraction bits, so 0x1000 is one unit.
    case 0x0016: m_chExtra = data.S16() / 4096.0; return;
    case 0x001A: m_fg = ReadColor(data); return;
    case 0x001B: m_bk = ReadColor(data); return;
    case 0x001C: m_hiliteNext = true; return;
    case 0x001D: m_hilite = ReadColor(data); return;
    case 0x001E: m_hilite = DrawColor{0, 0, 0xFFFF}; return;
    case 0x001F: m_op = ReadColor(data); return;
    case 0x0020: {
        // Two statements are needed: as arguments of one call, the two reads could happen in
        // either order.
        const DrawPoint from = ReadPoint(data);
        const DrawPoint to = ReadPoint(data);
        Line(from, to);
        return;
    }
    case 0x0021: Line(m_penLoc, ReadPoint(data)); return;
    case 0x0022: {
        const DrawPoint from = ReadPoint(data);
        // Line deltas are signed bytes, so a short line can run in any direction within -128 to
        // 127.
        const int32_t dh = data.S8();
        const int32_t dv = data.S8();
        Line(from, Moved(from, dh, dv));
        return;
    }
    case 0x0023: {
        const int32_t dh = data.S8();
        const int32_t dv = data.S8();
        Line(m_penLoc, Moved(m_penLoc, dh, dv));
        return;
    }
    case 0x0028: Text(ReadPoint(data), data); return;
    case 0x0029: {
        // Text deltas are unsigned bytes, so these opcodes move only right and down, by up to 255.
        const int32_t dh = data.U8();
        Text(Moved(m_textLoc, dh, 0), data);
        return;
    }
    case 0x002A: {
        const int32_t dv = data.U8();
        Text(Moved(m_textLoc, 0, dv), data);
        return;
    }
    case 0x002B: {
        const int32_t dh = data.U8();
        const int32_t dv = data.U8();
        Text(Moved(m_textLoc, dh, dv), data);
        return;
    }
    case 0x002C: {
        data.Skip(2);  // the data length
        const int32_t id = data.S16();
        const uint8_t length = data.U8();
        std::string name;
        for (uint8_t i = 0; i < length && data.CanRead(1); ++i) name.push_back(static_cast<char>(data.U8()));
        if (data.Overrun()) return;
        // A font number defined again takes the new name for the runs that follow.
        for (auto& entry : m_fontNames)
            if (entry.first == id) {
                entry.second = name;
                return;
            }
        if (m_fontNames.size() < kMaxLeftOutNames * 16) m_fontNames.emplace_back(id, name);
        return;
    }
    case 0x8201:  // an uncompressed QuickTime image: the pixel map after it, drawn, is its image
    case 0x002D:  // line justification: the deltas already place every run
    case 0x002E:  // glyph state: outline preferences of a font system this is not
        return;
    case 0x00A0: Comment(data.U16(), ByteReader(), false); return;
    case 0x00A1: {
        const uint16_t kind = data.U16();
        const uint16_t length = data.U16();
        Comment(kind, data.Take(length), true);
        return;
    }
    default:
        break;
    }
    if (opcode >= 0x0030 && opcode <= 0x008F) {
        Shape(opcode, data);
        return;
    }
    Reserved(opcode);
}

void CDrawingRecorder::Reserved(uint16_t opcode) {
    // Collected apart from the other names so that Finish can list them in a single entry.
    if (std::find(m_reserved.begin(), m_reserved.end(), opcode) == m_reserved.end() &&
        m_reserved.size() < kMaxLeftOutNames * 4)
        m_reserved.push_back(opcode);
}

void CDrawingRecorder::Image(int32_t index, int32_t mode, int32_t fallbackFor) {
    DrawCommand c;
    c.shape = DrawShape::kImage;
    c.style = StyleFor(DrawVerb::kPaint);
    c.style.mode = mode;
    c.index = index;
    const int32_t saved = m_fallbackFor;
    // Add stamps commands with the current mark, so the image's own value is put in place for this
    // one call and the former mark is restored after it.
    m_fallbackFor = fallbackFor;
    Add(c);
    m_fallbackFor = saved;
}

void CDrawingRecorder::QuickTime(int32_t index) { m_fallbackFor = index; }

DrawingList CDrawingRecorder::Finish() {
    // A run ends where the next one on its line begins: the Mac measured that place
    // with its own font.
    DrawTextRun* previous = nullptr;
    // Walks the commands, not the texts, skipping other shapes, so each run is compared with the
    // text drawn just before it.
    for (const DrawCommand& c : m_list.commands) {
        if (c.shape != DrawShape::kText) continue;
        DrawTextRun& run = m_list.texts[static_cast<size_t>(c.index)];
        // Runs on another line, or not to the right of the previous one, set no bound. Runs at
        // 100.5 and 140 on one line give the first a maxAdvance of 39.5.
        if (previous != nullptr && run.location.v == previous->location.v && run.location.h > previous->location.h)
            previous->maxAdvance = run.location.h + run.fractionH - (previous->location.h + previous->fractionH);
        previous = &run;
    }
    if (!m_reserved.empty()) {
        std::string names = m_reserved.size() == 1 ? "reserved opcode" : "reserved opcodes";
        for (size_t i = 0; i < m_reserved.size(); ++i) names += (i == 0 ? " " : ", ") + Hex4(m_reserved[i]);
        // Goes to the front, ahead of the names collected during the walk, and does not count
        // against their limit.
        m_list.leftOut.insert(m_list.leftOut.begin(), names);
    }
    // The list is moved out, which takes the two initial patterns with it, so the recorder must
    // not be used after this.
    return std::move(m_list);
}

namespace {

// A shape painted in white alone with a copy mode: on the white canvas, before
// anything else is drawn, it changes nothing (pictures often erase their frame first).
bool PaintsWhiteOnly(const DrawingList& list, const DrawCommand& c) {
    if (c.shape == DrawShape::kImage || c.shape == DrawShape::kText || c.style.verb == DrawVerb::kInvert) return false;
    const int32_t mode = c.style.mode & ~kModeDitherCopy;
    if (mode != kModeSrcCopy && mode != kModePatCopy) return false;
    if (c.style.pattern < 0 || static_cast<size_t>(c.style.pattern) >= list.patterns.size()) return false;
    const DrawPattern& p = list.patterns[static_cast<size_t>(c.style.pattern)];
    // A colour pattern brings its own colours, so foreground and background do not matter here.
    if (p.colour) return std::all_of(p.pixels.begin(), p.pixels.end(), [](const DrawColor& k) { return k == kDrawWhite; });
    // Finds which of the two colours the pattern really uses. Rows of 0xFF need only a white
    // foreground, rows of 0 only a white background, and 0xAA needs both.
    bool ones = false, zeros = false;
    for (const uint8_t row : p.rows) {
        ones = ones || row != 0;
        zeros = zeros || row != 0xFF;
    }
    return (!ones || c.style.fg == kDrawWhite) && (!zeros || c.style.bk == kDrawWhite);
}

}  // namespace

bool DrawsBesidesImages(const DrawingList& list, bool withFallbacks) {
    bool drawn = false;
    for (const DrawCommand& c : list.commands) {
        if (c.fallbackFor >= 0 && !withFallbacks) continue;
        // White is skipped only until something has been drawn; after that it could cover part of
        // an image and counts as drawing.
        if (!drawn && PaintsWhiteOnly(list, c)) continue;
        drawn = true;
        if (c.shape != DrawShape::kImage) return true;
        const int32_t mode = c.style.mode & ~kModeDitherCopy;
        if (mode != kModeSrcCopy || !(c.style.fg == kDrawBlack) || !(c.style.bk == kDrawWhite)) return true;
        // A rectangular clip has no scan lines and does not count here; only a clip of another
        // shape does.
        if (c.style.clip >= 0 && !list.regions[static_cast<size_t>(c.style.clip)].lines.empty()) return true;
    }
    return false;
}
