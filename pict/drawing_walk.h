// The drawing state of a picture as its opcodes are walked, and the display list it
// records: the opcode walk hands every opcode it steps over to Opcode, and every
// image record it collects to Image, so the walk that finds the images is the walk
// that records the drawing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_reader.h"
#include "pict/drawing_list.h"

class CDrawingRecorder {
public:
    CDrawingRecorder();

    // One opcode and its data (the bytes the walk steps over, without the opcode).
    void Opcode(uint16_t opcode, ByteReader data);
    // An image record, the scan's record `index`, drawn here in drawing order with
    // its transfer mode. fallbackFor: as the record's.
    void Image(int32_t index, int32_t mode, int32_t fallbackFor);
    // A QuickTime record: what follows it until the next image is drawn for readers
    // without QuickTime.
    void QuickTime(int32_t index);

    // The list; the recorder is done.
    DrawingList Finish();

private:
    struct Pen {
        int32_t width = 1;
        int32_t height = 1;
        int32_t mode = kModePatCopy;
    };

    void LeftOut(const std::string& what);
    void Reserved(uint16_t opcode);
    int32_t AddPattern(const DrawPattern& pattern);
    DrawStyle StyleFor(DrawVerb verb) const;
    void Add(DrawCommand command);
    void Line(DrawPoint from, DrawPoint to);
    void Shape(uint16_t opcode, ByteReader& data);
    void Text(DrawPoint location, ByteReader& data);
    void Comment(uint16_t kind, ByteReader data, bool isLong);
    bool ReadRegion(ByteReader data, DrawRegion& out) const;
    bool ReadPixPat(ByteReader data, DrawPattern& out) const;
    DrawPoint ReadPoint(ByteReader& data) const;
    // A rectangle as the picture's origin moves it.
    BitmapRectangle FromOrigin(BitmapRectangle r) const;

    DrawingList m_list;
    Pen m_pen;
    DrawPoint m_penLoc;
    DrawPoint m_textLoc;
    DrawPoint m_origin;  // the sum of the Origin opcodes: subtracted from every coordinate
    DrawPoint m_ovalSize;
    int32_t m_penPattern = 0;
    int32_t m_fillPattern = 0;
    int32_t m_bkPattern = 1;
    DrawColor m_fg = kDrawBlack;
    DrawColor m_bk = kDrawWhite;
    DrawColor m_op = kDrawBlack;
    DrawColor m_hilite{0, 0, 0xFFFF};
    int32_t m_clip = -1;
    // Text state.
    int32_t m_fontId = 0;
    int32_t m_textSize = 0;
    uint8_t m_face = 0;
    int32_t m_textMode = kModeSrcOr;
    double m_ratioH = 1;
    double m_ratioV = 1;
    double m_chExtra = 0;
    double m_spExtra = 0;
    double m_fractionH = 0;
    std::vector<std::pair<int32_t, std::string>> m_fontNames;
    // The last shapes, for the "same" opcodes.
    BitmapRectangle m_lastRect;
    int32_t m_lastPolygon = -1;
    int32_t m_lastRegion = -1;
    int32_t m_arcStart = 0;
    int32_t m_arcAngle = 0;
    // Between TextIsPostScript and PostScriptEnd text opcodes carry PostScript.
    bool m_textIsPostScript = false;
    // Between TextBegin and TextEnd: the rotation of the text, and the centre's offset
    // from the first run's point (TextCenter), fixed at that run for the whole block.
    int32_t m_textAngle = 0;
    double m_centerOffsetH = 0, m_centerOffsetV = 0;
    bool m_centerFixed = false;
    double m_centerH = 0, m_centerV = 0;
    int32_t m_fallbackFor = -1;
    bool m_full = false;  // the command limit is reached
    bool m_hiliteNext = false;  // HiliteMode: the next inversion highlights
    std::vector<uint16_t> m_reserved;  // reserved opcodes met, named together
};
