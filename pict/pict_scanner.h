// The PICT scanner: takes a file's bytes, finds where its picture starts (behind the
// 512-byte Macintosh header, at the start of the file, or behind a MacBinary
// header), walks its opcodes and says what it holds: one plain value with the
// picture's kind, frame, depth, size and every image record the walk found. Reading
// the file is the caller's (ReadPictFile reads one for it).
#pragma once

#include <cstdint>
#include <vector>

#include "base/result_codes.h"
#include "pict/bitmap_record.h"
#include "pict/drawing_list.h"
#include "pict/quicktime_image.h"

// Results of ScanPict (and of ReadPictFile), base/result_codes.h, in the order they
// are checked; their numbers are UserNumber's.
using enum ScanResult;

constexpr uint16_t kOpPackBitsRect = 0x0098;
constexpr uint16_t kOpDirectBitsRect = 0x009A;
constexpr uint16_t kOpCompressedQuickTime = 0x8200;
constexpr uint16_t kOpUncompressedQuickTime = 0x8201;

// The question "pixel map or compressed picture" is answered here, once: a picture
// whose first image record is a QuickTime record is compressed.
enum class PictKind : uint8_t { kPixelMap, kCompressed };

// A QuickTime record (0x8200): its fields as plain values, positions in the file data.
struct QuickTimeRecord {
    int32_t bandTop = 0;     // integer part of the vertical translation
    int32_t bandBottom = 0;  // bandTop + source rectangle bottom
    BitmapRectangle srcRect;
    int32_t matteSize = 0;
    int32_t maskSize = 0;
    int32_t descriptionOffset = 0;  // first byte of the image description
    ImageDescription description;
    int32_t dataOffset = 0;  // first byte of the compressed image data
    int32_t dataSize = 0;    // bytes of it inside the file data
    bool complete = false;   // the description and all the data it states are there
};

enum class ImageRecordKind : uint8_t { kBitmap, kQuickTime };

// One image the walk found, in drawing order.
struct PictImageRecord {
    ImageRecordKind kind = ImageRecordKind::kBitmap;
    uint16_t opcode = 0;
    int32_t offset = 0;   // the opcode's first byte in the file data
    int32_t length = 0;   // bytes from the opcode to the end of its data (a pad byte after it not counted)
    int32_t depth = 0;    // pixel size (bitmaps), description depth (QuickTime)
    BitmapRectangle bounds;
    BitmapRectangle srcRect;
    BitmapRectangle dstRect;
    BitmapRecord bitmap;  // kBitmap: every field of the record
    QuickTimeRecord quickTime;  // kQuickTime
    // The data ends inside the record: only the rows it holds are drawn.
    bool cutShort = false;
    // A bitmap drawn after a QuickTime record for readers without QuickTime: the index
    // of that record, -1 otherwise. It is drawn only when the record is not decoded.
    int32_t fallbackFor = -1;
};

struct PictScan {
    PictKind kind = PictKind::kPixelMap;
    int32_t version = 2;  // 1: one-byte opcodes; 2: two-byte, word-aligned
    int32_t start = 0;    // the picture size word's position in the file data
    int32_t end = 0;      // the end of the picture data (a MacBinary data fork may end early)
    // The rectangle the picture is drawn in: the picture frame, or for an extended
    // version-2 header its source rectangle (the frame at the picture's resolution)
    // unless the images' destinations fill the frame itself; for a stored frame that
    // is empty, the images' destinations.
    BitmapRectangle frame;
    BitmapRectangle storedFrame;  // the picture frame as the header stores it
    bool hasClip = false;
    BitmapRectangle clip;  // the last rectangle a Clip set before the first image
    int32_t bits = 0;      // the depth the decoder builds for (deepest source depth for the viewer)
    int32_t width = 0;
    int32_t height = 0;
    // One pixel map that the first decoding of this program read (8-bit packed, 16-bit
    // runs, 32-bit planes without alpha), drawn whole (source = bounds) and filling
    // the frame: decoded as it always was.
    bool historic = false;
    int32_t offset = 0;    // the first image record's opcode (the first QuickTime record)
    int32_t length = 0;    // bytes from it to the end of the file data
    std::vector<PictImageRecord> records;
    // The walk ran off the data (inside a record or between two) before OpEndPic.
    bool dataEndsEarly = false;
    // What an extended version-2 header says the picture's resolution is (zero
    // without one).
    PictResolution headerResolution;
    // Everything the picture draws, its images among them, in drawing order.
    DrawingList drawing;
};

// The whole scan of a file's bytes: the picture start, then the opcode walk. On 0
// `scan` describes the picture; after a failure it holds what was found before it.
// Nothing is read at or beyond data + size; the data must stay in place while the
// scan is used.
ScanResult ScanPict(const uint8_t* data, int32_t size, PictScan& scan);
