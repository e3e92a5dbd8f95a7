// Bitmap records: the fields of every BitsRect/BitsRgn/PackBits/DirectBits kind, the
// length of its rows, its pixels and its mask region, and the first version's reading
// of its one pixel map. Every read goes through a
// ByteReader over the record, every write is inside the image or mask sized for it.
#include "pict/bitmap_record.h"

#include <algorithm>
#include <cstring>

#include "pict/chunk_counts.h"
#include "pict/packbits_runs.h"

namespace {

// The row length field: the pixel-map flag, one bit QuickDraw keeps for itself, and
// the length.
constexpr uint16_t kPixMapFlag = 0x8000;
constexpr uint16_t kRowBytesMask = 0x3FFF;

// Offsets from the byte after the opcode. Indexed kinds: the row length, the
// bounds (at 2), then (pixel maps) the rest of the pixel map and the colour table, or
// (BitMaps) straight the rectangles. Direct kinds: a base address first, the
// bounds at 6.
constexpr size_t kIndexedRowBytes = 0;
constexpr size_t kIndexedPackType = 12;
constexpr size_t kIndexedPixelSize = 28;
constexpr size_t kIndexedComponentCount = 30;
constexpr size_t kIndexedResolution = 18;  // hRes, then vRes
constexpr size_t kDirectResolution = 22;
constexpr size_t kColourTableSize = 52;
constexpr size_t kColourTable = 54;
constexpr size_t kBitMapRects = 10;

constexpr size_t kDirectRowBytes = 4;
constexpr size_t kDirectPackType = 16;
constexpr size_t kDirectPixelSize = 32;
constexpr size_t kDirectComponentCount = 34;
constexpr size_t kDirectRects = 50;

constexpr size_t kColourEntryBytes = 8;
constexpr size_t kRectsAndModeBytes = 18;  // source and destination rectangles, transfer mode
constexpr int32_t kPaletteEntries = 256;

// Rows shorter than this are stored unpacked by the packing kinds.
constexpr int32_t kPackedRowsFrom = 8;

// Direct packing types as stored.
constexpr int32_t kPackTypeUnpacked = 1;
constexpr int32_t kPackTypeDroppedPad = 2;

bool IsRgnKind(BitmapKind kind) {
    return kind == BitmapKind::kBitsRgn || kind == BitmapKind::kPackBitsRgn || kind == BitmapKind::kDirectBitsRgn;
}
bool IsDirectKind(BitmapKind kind) {
    return kind == BitmapKind::kDirectBitsRect || kind == BitmapKind::kDirectBitsRgn;
}
bool IsUnpackedKind(BitmapKind kind) { return kind == BitmapKind::kBitsRect || kind == BitmapKind::kBitsRgn; }

// The bytes one row's pixels take at `bits` per pixel.
int64_t RowDataBytes(int32_t width, int32_t bits) { return (int64_t{width} * bits + 7) / 8; }

// Bytes per pixel of unpacked direct rows: 16-bit words, 32-bit pixels (pad first);
// a 24-bit pixel size is read as 32 unless the rows are too short for it.
int32_t UnpackedDirectPixelBytes(const BitmapRecord& rec) {
    if (rec.pixelSize == 16) return 2;
    if (rec.pixelSize == 24 && int64_t{rec.rowBytes} < int64_t{rec.bounds.Width()} * 4) return 3;
    return 4;
}

int32_t PlaneCount(const BitmapRecord& rec) { return rec.componentCount == 4 ? 4 : 3; }

// Planes of 24- and 32-bit rows (red, green, blue; with four components alpha
// first), tracked across chunks by row r, plane k and column x: a plane gives way
// to the next as soon as it is full, a row to the next at the end of the chunk that
// fills its last plane (what is left of that chunk is dropped). One chunk per row is
// how QuickDraw stores them; planes split over several chunks read the same way.
// The items of a row thus run on from plane to plane: item i of the row is column
// i % width of plane i / width, and items past the last plane are dropped. With
// `planeRow` (planes * width bytes, zero), each row's planes are unpacked into it and
// rowDone(r) is called for every row the chunks reach, finished or not, before the
// buffer is cleared for the next; without it the items are only counted. Returns
// the rows completed; `rows` ends after the last chunk read.
template <typename RowDone>
int32_t WalkPlanes(ByteReader& rows, int32_t width, int32_t height, int32_t planes, int countBytes, uint8_t* planeRow,
                   RowDone&& rowDone) {
    const int64_t rowItems = int64_t{width} * planes;
    int32_t r = 0;
    int64_t filled = 0;  // items of row r so far
    bool reached = false;
    while (r < height && !rows.AtEnd()) {
        const uint32_t count = ReadChunkCount(rows, countBytes);
        if (rows.Overrun()) break;
        ByteReader chunk = rows.Take(count);
        const int64_t room = rowItems - filled;
        const int64_t items = planeRow != nullptr ? UnpackRuns8Into(chunk, planeRow + filled, room) : CountRuns8(chunk);
        filled += std::min(items, room);
        reached = true;
        if (rows.Overrun()) break;  // a chunk the data cuts short does not finish its row
        if (filled >= rowItems) {
            if (planeRow != nullptr) {
                rowDone(r);
                std::memset(planeRow, 0, static_cast<size_t>(rowItems));
            }
            ++r;
            filled = 0;
            reached = false;
        }
    }
    if (reached && planeRow != nullptr) rowDone(r);
    return r;
}

// The end of counted rows: `height` chunks, each inside the data.
bool MeasureCountedRows(ByteReader& rows, int32_t height, int countBytes) {
    for (int32_t r = 0; r < height; ++r) {
        const uint32_t count = ReadChunkCount(rows, countBytes);
        if (rows.Overrun() || !rows.Skip(count)) return false;
    }
    return true;
}

// What one counted row of a record unpacks to: items of 1 byte (indexed bytes, or
// the bytes of all planes) or 2 (16-bit pixels).
struct CountedRow {
    int64_t items = 0;
    size_t itemBytes = 1;
};
CountedRow CountedRowOf(const BitmapRecord& rec) {
    const int32_t width = rec.bounds.Width();
    if (rec.packing == RowPacking::kWordRuns) return CountedRow{width, 2};
    if (rec.packing == RowPacking::kPlanes) return CountedRow{int64_t{width} * PlaneCount(rec), 1};
    return CountedRow{RowDataBytes(width, rec.pixelSize), 1};
}

// The packing, chunk-count size and length of the rows from out.pixelDataOffset.
BitmapParse MeasureRows(ByteReader record, BitmapRecord& out) {
    const int32_t width = out.bounds.Width();
    const int32_t height = out.bounds.Height();
    ByteReader rows = record;
    rows.SeekTo(out.pixelDataOffset);
    const bool direct = IsDirectKind(out.kind);

    if (IsUnpackedKind(out.kind)) {
        out.packing = RowPacking::kUnpacked;
    } else if (direct) {
        if (out.packType == kPackTypeUnpacked) {
            out.packing = RowPacking::kUnpacked;
        } else if (out.packType == kPackTypeDroppedPad && out.pixelSize != 16) {
            out.packing = RowPacking::kDroppedPad;
        } else {
            out.packing = out.pixelSize == 16 ? RowPacking::kWordRuns : RowPacking::kPlanes;
        }
    } else {
        out.packing = RowPacking::kPackBits;
    }
    const bool counted = out.packing != RowPacking::kUnpacked && out.packing != RowPacking::kDroppedPad;
    ChunkCounts counts;
    if (counted) {
        const CountedRow row = CountedRowOf(out);
        counts = RecordChunkCounts(rows, height, row.itemBytes, row.items, out.rowBytes);
        out.chunkCountBytes = counts.countBytes;
    }

    // Rows shorter than 8 bytes are stored unpacked, unless every row reads whole as a
    // packed chunk (a writer that packs every row, as pictures made by this program's
    // first version expect).
    if (!IsUnpackedKind(out.kind) && out.rowBytes < kPackedRowsFrom && out.packing != RowPacking::kUnpacked &&
        !(counted && counts.everyRowWhole)) {
        out.packing = RowPacking::kUnpacked;
        out.chunkCountBytes = 1;
    }
    // Rows that read whole one chunk each end where that reading ends (the planes of
    // such rows, too, give way to the next row at the end of each chunk).
    if (out.packing != RowPacking::kUnpacked && counted && counts.everyRowWhole) {
        out.length = counts.end;
        return BitmapParse::kOk;
    }

    switch (out.packing) {
    case RowPacking::kUnpacked:
    case RowPacking::kDroppedPad: {
        const int64_t rowLength =
            out.packing == RowPacking::kUnpacked ? int64_t{out.rowBytes} : int64_t{width} * 3;
        const int64_t total = rowLength * height;  // both below 2^31: no overflow in 64 bits
        if (static_cast<uint64_t>(total) > rows.Remaining()) return BitmapParse::kCutShort;
        out.length = out.pixelDataOffset + static_cast<size_t>(total);
        return BitmapParse::kOk;
    }
    case RowPacking::kPlanes: {
        const int32_t done = WalkPlanes(rows, width, height, PlaneCount(out), out.chunkCountBytes, nullptr,
                                        [](int32_t) {});
        if (done < height) return BitmapParse::kCutShort;
        out.length = rows.Offset();
        return BitmapParse::kOk;
    }
    case RowPacking::kPackBits:
    case RowPacking::kWordRuns:
        if (!MeasureCountedRows(rows, height, out.chunkCountBytes)) return BitmapParse::kCutShort;
        out.length = rows.Offset();
        return BitmapParse::kOk;
    }
    return BitmapParse::kImpossible;
}

bool ValidIndexedDepth(int32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }
bool ValidDirectDepth(int32_t bits) { return bits == 16 || bits == 24 || bits == 32; }

// ---- Pixels ---------------------------------------------------------------------

// The pixels each byte of a 1-, 2- or 4-bit row stands for, most significant bits
// first, as a table of 256 entries of 8 / bits pixels.
template <int Bits>
struct IndexExpansion {
    static constexpr int kPerByte = 8 / Bits;
    uint8_t pixels[256][kPerByte] = {};
    constexpr IndexExpansion() {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < kPerByte; ++i)
                pixels[b][i] = static_cast<uint8_t>((b >> (8 - Bits * (i + 1))) & ((1 << Bits) - 1));
    }
};

template <int Bits>
void ExpandIndexedBytes(const uint8_t* bytes, int64_t byteCount, int32_t width, uint8_t* row) {
    static constexpr IndexExpansion<Bits> kTable{};
    constexpr int kPerByte = IndexExpansion<Bits>::kPerByte;
    if (width <= 0) return;
    // Whole bytes first, then the pixels of a last byte the width cuts.
    const int64_t whole = std::min<int64_t>(width / kPerByte, byteCount);
    for (int64_t b = 0; b < whole; ++b) std::memcpy(row + b * kPerByte, kTable.pixels[bytes[b]], kPerByte);
    if (whole < byteCount) {
        const int64_t rest = width - whole * kPerByte;
        std::memcpy(row + whole * kPerByte, kTable.pixels[bytes[whole]], static_cast<size_t>(std::min<int64_t>(rest, kPerByte)));
    }
}

// Indexed pixels of one row of bytes, most significant bits first: as many as the
// width asks for and the bytes hold.
void ExpandIndexedRow(const uint8_t* bytes, int64_t byteCount, int32_t bits, int32_t width, uint8_t* row) {
    switch (bits) {
    case 8: std::memcpy(row, bytes, static_cast<size_t>(std::max<int64_t>(std::min<int64_t>(byteCount, width), 0))); return;
    case 4: ExpandIndexedBytes<4>(bytes, byteCount, width, row); return;
    case 2: ExpandIndexedBytes<2>(bytes, byteCount, width, row); return;
    case 1: ExpandIndexedBytes<1>(bytes, byteCount, width, row); return;
    default: return;
    }
}

// Where red and blue go in a 3-byte pixel of an image: blue first.
constexpr int kImageRed = 2;
constexpr int kImageBlue = 0;

// The colour table as palette (entry i gives palette entry i; entries past 256 are
// not kept, a table cut short keeps the entries it has). Returns the entries kept.
int32_t ReadPalette(ByteReader record, const BitmapRecord& rec, CImage& image) {
    const int64_t entries = std::min<int64_t>(std::max<int32_t>(rec.tableEntries, 0), kPaletteEntries);
    int32_t kept = 0;
    for (int64_t i = 0; i < entries; ++i) {
        const size_t entry = rec.tableOffset + kColourEntryBytes * static_cast<size_t>(i);
        if (!record.CanRead(entry + kColourEntryBytes)) break;
        // The high byte of each 16-bit component.
        image.Palette()[static_cast<size_t>(i)] =
            PaletteEntry{record.PeekU8(entry + 2), record.PeekU8(entry + 4), record.PeekU8(entry + 6)};
        ++kept;
    }
    return kept;
}

// The highest of n pixel values of `bits` bits: 16 lanes at a time (which the
// compiler turns into vector maxima), stopping once the depth's highest value is met.
int32_t HighestIndex(const uint8_t* pixels, size_t n, int32_t bits) {
    constexpr size_t kLanes = 16;
    constexpr size_t kBlock = 4096;
    const uint8_t top = static_cast<uint8_t>((1u << bits) - 1);
    uint8_t lanes[kLanes] = {};
    size_t i = 0;
    while (i + kLanes <= n) {
        const size_t end = i + std::min(kBlock, (n - i) / kLanes * kLanes);
        for (; i < end; i += kLanes)
            for (size_t j = 0; j < kLanes; ++j) lanes[j] = lanes[j] > pixels[i + j] ? lanes[j] : pixels[i + j];
        uint8_t highest = 0;
        for (size_t j = 0; j < kLanes; ++j) highest = std::max(highest, lanes[j]);
        if (highest == top) return top;
    }
    uint8_t highest = 0;
    for (size_t j = 0; j < kLanes; ++j) highest = std::max(highest, lanes[j]);
    for (; i < n; ++i) highest = std::max(highest, pixels[i]);
    return highest;
}

// One row of colour planes (red, green, blue, `width` bytes each, from `planes`) laid
// into an image row, blue first.
void LayColourPlanes(const uint8_t* planes, int32_t width, uint8_t* row) {
    for (int64_t x = 0; x < width; ++x) {
        row[3 * x + kImageRed] = planes[x];
        row[3 * x + 1] = planes[width + x];
        row[3 * x + kImageBlue] = planes[2 * int64_t{width} + x];
    }
}

// Where decoded rows go: an image's rows (bottom-up, blue first, padded), the whole
// of which is `area`. Every byte of the area starts as zero, and the decoders write
// only the pixels of the rows the data reaches.
struct PixelRows {
    uint8_t* first;  // row 0
    int64_t step;    // from one row to the next
    uint8_t* area;
    size_t areaBytes;
    uint8_t* Row(int32_t y) const { return first + int64_t{y} * step; }
};

void DecodeIndexed(ByteReader record, const BitmapRecord& rec, CImage& image, const PixelRows& out) {
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    const int32_t bits = rec.pixMap ? rec.pixelSize : 1;
    if (!ValidIndexedDepth(bits)) return;
    if (rec.pixMap) {
        image.SetPaletteSize(ReadPalette(record, rec, image));
    } else {
        // A BitMap: white 0, black 1.
        image.SetPaletteSize(2);
        image.Palette()[0] = PaletteEntry{0xFF, 0xFF, 0xFF};
    }

    const int64_t dataBytes = RowDataBytes(width, bits);
    ByteReader rows = record;
    if (!rows.SeekTo(rec.pixelDataOffset)) return;
    if (rec.packing == RowPacking::kUnpacked) {
        const int64_t rowBytes = std::max<int64_t>(rec.rowBytes, 0);
        for (int32_t y = 0; y < height && !rows.AtEnd(); ++y) {
            ByteReader row = rows.Take(static_cast<size_t>(rowBytes));
            ExpandIndexedRow(row.Position(), static_cast<int64_t>(row.Remaining()), bits, width, out.Row(y));
        }
    } else {
        std::vector<uint8_t> buffer(static_cast<size_t>(dataBytes));
        for (int32_t y = 0; y < height && !rows.AtEnd(); ++y) {
            const uint32_t count = ReadChunkCount(rows, rec.chunkCountBytes);
            if (rows.Overrun()) break;
            ByteReader chunk = rows.Take(count);
            const int64_t n = UnpackRuns8Into(chunk, buffer.data(), dataBytes);
            // A row its runs leave short reads 0 beyond them.
            if (n < dataBytes) std::memset(buffer.data() + n, 0, static_cast<size_t>(dataBytes - n));
            ExpandIndexedRow(buffer.data(), dataBytes, bits, width, out.Row(y));
        }
    }

    // Every index the rows hold has a palette entry (black where the table gives none).
    if (out.areaBytes > 0)
        image.SetPaletteSize(std::max(image.PaletteSize(), HighestIndex(out.area, out.areaBytes, bits) + 1));
}

void DecodeDirect(ByteReader record, const BitmapRecord& rec, int32_t width, int32_t height, const PixelRows& out) {
    constexpr int kRed = kImageRed;
    constexpr int kBlue = kImageBlue;
    if (!ValidDirectDepth(rec.pixelSize)) return;
    ByteReader rows = record;
    if (!rows.SeekTo(rec.pixelDataOffset)) return;

    switch (rec.packing) {
    case RowPacking::kUnpacked: {
        const int32_t pixelBytes = UnpackedDirectPixelBytes(rec);
        const int64_t rowBytes = std::max<int64_t>(rec.rowBytes, 0);
        for (int32_t y = 0; y < height && !rows.AtEnd(); ++y) {
            ByteReader data = rows.Take(static_cast<size_t>(rowBytes));
            uint8_t* row = out.Row(y);
            for (int32_t x = 0; x < width && data.CanRead(static_cast<size_t>(pixelBytes)); ++x) {
                uint8_t* px = row + 3 * x;
                if (pixelBytes == 2) {
                    Store555<kRed>(px, data.U16());
                    continue;
                }
                if (pixelBytes == 4) data.U8();  // pad or alpha
                px[kRed] = data.U8();
                px[1] = data.U8();
                px[kBlue] = data.U8();
            }
        }
        return;
    }
    case RowPacking::kDroppedPad:
        for (int32_t y = 0; y < height && !rows.AtEnd(); ++y) {
            ByteReader data = rows.Take(static_cast<size_t>(int64_t{width} * 3));
            uint8_t* row = out.Row(y);
            const size_t n = data.Remaining();
            // Byte i is channel i % 3 of pixel i / 3, a last pixel cut short included.
            const uint8_t* src = data.Position();
            for (size_t i = 0; i < n; ++i) row[i - i % 3 + (2 - i % 3)] = src[i];
        }
        return;
    case RowPacking::kWordRuns:
        for (int32_t y = 0; y < height && !rows.AtEnd(); ++y) {
            const uint32_t count = ReadChunkCount(rows, rec.chunkCountBytes);
            if (rows.Overrun()) return;
            ByteReader chunk = rows.Take(count);
            UnpackRuns555Into<kRed>(chunk, out.Row(y), width);
        }
        return;
    case RowPacking::kPlanes:
    case RowPacking::kPackBits: {
        // Alpha, when there is a fourth plane, comes first and is not kept.
        const int32_t planes = PlaneCount(rec);
        const int32_t firstColour = planes - 3;
        std::vector<uint8_t> planeRow(static_cast<size_t>(int64_t{width} * planes), 0);
        const uint8_t* colour = planeRow.data() + int64_t{width} * firstColour;
        WalkPlanes(rows, width, height, planes, rec.chunkCountBytes, planeRow.data(),
                   [&](int32_t r) { LayColourPlanes(colour, width, out.Row(r)); });
        return;
    }
    }
}

}  // namespace

bool BitmapKindOf(uint16_t opcode, int pictVersion, BitmapKind& kind) {
    switch (opcode) {
    case 0x0090: kind = BitmapKind::kBitsRect; return true;
    case 0x0091: kind = BitmapKind::kBitsRgn; return true;
    case 0x0098: kind = BitmapKind::kPackBitsRect; return true;
    case 0x0099: kind = BitmapKind::kPackBitsRgn; return true;
    case 0x009A:
        if (pictVersion == 1) return false;
        kind = BitmapKind::kDirectBitsRect;
        return true;
    case 0x009B:
        if (pictVersion == 1) return false;
        kind = BitmapKind::kDirectBitsRgn;
        return true;
    default:
        return false;
    }
}

BitmapParse ParseBitmapRecord(ByteReader record, BitmapKind kind, BitmapRecord& out) {
    out = BitmapRecord{};
    out.kind = kind;
    ByteReader r = record;
    size_t rectsOffset = 0;

    if (IsDirectKind(kind)) {
        r.SeekTo(kDirectRowBytes);
        const uint16_t rowBytes = r.U16();
        out.pixMap = true;
        out.rowBytes = rowBytes & kRowBytesMask;
        out.bounds = ReadRect(r);
        out.packType = record.PeekU16(kDirectPackType);
        out.pixelSize = record.PeekU16(kDirectPixelSize);
        out.componentCount = record.PeekU16(kDirectComponentCount);
        out.resolution = PictResolution{record.PeekU32(kDirectResolution), record.PeekU32(kDirectResolution + 4)};
        if (r.Overrun() || !record.CanRead(kDirectRects)) return BitmapParse::kCutShort;
        if (!ValidDirectDepth(out.pixelSize)) return BitmapParse::kImpossible;
        rectsOffset = kDirectRects;
    } else {
        r.SeekTo(kIndexedRowBytes);
        const uint16_t rowBytes = r.U16();
        out.pixMap = (rowBytes & kPixMapFlag) != 0;
        out.rowBytes = rowBytes & kRowBytesMask;
        out.bounds = ReadRect(r);
        if (r.Overrun()) return BitmapParse::kCutShort;
        if (out.pixMap) {
            out.packType = record.PeekU16(kIndexedPackType);
            out.pixelSize = record.PeekU16(kIndexedPixelSize);
            out.componentCount = record.PeekU16(kIndexedComponentCount);
            out.resolution = PictResolution{record.PeekU32(kIndexedResolution), record.PeekU32(kIndexedResolution + 4)};
            const int16_t tableSize = record.PeekS16(kColourTableSize);
            if (!record.CanRead(kColourTable)) return BitmapParse::kCutShort;
            if (!ValidIndexedDepth(out.pixelSize) || tableSize < -1) return BitmapParse::kImpossible;
            out.tableOffset = kColourTable;
            out.tableEntries = int32_t{tableSize} + 1;
            rectsOffset = kColourTable + kColourEntryBytes * static_cast<size_t>(out.tableEntries);
        } else {
            out.pixelSize = 1;
            rectsOffset = kBitMapRects;
        }
    }

    const int32_t width = out.bounds.Width();
    const int32_t height = out.bounds.Height();
    if (width <= 0 || height <= 0 || out.rowBytes < RowDataBytes(width, out.pixelSize))
        return BitmapParse::kImpossible;

    r.SeekTo(rectsOffset);
    out.srcRect = ReadRect(r);
    out.dstRect = ReadRect(r);
    out.mode = r.U16();
    if (r.Overrun()) return BitmapParse::kCutShort;
    size_t pixelStart = rectsOffset + kRectsAndModeBytes;

    if (IsRgnKind(kind)) {
        out.hasMask = true;
        out.maskOffset = pixelStart;
        out.maskSize = r.U16();
        if (r.Overrun()) return BitmapParse::kCutShort;
        if (out.maskSize < kRegionHeaderBytes) return BitmapParse::kImpossible;
        if (!record.CanRead(pixelStart + static_cast<size_t>(out.maskSize))) return BitmapParse::kCutShort;
        pixelStart += static_cast<size_t>(out.maskSize);
    }
    out.pixelDataOffset = pixelStart;
    return MeasureRows(record, out);
}

bool BitmapIsDirect(const BitmapRecord& parsed) { return IsDirectKind(parsed.kind); }

bool BitmapWithinLimit(const BitmapRecord& parsed, int64_t maxPixels) {
    const int64_t width = int64_t{parsed.bounds.right} - parsed.bounds.left;
    const int64_t height = int64_t{parsed.bounds.bottom} - parsed.bounds.top;
    return width > 0 && height > 0 && width <= maxPixels / height;
}

BitmapDecode DecodeBitmapRecord(ByteReader record, const BitmapRecord& parsed, int64_t maxPixels,
                                CImage& image, RegionMask* mask) {
    const int64_t width = int64_t{parsed.bounds.right} - parsed.bounds.left;
    const int64_t height = int64_t{parsed.bounds.bottom} - parsed.bounds.top;
    const bool direct = IsDirectKind(parsed.kind);
    if (!BitmapWithinLimit(parsed, maxPixels)) return BitmapDecode::kTooLarge;

    // The mask first: a region whose part of the destination is too large allocates
    // nothing, and neither does the image.
    if (mask != nullptr) {
        *mask = RegionMask{};
        const bool destination = int64_t{parsed.dstRect.right} > parsed.dstRect.left &&
                                 int64_t{parsed.dstRect.bottom} > parsed.dstRect.top;
        ByteReader region = record;
        if (parsed.hasMask && destination && region.SeekTo(parsed.maskOffset) &&
            !DecodeRegion(region.Take(static_cast<size_t>(std::max(parsed.maskSize, 0))), parsed.dstRect, maxPixels,
                          *mask))
            return BitmapDecode::kTooLarge;
    }

    const int32_t bits = parsed.pixMap ? parsed.pixelSize : 1;
    const PixelFormat format = direct      ? PixelFormat::kBgr24
                               : bits == 1 ? PixelFormat::kIndexed1
                               : bits == 2 ? PixelFormat::kIndexed2
                               : bits == 4 ? PixelFormat::kIndexed4
                                           : PixelFormat::kIndexed8;
    if (!image.Reset(format, static_cast<int32_t>(width), static_cast<int32_t>(height))) return BitmapDecode::kTooLarge;
    std::memset(image.Pixels(), 0, static_cast<size_t>(image.PixelBytes()));
    const PixelRows rows{image.Row(0), -int64_t{image.Stride()}, image.Pixels(),
                         static_cast<size_t>(image.PixelBytes())};
    if (direct) {
        DecodeDirect(record, parsed, image.Width(), image.Height(), rows);
    } else {
        DecodeIndexed(record, parsed, image, rows);
    }
    return BitmapDecode::kDecoded;
}

// ---- The first version's pixel map ---------------------------------------------
//
// The one pixel map a picture of the first version's kind is (PictScan::historic: an
// 8-bit PackBitsRect, 16-bit word runs or three 8-bit planes, drawn whole), read as
// that version read it, so that those pictures keep their bytes. Where its reading
// differs from DecodeIndexed and DecodeDirect, these are its quirks:
// - kFirstVersionTableSize: the colour table's size word is read unsigned, so 0xFFFF
//   is a table of 65536 entries (the rows then lie past the data), where the parser
//   takes it as an empty table;
// - kFirstVersionPlaneWalk: a row of planes gives way to the next only at the start of
//   a chunk once its blue plane is full (bytes after that are dropped), and three
//   planes are read whatever the component count;
// - kFirstVersionRowsReached: the rows reached are the rows its chunks began, a row of
//   planes cut short included;
// - rows are always counted chunks, never the unpacked rows of a short row length.
// The fields come from the same places the parser reads them (the offsets above).

namespace {

constexpr int64_t kFirstVersionDirectRows = int64_t{kDirectRects} + int64_t{kRectsAndModeBytes};

struct FirstVersionTarget {
    CImage& image;
    int32_t width;  // the image's
    int32_t height;
    int32_t countBytes;  // the rows' chunk-count size; 0: found from the data
    uint8_t* Row(int32_t r) const { return image.Row(r); }
};

// The row length field with its flag bits removed.
int64_t RowBytesField(ByteReader record, size_t rowBytesOffset) {
    return record.PeekU16(rowBytesOffset) & kRowBytesMask;
}

// The chunk-count size of the rows at `rows` (rowItems items each), unless the
// caller gave it.
int FirstVersionCountBytes(ByteReader rows, const FirstVersionTarget& t, size_t itemBytes, int64_t rowItems, int64_t rowBytesField) {
    if (t.countBytes == 1 || t.countBytes == 2) return t.countBytes;
    return RecordChunkCounts(rows, t.height, itemBytes, rowItems, rowBytesField).countBytes;
}

// The 8- and 16-bit rows: from `pixelStart`, each row one chunk led by its count
// (one or two bytes); `unpackRow` gets the chunk and the image row it fills. The rows
// end at the picture's height or the data's end.
template <typename UnpackRow>
int32_t FirstVersionCountedRows(ByteReader record, const FirstVersionTarget& t, size_t pixelStart, size_t rowBytesOffset,
                          size_t itemBytes, UnpackRow unpackRow) {
    const int64_t rowBytesField = RowBytesField(record, rowBytesOffset);
    record.SeekTo(pixelStart);
    const int countBytes = FirstVersionCountBytes(record, t, itemBytes, t.width, rowBytesField);
    int32_t r = 0;
    for (; r < t.height && !record.AtEnd(); ++r) {
        const uint32_t count = ReadChunkCount(record, countBytes);
        if (record.Overrun()) return r;
        unpackRow(record.Take(count), t.Row(r));
    }
    return r;
}

// 8-bit indexed. The colour table holds size + 1 entries as stored; entry i gives
// palette entry i (its index value is not read). Entries beyond 256 are not kept,
// palette entries the table does not give stay 0, and the pixel data starts right
// after the table, the two rectangles and the mode. With a full 256-entry table this
// is 2120 bytes after the opcode.
int32_t FirstVersionIndexed(ByteReader record, const FirstVersionTarget& t) {
    CImage& image = t.image;
    // The size word read unsigned: 0xFFFF is 65536 entries, not an empty table.
    const int64_t storedEntries = int64_t{record.PeekU16(kColourTableSize)} + 1;
    const int64_t kept = std::min<int64_t>(storedEntries, kPaletteEntries);
    int32_t entries = 0;
    for (int64_t i = 0; i < kept; ++i) {
        const size_t entry = kColourTable + kColourEntryBytes * static_cast<size_t>(i);
        if (!record.CanRead(entry + kColourEntryBytes)) break;  // a table cut short keeps the entries it has
        // The high byte of each 16-bit component.
        image.Palette()[static_cast<size_t>(i)] =
            PaletteEntry{record.PeekU8(entry + 2), record.PeekU8(entry + 4), record.PeekU8(entry + 6)};
        entries = static_cast<int32_t>(i + 1);
    }
    image.SetPaletteSize(entries);

    const int64_t pixelStart = int64_t{kColourTable} + int64_t{kColourEntryBytes} * storedEntries +
                               int64_t{kRectsAndModeBytes};
    if (static_cast<int64_t>(record.Remaining()) <= pixelStart || t.height <= 0 || t.width < 0) return 0;
    return FirstVersionCountedRows(record, t, static_cast<size_t>(pixelStart), kIndexedRowBytes, 1,
                             [&](ByteReader chunk, uint8_t* row) { UnpackRuns8Into(chunk, row, t.width); });
}

// 16-bit direct pixels, blue first as the image's rows have them.
int32_t FirstVersionDirect16(ByteReader record, const FirstVersionTarget& t) {
    if (static_cast<int64_t>(record.Remaining()) <= kFirstVersionDirectRows || t.height <= 0 || t.width < 0) return 0;
    return FirstVersionCountedRows(record, t, kFirstVersionDirectRows, kDirectRowBytes, 2,
                             [&](ByteReader chunk, uint8_t* row) { UnpackRuns555Into<2>(chunk, row, t.width); });
}

// 32-bit (and 24-bit) direct: per row the red bytes of all pixels, then green, then
// blue. Row r, plane k and column x run across chunks; a row gives way to the next
// only at the start of a chunk, once its blue plane is full, and bytes arriving
// after that are dropped. A fourth plane (alpha first) therefore shifts the colours
// by one plane and its blue plane is dropped, as the first version did (no picture
// it is used for has one: the scan takes only three-component maps as the first
// version's).
int32_t FirstVersionPlanes(ByteReader record, const FirstVersionTarget& t) {
    if (static_cast<int64_t>(record.Remaining()) <= kFirstVersionDirectRows || t.height <= 0 || t.width < 0) return 0;
    const int64_t rowBytesField = RowBytesField(record, kDirectRowBytes);
    // Only the count size looks at the planes a row really holds (four with alpha).
    const int64_t storedPlanes = record.PeekU16(kDirectComponentCount) == 4 ? 4 : 3;
    record.SeekTo(kFirstVersionDirectRows);
    const int countBytes = FirstVersionCountBytes(record, t, 1, storedPlanes * t.width, rowBytesField);
    // The items of a row run on from plane to plane (item i is column i % width of
    // plane i / width), so a row's planes are unpacked one after the other into
    // planeRow and laid into the image row, blue first, when the walk leaves the row.
    const int64_t rowItems = 3 * int64_t{t.width};
    std::vector<uint8_t> planeRow(static_cast<size_t>(rowItems), 0);
    int64_t filled = 0;
    auto layRow = [&](int32_t r) {
        if (filled == 0) return;  // nothing unpacked: the cleared row stays
        LayColourPlanes(planeRow.data(), t.width, t.Row(r));
        std::memset(planeRow.data(), 0, static_cast<size_t>(rowItems));
        filled = 0;
    };
    int32_t r = 0;
    int32_t k = 0;
    int64_t x = 0;
    while (r < t.height && !record.AtEnd()) {
        const uint32_t count = ReadChunkCount(record, countBytes);
        if (record.Overrun()) {
            layRow(r);
            return r + (k > 0 || x > 0 ? 1 : 0);
        }
        ByteReader chunk = record.Take(count);
        if (x >= t.width) {
            x = 0;
            if (++k == 3) {
                k = 0;
                layRow(r);
                ++r;
            }
        }
        if (r >= t.height) return t.height;
        if (t.width == 0) continue;  // no items are kept; the planes still turn per chunk
        filled = k * int64_t{t.width} + x;
        const int64_t items = UnpackRuns8Into(chunk, planeRow.data() + filled, rowItems - filled);
        filled += std::min(items, rowItems - filled);
        // A full plane gives way to the next at once; the last one stays full until
        // the next chunk moves the row on.
        if (filled == rowItems) {
            k = 2;
            x = t.width;
        } else {
            k = static_cast<int32_t>(filled / t.width);
            x = filled % t.width;
        }
    }
    layRow(r);
    return r + (r < t.height && (k > 0 || x > 0) ? 1 : 0);
}

}  // namespace

int32_t DecodeFirstVersionPixMap(ByteReader record, const BitmapRecord* parsed, int32_t bits, CImage& image) {
    if (image.Empty()) return 0;
    const bool indexed = bits == 8 && image.Indexed();
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    const int32_t stride = image.Stride();

    // Every byte of the pixel rows (padding included) and of the palette is defined
    // before any data is unpacked.
    std::memset(image.Pixels(), 0, static_cast<size_t>(image.PixelBytes()));
    image.Palette() = {};
    image.SetPaletteSize(0);

    // Rows are only written when each fits its stride; an image of another layout
    // than the depth's (indexed for a direct depth) is left cleared.
    const int64_t rowBytes = int64_t{width} * (indexed ? 1 : 3);
    if (rowBytes > stride) return 0;

    // The parsed record has found its rows' chunk-count size already.
    const int32_t countBytes = parsed != nullptr ? parsed->chunkCountBytes : 0;
    const FirstVersionTarget target{image, width, height, countBytes};
    switch (bits) {
    case 8:
        return indexed ? FirstVersionIndexed(record, target) : 0;
    case 16:
        return FirstVersionDirect16(record, target);
    case 24:  // a 24-bit direct pixel map is stored in planes like a 32-bit one
    case 32:
        return FirstVersionPlanes(record, target);
    default:
        return 0;  // no other depth passes the scanner: cleared rows only
    }
}
