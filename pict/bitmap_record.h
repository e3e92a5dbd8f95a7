// Bitmap records of a picture: BitsRect 0x90, BitsRgn 0x91, PackBitsRect 0x98,
// PackBitsRgn 0x99, DirectBitsRect 0x9A, DirectBitsRgn 0x9B. Version-1 pictures hold
// only BitMaps, under the opcodes 0x90, 0x91, 0x98 and 0x99.
//
// Parsing reads the record's fields and measures it (the walk steps past it by its
// length); decoding turns its pixels into a DecodedImage and, for the Rgn kinds, its
// mask region into a RegionMask. Both read only through a ByteReader over the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_reader.h"
#include "base/decoded_image.h"
#include "pict/picture_resolution.h"
#include "pict/quickdraw_rect.h"
#include "pict/quickdraw_region.h"

enum class BitmapKind : uint8_t {
    kBitsRect,        // 0x90: rows stored unpacked
    kBitsRgn,         // 0x91: rows unpacked, a mask region
    kPackBitsRect,    // 0x98: rows packed
    kPackBitsRgn,     // 0x99: rows packed, a mask region
    kDirectBitsRect,  // 0x9A: direct colour (version 2 only)
    kDirectBitsRgn,   // 0x9B: direct colour, a mask region (version 2 only)
};

// The kind of a bitmap opcode; false for any other opcode, and for 0x9A/0x9B in a
// version-1 picture.
bool BitmapKindOf(uint16_t opcode, int pictVersion, BitmapKind& kind);

// How the rows are stored, as the record's fields and size give it.
enum class RowPacking : uint8_t {
    kUnpacked,      // rowBytes bytes per row (BitsRect/BitsRgn, rowBytes < 8, direct packType 1)
    kPackBits,      // one counted chunk of byte runs per row (indexed, BitMaps)
    kWordRuns,      // one counted chunk of 16-bit runs per row (direct 16-bit, packType 3)
    kDroppedPad,    // 32-bit pixels stored as 3 bytes each, no counts (packType 2)
    kPlanes,        // counted chunks of byte runs, component planes per row (packType 4)
};

// Every field a later stage needs, as plain values. Offsets are from the first byte
// after the opcode (the start of the ByteReader given to ParseBitmapRecord).
struct BitmapRecord {
    BitmapKind kind = BitmapKind::kPackBitsRect;
    bool pixMap = false;       // rowBytes high bit set (always for the Direct kinds)
    int32_t rowBytes = 0;      // the row length with its flag bits removed
    BitmapRectangle bounds;    // the pixel map's bounds: width and height of its pixels
    int32_t pixelSize = 1;     // 1, 2, 4, 8 (indexed, BitMaps 1), 16 or 32 (direct; 24 read as 32)
    int32_t packType = 0;      // as stored (0 for BitMaps)
    int32_t componentCount = 1;
    RowPacking packing = RowPacking::kPackBits;
    int32_t chunkCountBytes = 1;  // 1 or 2 for the counted packings, chosen as decoding will read them
    PictResolution resolution;    // pixel maps: hRes and vRes as stored (zero for BitMaps)

    // Colour table (indexed pixel maps): entries as stored (size word + 1) at tableOffset,
    // 8 bytes each. 0 entries for BitMaps (black on white) and direct pixel maps.
    size_t tableOffset = 0;
    int32_t tableEntries = 0;

    BitmapRectangle srcRect;
    BitmapRectangle dstRect;
    int32_t mode = 0;

    // The mask region of the Rgn kinds: its first byte (the size word) and its size.
    bool hasMask = false;
    size_t maskOffset = 0;
    int32_t maskSize = 0;

    size_t pixelDataOffset = 0;  // first byte of the rows
    // Bytes from the start of the reader to the end of the rows, found by walking the
    // rows' byte counts (or rowBytes x height). A version-2 walk rounds it up to even
    // before the next opcode.
    size_t length = 0;
};

enum class BitmapParse : uint8_t {
    kOk,
    kCutShort,    // the data ends inside the fixed fields, the table, the region or the rows
    kImpossible,  // fields no picture can hold (depth, bounds, rowBytes too small for the width, ...)
};

// record: from the byte after the opcode to the end of the picture data. Nothing at or
// past its end is read. On kOk `out` describes the record; otherwise it holds what was
// read before the failure.
BitmapParse ParseBitmapRecord(ByteReader record, BitmapKind kind, BitmapRecord& out);

enum class BitmapDecode : uint8_t {
    kDecoded,   // `image` holds bounds.Width() x bounds.Height() pixels
    kTooLarge,  // more than maxPixels, or a size that overflows: nothing allocated
};

// Pixels of a parsed record: indexed depths and BitMaps give an indexed image (the
// colour table as palette, BitMaps black index 1 on white index 0), direct depths
// RGB. Damaged rows give wrong or zero pixels, never a failure; rows the data does not
// reach stay index 0 / black. For the Rgn kinds `mask` (when not null) receives the
// decoded region over dstRect.
BitmapDecode DecodeBitmapRecord(ByteReader record, const BitmapRecord& parsed, int64_t maxPixels,
                                DecodedImage& image, RegionMask* mask);

// Whether the record's pixels are direct colour (DecodeBitmapRecord gives RGB).
bool BitmapIsDirect(const BitmapRecord& parsed);

// Whether the record's bounds are a size DecodeBitmapRecord decodes under maxPixels.
bool BitmapWithinLimit(const BitmapRecord& parsed, int64_t maxPixels);

// The pixels DecodeBitmapRecord gives, written straight into the rows of a BMP image
// of the bounds' size (8-bit palette layout for indexed depths, 24-bit otherwise):
// `rows` is the first byte after the headers, stride * height bytes, all zero on
// entry. `image` receives the size, depth and palette, and no pixels. For a picture
// that is this one image, which would otherwise be decoded and then copied.
void DecodeBitmapRecordIntoBmp(ByteReader record, const BitmapRecord& parsed, DecodedImage& image, uint8_t* rows,
                               int32_t stride);
