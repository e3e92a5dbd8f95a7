#include "pict/pict_opcode_walk.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "base/byte_reader.h"
#include "base/limits.h"
#include "pict/bitmap_record.h"
#include "pict/chunk_counts.h"
#include "pict/drawing_walk.h"

namespace {

// How the data after an opcode is measured.
enum class Data : uint8_t {
    kFixed,        // `size` bytes
    kSizeWord,     // a region or polygon: its first word counts the whole of it
    kText,         // `size` bytes, a count byte, that many bytes of text
    kWordLength,   // a length word, then that many bytes
    kLongLength,   // a 32-bit length, then that many bytes
    kLongComment,  // a kind word, a length word, then that many bytes
    kHighByte,     // twice the opcode's high byte (reserved 0x0100-0x7FFF)
    kPixPat,       // a pixel pattern: type, 8-byte pattern, then a pixel map or a colour
    kBitmap,       // a bitmap record, measured by its rows
    kQuickTime,    // 0x8200: a 32-bit length; an image record
    kEnd,          // OpEndPic
};

// Versions an opcode exists in.
enum Versions : uint8_t { kV1 = 1, kV2 = 2, kBoth = 3 };

struct OpcodeRange {
    uint16_t first;
    uint16_t last;
    Data data;
    uint8_t size;
    uint8_t versions;
};

// Inside Macintosh: Imaging With QuickDraw, Appendix A, tables A-2 (version 2) and
// A-3 (version 1). Opcodes not listed here end the walk.
constexpr OpcodeRange kOpcodes[] = {
    {0x0000, 0x0000, Data::kFixed, 0, kBoth},        // NOP
    {0x0001, 0x0001, Data::kSizeWord, 0, kBoth},     // Clip
    {0x0002, 0x0002, Data::kFixed, 8, kBoth},        // BkPat
    {0x0003, 0x0003, Data::kFixed, 2, kBoth},        // TxFont
    {0x0004, 0x0004, Data::kFixed, 1, kBoth},        // TxFace
    {0x0005, 0x0005, Data::kFixed, 2, kBoth},        // TxMode
    {0x0006, 0x0006, Data::kFixed, 4, kBoth},        // SpExtra
    {0x0007, 0x0007, Data::kFixed, 4, kBoth},        // PnSize
    {0x0008, 0x0008, Data::kFixed, 2, kBoth},        // PnMode
    {0x0009, 0x000A, Data::kFixed, 8, kBoth},        // PnPat, FillPat
    {0x000B, 0x000C, Data::kFixed, 4, kBoth},        // OvSize, Origin
    {0x000D, 0x000D, Data::kFixed, 2, kBoth},        // TxSize
    {0x000E, 0x000F, Data::kFixed, 4, kBoth},        // FgColor, BkColor
    {0x0010, 0x0010, Data::kFixed, 8, kBoth},        // TxRatio
    {0x0011, 0x0011, Data::kFixed, 1, kV1},          // VersionOp: the version byte
    {0x0011, 0x0011, Data::kFixed, 2, kV2},          // VersionOp: 02FF
    {0x0012, 0x0014, Data::kPixPat, 0, kV2},         // BkPixPat, PnPixPat, FillPixPat
    {0x0015, 0x0016, Data::kFixed, 2, kV2},          // PnLocHFrac, ChExtra
    {0x0017, 0x0019, Data::kFixed, 0, kV2},          // reserved
    {0x001A, 0x001B, Data::kFixed, 6, kV2},          // RGBFgCol, RGBBkCol
    {0x001C, 0x001C, Data::kFixed, 0, kV2},          // HiliteMode
    {0x001D, 0x001D, Data::kFixed, 6, kV2},          // HiliteColor
    {0x001E, 0x001E, Data::kFixed, 0, kV2},          // DefHilite
    {0x001F, 0x001F, Data::kFixed, 6, kV2},          // OpColor
    {0x0020, 0x0020, Data::kFixed, 8, kBoth},        // Line
    {0x0021, 0x0021, Data::kFixed, 4, kBoth},        // LineFrom
    {0x0022, 0x0022, Data::kFixed, 6, kBoth},        // ShortLine
    {0x0023, 0x0023, Data::kFixed, 2, kBoth},        // ShortLineFrom
    {0x0024, 0x0027, Data::kWordLength, 0, kV2},     // reserved
    {0x0028, 0x0028, Data::kText, 4, kBoth},         // LongText: point, count, text
    {0x0029, 0x002A, Data::kText, 1, kBoth},         // DHText, DVText
    {0x002B, 0x002B, Data::kText, 2, kBoth},         // DHDVText
    {0x002C, 0x002F, Data::kWordLength, 0, kV2},     // fontName, lineJustify, glyphState, reserved
    {0x0030, 0x0037, Data::kFixed, 8, kBoth},        // rectangles (0x35-0x37 reserved)
    {0x0038, 0x003F, Data::kFixed, 0, kBoth},        // same rectangle
    {0x0040, 0x0047, Data::kFixed, 8, kBoth},        // rounded rectangles
    {0x0048, 0x004F, Data::kFixed, 0, kBoth},
    {0x0050, 0x0057, Data::kFixed, 8, kBoth},        // ovals
    {0x0058, 0x005F, Data::kFixed, 0, kBoth},
    {0x0060, 0x0067, Data::kFixed, 12, kBoth},       // arcs: rectangle, start and arc angles
    {0x0068, 0x006F, Data::kFixed, 4, kBoth},        // same arc: the angles
    {0x0070, 0x0077, Data::kSizeWord, 0, kBoth},     // polygons
    {0x0078, 0x007F, Data::kFixed, 0, kBoth},
    {0x0080, 0x0087, Data::kSizeWord, 0, kBoth},     // regions
    {0x0088, 0x008F, Data::kFixed, 0, kBoth},
    {0x0090, 0x0091, Data::kBitmap, 0, kBoth},       // BitsRect, BitsRgn
    {0x0092, 0x0097, Data::kWordLength, 0, kV2},     // reserved
    {0x0098, 0x0099, Data::kBitmap, 0, kBoth},       // PackBitsRect, PackBitsRgn
    {0x009A, 0x009B, Data::kBitmap, 0, kV2},         // DirectBitsRect, DirectBitsRgn
    {0x009C, 0x009F, Data::kWordLength, 0, kV2},     // reserved
    {0x00A0, 0x00A0, Data::kFixed, 2, kBoth},        // ShortComment: the kind
    {0x00A1, 0x00A1, Data::kLongComment, 0, kBoth},  // LongComment
    {0x00A2, 0x00AF, Data::kWordLength, 0, kV2},     // reserved
    {0x00B0, 0x00CF, Data::kFixed, 0, kV2},          // reserved
    {0x00D0, 0x00FE, Data::kLongLength, 0, kV2},     // reserved
    {0x00FF, 0x00FF, Data::kEnd, 0, kBoth},          // OpEndPic
    {0x0100, 0x7FFF, Data::kHighByte, 0, kV2},       // reserved (0x0C00 HeaderOp is 24 bytes by this rule)
    {0x8000, 0x80FF, Data::kFixed, 0, kV2},          // reserved
    {0x8200, 0x8200, Data::kQuickTime, 0, kV2},      // CompressedQuickTime
    {0x8100, 0xFFFF, Data::kLongLength, 0, kV2},     // reserved, UncompressedQuickTime 0x8201
};

const OpcodeRange* Lookup(uint16_t opcode, int32_t version) {
    const uint8_t mask = version == 1 ? kV1 : kV2;
    for (const OpcodeRange& range : kOpcodes)
        if (opcode >= range.first && opcode <= range.last && (range.versions & mask) != 0) return &range;
    return nullptr;
}

// Between the end of one QuickTime record's counted bytes and the next record's
// opcode real files hold 526 bytes, so the next record lies this far beyond the
// length field's value (the length word and opcode included).
constexpr int64_t kQuickTimeRecordStep = 532;

// QuickTime record fields, from the opcode.
constexpr size_t kQtTranslateY = 36;  // integer part of the matrix's vertical translation
constexpr size_t kQtMatteSize = 44;
constexpr size_t kQtSrcRect = 58;
constexpr size_t kQtMaskSize = 70;
constexpr size_t kQtMatte = 74;

// The pixel data of a pixel pattern: rows of rowBytes, stored unpacked below 8 bytes,
// packed with a byte count (a word above 250 bytes) otherwise.
bool SkipPixData(ByteReader& r, int32_t rowBytes, int32_t height) {
    if (rowBytes < 8) return r.Skip(static_cast<size_t>(int64_t{rowBytes} * height));
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t count = ReadChunkCount(r, QuickDrawCountBytes(rowBytes));
        if (r.Overrun() || !r.Skip(count)) return false;
    }
    return true;
}

// 0x0012-0x0014: pattern type, the 8-byte pattern; type 1 a pixel map (without its
// base address), colour table and pixel data; type 2 an RGB colour.
bool SkipPixPat(ByteReader& r) {
    const uint16_t type = r.U16();
    if (!r.Skip(8)) return false;
    if (type == 2) return r.Skip(6);
    if (type != 1) return !r.Overrun();
    const uint16_t rowBytes = r.U16() & 0x3FFF;
    const BitmapRectangle bounds = ReadRect(r);
    r.Skip(36);  // the pixel map's fields after its bounds
    r.Skip(6);   // colour table seed and flags
    const int16_t tableSize = r.S16();
    if (r.Overrun() || tableSize < -1) return false;
    if (!r.Skip(static_cast<size_t>(int64_t{tableSize} + 1) * 8)) return false;
    const int32_t height = bounds.Height();
    return height >= 0 && SkipPixData(r, rowBytes, height);
}

// Skips the data of one opcode whose rule is not an image. False when it runs past.
bool SkipData(ByteReader& r, const OpcodeRange& range, uint16_t opcode) {
    switch (range.data) {
    case Data::kFixed:
        return r.Skip(range.size);
    case Data::kSizeWord: {
        const uint16_t size = r.PeekU16();
        return size >= 2 && r.Skip(size);
    }
    case Data::kText: {
        if (!r.Skip(range.size)) return false;
        const uint8_t count = r.U8();
        return !r.Overrun() && r.Skip(count);
    }
    case Data::kWordLength: {
        const uint16_t length = r.U16();
        return !r.Overrun() && r.Skip(length);
    }
    case Data::kLongLength: {
        const uint32_t length = r.U32();
        return !r.Overrun() && r.Skip(length);
    }
    case Data::kLongComment: {
        r.Skip(2);
        const uint16_t length = r.U16();
        return !r.Overrun() && r.Skip(length);
    }
    case Data::kHighByte:
        return r.Skip(size_t{2} * (opcode >> 8));
    case Data::kPixPat:
        return SkipPixPat(r);
    default:
        return false;
    }
}

}  // namespace

bool ReadQuickTimeRecord(ByteReader record, int32_t recordOffset, QuickTimeRecord& out) {
    out = QuickTimeRecord{};
    if (!record.CanRead(kQtMatte)) return false;
    out.bandTop = record.PeekS16(kQtTranslateY);
    out.srcRect = RectAt(record, kQtSrcRect);
    out.bandBottom = out.bandTop + out.srcRect.bottom;
    const uint32_t matte = record.PeekU32(kQtMatteSize);
    const uint32_t mask = record.PeekU32(kQtMaskSize);
    out.matteSize = static_cast<int32_t>(matte & 0x7FFFFFFF);
    out.maskSize = static_cast<int32_t>(mask & 0x7FFFFFFF);
    const uint64_t description = kQtMatte + uint64_t{matte} + mask;
    if (description > record.Remaining()) return true;  // the parts after the fixed fields are not there
    ByteReader rest = record;
    rest.Skip(static_cast<size_t>(description));
    // A description too short to hold its own fields is read as the fixed 86 bytes.
    if (!ReadImageDescription(rest, out.description)) {
        if (!rest.CanRead(kImageDescriptionFixedSize)) return true;
        out.description.size = kImageDescriptionFixedSize;
    }
    out.descriptionOffset = recordOffset + static_cast<int32_t>(description);
    const uint64_t data = description + static_cast<uint32_t>(out.description.size);
    if (data > record.Remaining()) return true;
    const uint64_t stated = static_cast<uint32_t>(out.description.dataSize);
    const uint64_t there = record.Remaining() - data;
    out.dataOffset = recordOffset + static_cast<int32_t>(data);
    out.dataSize = static_cast<int32_t>(stated < there ? stated : there);
    out.complete = stated <= there;
    return true;
}

namespace {

// What one step of the walk came to.
enum class Step : uint8_t {
    kStepped,   // past the opcode and its data: on to the next opcode
    kStuck,     // the opcode could not be stepped over (walk.end says why): resynchronise or end
    kFinished,  // the walk is over (walk.end says why)
};

// The walk's state between opcodes: where it is, what it has found, and where the
// fixed step after the last QuickTime record would put the next one.
class CWalk {
public:
    CWalk(const uint8_t* data, int32_t end, int32_t version, CDrawingRecorder& drawing)
        : m_data(data),
          m_size(data != nullptr && end > 0 ? static_cast<size_t>(end) : 0),
          m_version(version),
          m_words(version != 1),
          m_r(data, m_size),
          m_drawing(drawing) {}

    OpcodeWalk Run(int32_t firstOpcode) {
        if (firstOpcode < 0 || !m_r.SeekTo(static_cast<size_t>(firstOpcode))) {
            m_walk.endOffset = static_cast<int32_t>(m_size);
            return std::move(m_walk);
        }
        for (;;) {
            const Step step = StepOpcode();
            if (step == Step::kStepped) continue;
            if (step == Step::kStuck && Resynchronise()) continue;
            return std::move(m_walk);
        }
    }

private:
    Step StepOpcode() {
        // Version 2 opcodes are word aligned: a pad byte follows odd-sized data. A
        // record the fixed step found starts where the step puts it, even or odd.
        if (m_words && (m_r.Offset() & 1) != 0 && !m_resynchronised) m_r.Skip(1);
        m_resynchronised = false;
        const size_t at = m_r.Offset();
        m_walk.endOffset = static_cast<int32_t>(at);
        if (!m_r.CanRead(m_words ? 2 : 1)) {
            m_walk.end = WalkEnd::kEndOfData;
            return Step::kFinished;
        }
        const uint16_t opcode = m_words ? m_r.U16() : m_r.U8();
        const OpcodeRange* range = Lookup(opcode, m_version);
        if (range == nullptr) {
            m_walk.end = WalkEnd::kUnknown;
            return Step::kStuck;
        }
        switch (range->data) {
        case Data::kEnd:
            m_walk.end = WalkEnd::kEndOfPicture;
            return Step::kFinished;
        case Data::kBitmap:
            return StepBitmap(opcode, at);
        case Data::kQuickTime:
            return StepQuickTime(opcode, at);
        default:
            return StepDrawing(*range, opcode, at);
        }
    }

    // A bitmap record: measured by its rows, collected as an image.
    Step StepBitmap(uint16_t opcode, size_t at) {
        BitmapKind kind;
        BitmapRecord bitmap;
        const BitmapParse parsed = BitmapKindOf(opcode, m_version, kind)
                                       ? ParseBitmapRecord(ByteReader(m_r.Position(), m_r.End()), kind, bitmap)
                                       : BitmapParse::kImpossible;
        // A record cut short keeps the rows it has when its fields are all there.
        if (parsed != BitmapParse::kOk && !(parsed == BitmapParse::kCutShort && bitmap.pixelDataOffset > 0)) {
            m_walk.end = parsed == BitmapParse::kImpossible ? WalkEnd::kImpossible : WalkEnd::kRunsPast;
            if (parsed == BitmapParse::kImpossible && m_walk.records.empty()) {
                m_walk.impossibleBitmap = true;
                m_walk.impossible = bitmap;
            }
            return Step::kStuck;
        }
        PictImageRecord record;
        record.opcode = opcode;
        record.offset = static_cast<int32_t>(at);
        record.depth = bitmap.pixelSize;
        record.bounds = bitmap.bounds;
        record.srcRect = bitmap.srcRect;
        record.dstRect = bitmap.dstRect;
        record.bitmap = bitmap;
        record.fallbackFor = m_lastQuickTime;
        const size_t length = parsed == BitmapParse::kOk ? bitmap.length : m_r.Remaining();
        m_r.Skip(length);
        record.length = static_cast<int32_t>(m_r.Offset() - at);
        record.cutShort = parsed != BitmapParse::kOk;
        m_drawing.Image(static_cast<int32_t>(m_walk.records.size()), bitmap.mode, record.fallbackFor);
        m_walk.records.push_back(record);
        if (parsed == BitmapParse::kOk) return Step::kStepped;
        m_walk.end = WalkEnd::kRunsPast;
        return Step::kFinished;
    }

    // A QuickTime record: its parts read by their own sizes (ReadQuickTimeRecord),
    // stepped over by its stated length.
    Step StepQuickTime(uint16_t opcode, size_t at) {
        const uint32_t length = m_r.PeekU32();
        PictImageRecord record;
        record.kind = ImageRecordKind::kQuickTime;
        record.opcode = opcode;
        record.offset = static_cast<int32_t>(at);
        if (m_r.Overrun() ||
            !ReadQuickTimeRecord(ByteReader(m_data + at, m_data + m_size), record.offset, record.quickTime)) {
            m_walk.end = WalkEnd::kImpossible;
            return Step::kStuck;
        }
        const QuickTimeRecord& qt = record.quickTime;
        record.depth = qt.description.depth;
        record.srcRect = qt.srcRect;
        record.bounds = BitmapRectangle{0, 0, qt.description.height, qt.description.width};
        record.dstRect = BitmapRectangle{qt.bandTop, qt.srcRect.left, qt.bandBottom, qt.srcRect.right};
        m_lastQuickTime = static_cast<int32_t>(m_walk.records.size());
        m_drawing.Image(m_lastQuickTime, kModeSrcCopy, -1);
        m_drawing.QuickTime(m_lastQuickTime);
        m_quickTimeStep = static_cast<int64_t>(at) + length + kQuickTimeRecordStep;
        // The record's data may run past its stated length in damaged files; the
        // walk goes on from its stated end only when that lies inside the data.
        const bool stepped = m_r.Skip(size_t{4} + length);
        record.length = static_cast<int32_t>(m_r.Offset() - at);
        m_walk.records.push_back(record);
        if (stepped) return Step::kStepped;
        m_walk.end = WalkEnd::kRunsPast;
        return Step::kStuck;
    }

    // Every other opcode: stepped over by the table's rule and handed to the drawing.
    Step StepDrawing(const OpcodeRange& range, uint16_t opcode, size_t at) {
        const uint8_t* opcodeData = m_r.Position();
        if (!SkipData(m_r, range, opcode)) {
            m_walk.end = WalkEnd::kRunsPast;
            return Step::kStuck;
        }
        m_drawing.Opcode(opcode, ByteReader(opcodeData, m_r.Position()));
        if (opcode == 0x0001 && m_walk.records.empty()) {
            // The clip region's bounding box.
            m_walk.hasClip = true;
            m_walk.clip = RectAt(ByteReader(m_data + at + (m_words ? 2 : 1), m_data + m_size), 2);
        }
        return Step::kStepped;
    }

    // Where the walk cannot step over an opcode after a QuickTime record, real files
    // still hold the next record at the fixed step beyond the last record's length
    // field, whatever the walk made of the bytes between (the placeholder drawing
    // for readers without QuickTime is not always measurable by the table): the walk
    // goes on there when a QuickTime record's opcode is there. Used once per record.
    bool Resynchronise() {
        const int64_t stuckAt = m_walk.endOffset;  // the opcode the walk could not step over
        if (m_quickTimeStep <= stuckAt || m_quickTimeStep + 2 > static_cast<int64_t>(m_size) ||
            m_data[m_quickTimeStep] != 0x82 || m_data[m_quickTimeStep + 1] != 0x00)
            return false;
        m_r = ByteReader(m_data, m_size);
        m_r.SeekTo(static_cast<size_t>(m_quickTimeStep));
        m_quickTimeStep = -1;
        m_resynchronised = true;
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    int32_t m_version;
    bool m_words;
    ByteReader m_r;
    CDrawingRecorder& m_drawing;
    OpcodeWalk m_walk;
    int32_t m_lastQuickTime = -1;  // index of the last QuickTime record
    int64_t m_quickTimeStep = -1;  // where the fixed step after it puts the next record
    bool m_resynchronised = false;  // the walk has just moved to that record
};

}  // namespace

OpcodeWalk WalkPictOpcodes(const uint8_t* data, int32_t end, int32_t firstOpcode, int32_t version) {
    CDrawingRecorder drawing;
    OpcodeWalk walk = CWalk(data, end, version, drawing).Run(firstOpcode);
    walk.drawing = drawing.Finish();
    if (walk.end == WalkEnd::kUnknown && walk.endOffset >= 0 && walk.endOffset < end) {
        const bool words = version != 1;
        const int32_t at = walk.endOffset;
        const uint32_t opcode = words && at + 1 < end ? (uint32_t{data[at]} << 8) | data[at + 1] : data[at];
        char text[64];
        std::snprintf(text, sizeof(text), "everything from the unknown opcode %04X on", opcode);
        if (walk.drawing.leftOut.size() < kMaxLeftOutNames) walk.drawing.leftOut.emplace_back(text);
    }
    return walk;
}
