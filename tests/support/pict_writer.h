// Test-side PICT writer: builds version-2 PICT files byte by byte so that each
// test shows its case as data. Used only by tests, benchmarks and fuzz seeds.
//
// A file is built in order, the way a picture writer lays it out:
//
//   PictWriter w;                          // 512-byte header + 40-byte picture header
//   w.DefHilite().Clip(0, 0, 3, 5);        // leading opcodes
//   PackBitsRectSpec pm = ...;             // or DirectBitsRectSpec
//   pm.packedData = PackedIndexedRows(rows, ChunkCountBytes(8, width));
//   w.PackBitsRect(pm).End();
//   std::vector<uint8_t> file = w.Bytes();
//
// Every value is written big-endian. Nothing is padded or fixed up behind the
// caller's back except where a method says so, so odd layouts (odd comment sizes,
// misplaced opcodes, raw chunk bytes) are written exactly as described. Other
// writers (compressed records) add their own records through Raw()/U16()/U32().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PictRect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

struct PictPrefix {
    bool macHeader = true;           // the 512 zero bytes in front of the picture
    int version = 2;                 // 1: the version-1 signature 11 01 and one-byte opcodes, no header opcode
    uint16_t headerVersion = 0xFFFE; // word at 528 (file offset with the header)
    PictRect frame;                  // picture frame at 514; not read by the scanner
    uint8_t headerOpcodeHigh = 0x0C; // byte 526: 0x0C for a version-2 picture header
    uint8_t headerOpcodeLow = 0x00;  // byte 527
    // Extended version 2 (headerVersion FFFE): both resolutions (16.16 fixed point)
    // and the source rectangle, the frame unless given.
    uint32_t headerResolution = 0x00480000;
    bool headerSourceGiven = false;
    PictRect headerSource;
};

// One colour-table entry; the high byte of each component is what a decoder keeps.
struct ColourEntry {
    uint16_t value = 0;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

// PackBitsRect (0x0098): an indexed pixel map with its colour table.
struct PackBitsRectSpec {
    PictRect bounds;
    uint16_t componentSize = 8;        // at +34; also written as the pixel size
    uint16_t rowBytes = 0;             // 0: width rounded up to even; the pixel-map bit is always set
    std::vector<ColourEntry> colours;  // entries as stored
    int32_t tableSizeField = -1;       // the size word at +54; -1: colours.size() - 1
    std::vector<uint8_t> packedData;   // everything after the transfer mode, verbatim
};

// DirectBitsRect (0x009A): a direct-colour pixel map.
struct DirectBitsRectSpec {
    PictRect bounds;
    uint16_t pixelSize = 32;      // at +34: 16, 24 or 32
    uint16_t componentCount = 3;  // 3, or 4 with an alpha plane first
    uint16_t packType = 0;        // 0: 3 for 16 bits, 4 otherwise
    std::vector<uint8_t> packedData;  // everything after the transfer mode, verbatim
};

// Any bitmap record (BitsRect 0x90, BitsRgn 0x91, PackBitsRect 0x98, PackBitsRgn
// 0x99, DirectBitsRect 0x9A, DirectBitsRgn 0x9B), field by field.
struct BitmapRecordSpec {
    uint16_t opcode = 0x0098;
    bool pixMap = true;            // rowBytes high bit; a BitMap (false) has no pixel-map fields nor table
    uint16_t rowBytes = 0;         // 0: the bytes a row's pixels need, rounded up to even
    PictRect bounds;
    uint16_t packType = 0;         // as stored
    uint16_t pixelSize = 8;        // also written as the component size (5 at 16 bits, 8 above)
    uint16_t componentCount = 1;   // direct: 3, or 4 with alpha
    std::vector<ColourEntry> colours;  // indexed pixel maps: the table, its size word colours.size() - 1
    bool rectsGiven = false;       // false: source and destination are the bounds
    PictRect srcRect;
    PictRect dstRect;
    uint16_t mode = 0;
    std::vector<uint8_t> region;   // Rgn kinds: the mask region, size word first, verbatim
    std::vector<uint8_t> data;     // the rows, verbatim
};

// The bytes of a bitmap record after its opcode.
std::vector<uint8_t> BitmapRecordBody(const BitmapRecordSpec& spec);

// QuickDraw regions: a rectangle (size 10), or a bounding box and scan lines, each a
// y and its inversion points (the terminators are added).
struct RegionLine {
    int16_t y = 0;
    std::vector<int16_t> xs;
};
std::vector<uint8_t> RectRegion(const PictRect& box);
std::vector<uint8_t> ScanLineRegion(const PictRect& box, const std::vector<RegionLine>& lines);

// Pixel values of `bits` bits (1, 2, 4, 8) packed most significant first into a row of
// rowBytes bytes (zero padding).
std::vector<uint8_t> PackPixelBits(const std::vector<uint8_t>& values, int bits, size_t rowBytes);

class PictWriter {
public:
    explicit PictWriter(const PictPrefix& prefix = PictPrefix{});

    // Leading opcodes.
    PictWriter& DefHilite();  // 0x001E
    // 0x00A1: kind, size, then `dataSize` bytes (0x5A...). padToEven adds the pad byte
    // real writers put after data of odd size (the size word does not count it).
    PictWriter& LongComment(uint16_t kind, uint16_t dataSize, bool padToEven);
    // 0x0001 with a rectangular region: size 10 and the bounding box (12 bytes in all).
    PictWriter& Clip(int16_t top, int16_t left, int16_t bottom, int16_t right);

    PictWriter& PackBitsRect(const PackBitsRectSpec& spec);
    PictWriter& DirectBitsRect(const DirectBitsRectSpec& spec);
    // The opcode (two bytes, one in a version-1 picture) and BitmapRecordBody(spec).
    PictWriter& Bitmap(const BitmapRecordSpec& spec);

    // A zero byte when the size is odd, so that the next opcode is at an even position.
    PictWriter& PadToEven();
    // Pads to even, writes OpEndPic 0x00FF and sets the picture size word at 512
    // (version 1: OpEndPic 0xFF, no padding).
    PictWriter& End();

    PictWriter& U8(uint8_t v);
    PictWriter& U16(uint16_t v);
    PictWriter& U32(uint32_t v);
    PictWriter& Raw(const std::vector<uint8_t>& bytes);

    size_t Size() const { return m_bytes.size(); }
    // Offset of the next byte to be written: the picture offset of a record about to be added.
    size_t Offset() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t>& MutableBytes() { return m_bytes; }
    void WriteTo(const std::string& path) const;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pictureStart = 0;  // 512 with the Macintosh header, else 0
    int m_version = 2;
};

// ---- Packed pixel data -------------------------------------------------------

// The chunk-count size of the width rule pictures made for the first version of
// this program carry: 8 bits 2 bytes from width 256, 16 bits from width 128, 32
// (and 24) bits always 2. Where QuickDraw's row length rule gives the other size,
// the decoder finds these from the data.
int ChunkCountBytes(int bits, int width);
// QuickDraw's chunk-count size: 2 bytes once the row length field exceeds 250.
int QuickDrawCountBytes(int rowBytes);

// PackBits runs of bytes: repeats of 3 or more become repeat runs (at most 128
// items), the rest literal runs (at most 128 items).
std::vector<uint8_t> PackBits8(const std::vector<uint8_t>& items);
// The same with 16-bit big-endian items (a repeat run carries one 2-byte item).
std::vector<uint8_t> PackBits16(const std::vector<uint16_t>& items);

// Run builders for odd cases: a literal run of the given items, a repeat run with
// flag byte `flag` (-1 … -128, giving 1 - flag copies).
std::vector<uint8_t> LiteralRun8(const std::vector<uint8_t>& items);
std::vector<uint8_t> RepeatRun8(int8_t flag, uint8_t item);
std::vector<uint8_t> RepeatRun16(int8_t flag, uint16_t item);

// Appends one chunk: its byte count (1 or 2 bytes, big-endian) and the run bytes.
void AppendChunk(std::vector<uint8_t>& out, const std::vector<uint8_t>& runs, int countBytes);

// One chunk per row.
std::vector<uint8_t> PackedIndexedRows(const std::vector<std::vector<uint8_t>>& rows, int countBytes);
std::vector<uint8_t> Packed16Rows(const std::vector<std::vector<uint16_t>>& rows, int countBytes);
// Plane rows: each row holds `planes` planes of `width` bytes back to back (for
// example red…, green…, blue…); one chunk per row with two-byte counts unless told.
std::vector<uint8_t> PackedPlaneRows(const std::vector<std::vector<uint8_t>>& rows, int countBytes = 2);

// A 16-bit pixel from 5-bit components.
constexpr uint16_t Rgb555(unsigned r5, unsigned g5, unsigned b5) {
    return static_cast<uint16_t>(((r5 & 31) << 10) | ((g5 & 31) << 5) | (b5 & 31));
}

}  // namespace testsupport
