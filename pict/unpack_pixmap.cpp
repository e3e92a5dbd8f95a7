// Pixel maps (PackBitsRect 8-bit indexed, DirectBitsRect 16/24/32-bit) into the
// picture's image: cleared pixels, palette, rows.
// Every read goes through a ByteReader over [record, record + pictLength), so short
// or damaged data ends the unpacking and keeps what was decoded; every write is at a
// column below the width of a row inside the buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/byte_reader.h"
#include "pict/chunk_counts.h"
#include "pict/decode_pict.h"
#include "pict/packbits_runs.h"

namespace {

constexpr int64_t kDirectPixelDataOffset = 70;  // DirectBitsRect: after both rectangles and the mode
constexpr int64_t kColourTableSizeOffset = 54;
constexpr int64_t kColourTableOffset = 56;
constexpr int64_t kColourEntryBytes = 8;
constexpr int64_t kRectsAndModeBytes = 18;  // source and destination rectangles, transfer mode
constexpr int32_t kPaletteEntries = 256;

struct Target {
    uint8_t* pixels;  // the image's pixel block
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t countBytes;  // the rows' chunk-count size; 0: found from the data
    // Rows are bottom-up: picture row r (0 = top) is block row height - 1 - r.
    uint8_t* Row(int32_t r) const { return pixels + int64_t{height - 1 - r} * stride; }
};

// Where the row length field sits in each record, and its flag bits (pixel map, and
// one QuickDraw keeps for itself) that are not part of the length.
constexpr size_t kIndexedRowBytesOffset = 2;
constexpr size_t kDirectRowBytesOffset = 6;
constexpr size_t kDirectComponentCountOffset = 36;
constexpr uint16_t kRowBytesMask = 0x3FFF;

// The row length field with its flag bits removed.
int64_t RowBytesField(ByteReader record, size_t rowBytesOffset) {
    return record.PeekU16(rowBytesOffset) & kRowBytesMask;
}

// The chunk-count size of the rows at `rows` (rowItems items each), unless the
// caller gave it.
int ChunkCountBytesOf(ByteReader rows, const Target& t, size_t itemBytes, int64_t rowItems, int64_t rowBytesField) {
    if (t.countBytes == 1 || t.countBytes == 2) return t.countBytes;
    return RecordChunkCounts(rows, t.height, itemBytes, rowItems, rowBytesField).countBytes;
}

// The 8- and 16-bit rows: from `pixelStart`, each row one chunk led by its count
// (one or two bytes); `unpackRow` gets the chunk and the BMP row it fills. The rows
// end at the picture's height or the data's end.
template <typename UnpackRow>
int32_t UnpackCountedRows(ByteReader record, const Target& t, size_t pixelStart, size_t rowBytesOffset,
                          size_t itemBytes, UnpackRow unpackRow) {
    const int64_t rowBytesField = RowBytesField(record, rowBytesOffset);
    record.SeekTo(pixelStart);
    const int countBytes = ChunkCountBytesOf(record, t, itemBytes, t.width, rowBytesField);
    int32_t r = 0;
    for (; r < t.height && !record.AtEnd(); ++r) {
        const uint32_t count = ReadChunkCount(record, countBytes);
        if (record.Overrun()) return r;
        unpackRow(record.Take(count), t.Row(r));
    }
    return r;
}

// 8-bit indexed. The colour table holds size + 1 entries as stored (the size word at
// +54); entry i gives palette entry i (its index value is not read). Entries beyond
// 256 are not kept, palette entries the table does not give stay 0, and the pixel
// data starts right after the table, the two rectangles and the mode. With a full
// 256-entry table this is offset 2122.
int32_t UnpackIndexed(ByteReader record, CImage& image, const Target& t) {
    const int64_t storedEntries = int64_t{record.PeekU16(kColourTableSizeOffset)} + 1;
    const int64_t kept = std::min<int64_t>(storedEntries, kPaletteEntries);
    int32_t entries = 0;
    for (int64_t i = 0; i < kept; ++i) {
        const size_t entry = static_cast<size_t>(kColourTableOffset + kColourEntryBytes * i);
        if (!record.CanRead(entry + kColourEntryBytes)) break;  // a table cut short keeps the entries it has
        // The high byte of each 16-bit component.
        image.Palette()[static_cast<size_t>(i)] =
            PaletteEntry{record.PeekU8(entry + 2), record.PeekU8(entry + 4), record.PeekU8(entry + 6)};
        entries = static_cast<int32_t>(i + 1);
    }
    image.SetPaletteSize(entries);

    const int64_t pixelStart = kColourTableOffset + kColourEntryBytes * storedEntries + kRectsAndModeBytes;
    if (static_cast<int64_t>(record.Remaining()) <= pixelStart || t.height <= 0 || t.width < 0) return 0;
    return UnpackCountedRows(record, t, static_cast<size_t>(pixelStart), kIndexedRowBytesOffset, 1,
                             [&](ByteReader chunk, uint8_t* row) { UnpackRuns8Into(chunk, row, t.width); });
}

// 16-bit direct pixels, blue first as BMP rows have them.
int32_t UnpackDirect16(ByteReader record, const Target& t) {
    if (static_cast<int64_t>(record.Remaining()) <= kDirectPixelDataOffset || t.height <= 0 || t.width < 0) return 0;
    return UnpackCountedRows(record, t, kDirectPixelDataOffset, kDirectRowBytesOffset, 2,
                             [&](ByteReader chunk, uint8_t* row) { UnpackRuns555Into<2>(chunk, row, t.width); });
}

// 32-bit (and 24-bit) direct: per row the red bytes of all pixels, then green, then
// blue. Row r, plane k and column x run across chunks; a row gives way to the next
// only at the start of a chunk, once its blue plane is full, and bytes arriving
// after that are dropped. A fourth plane (alpha first) therefore shifts the colours
// by one plane and its blue plane is dropped, as the historic decoding does.
int32_t UnpackPlanes(ByteReader record, const Target& t) {
    if (static_cast<int64_t>(record.Remaining()) <= kDirectPixelDataOffset || t.height <= 0 || t.width < 0) return 0;
    const int64_t rowBytesField = RowBytesField(record, kDirectRowBytesOffset);
    // Only the count size looks at the planes a row really holds (four with alpha).
    const int64_t storedPlanes = record.PeekU16(kDirectComponentCountOffset) == 4 ? 4 : 3;
    record.SeekTo(kDirectPixelDataOffset);
    const int countBytes = ChunkCountBytesOf(record, t, 1, storedPlanes * t.width, rowBytesField);
    // The items of a row run on from plane to plane (item i is column i % width of
    // plane i / width), so a row's planes are unpacked one after the other into
    // planeRow and laid into the BMP row, blue first, when the walk leaves the row.
    const int64_t rowItems = 3 * int64_t{t.width};
    std::vector<uint8_t> planeRow(static_cast<size_t>(rowItems), 0);
    int64_t filled = 0;
    auto layRow = [&](int32_t r) {
        if (filled == 0) return;  // nothing unpacked: the cleared row stays
        const uint8_t* red = planeRow.data();
        const uint8_t* green = red + t.width;
        const uint8_t* blue = green + t.width;
        uint8_t* out = t.Row(r);
        for (int64_t x = 0; x < t.width; ++x) {
            out[3 * x] = blue[x];
            out[3 * x + 1] = green[x];
            out[3 * x + 2] = red[x];
        }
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

int32_t UnpackPixMap(const uint8_t* record, int32_t pictLength, int32_t bits, int32_t countBytes, CImage& image) {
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

    ByteReader data = record != nullptr && pictLength > 0 ? ByteReader(record, static_cast<size_t>(pictLength))
                                                          : ByteReader();
    const Target target{image.Pixels(), width, height, stride, countBytes};
    switch (bits) {
    case 8:
        return indexed ? UnpackIndexed(data, image, target) : 0;
    case 16:
        return UnpackDirect16(data, target);
    case 24:  // a 24-bit direct pixel map is stored in planes like a 32-bit one
    case 32:
        return UnpackPlanes(data, target);
    default:
        return 0;  // no other depth passes the scanner: cleared rows only
    }
}
