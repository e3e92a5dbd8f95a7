// QuickDraw's region, read once for every use: a size word counting the whole
// region, its bounding box, and for a region that is not simply that box (a size of
// more than 10 bytes) its scan lines: a y, then pairs of x inversion points ending
// 0x7FFF, the last line followed by 0x7FFF. Each listed line flips the inside of the
// columns between its point pairs from that line down. The bitmap records' mask
// regions are decoded here into a mask; the drawing recorder reads clips and region
// shapes through the same header and line readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_reader.h"
#include "pict/quickdraw_rect.h"

constexpr int32_t kRegionHeaderBytes = 10;  // size word and bounding box
constexpr int16_t kRegionEnd = 0x7FFF;      // ends a line's points, and the lines

struct RegionHeader {
    uint16_t size = 0;  // bytes of the whole region, header included
    BitmapRectangle box;
};

// The header at the reader's position; the reader moves past it. False when the data
// ends inside it or its size is too small to hold it.
inline bool ReadRegionHeader(ByteReader& region, RegionHeader& out) {
    out.size = region.U16();
    out.box = ReadRect(region);
    return !region.Overrun() && out.size >= kRegionHeaderBytes;
}

// The scan-line bytes of a region whose header was just read (possibly fewer than
// the size says, when the data ends first).
inline ByteReader RegionLines(ByteReader& region, const RegionHeader& header) {
    return region.Take(static_cast<size_t>(header.size - kRegionHeaderBytes));
}

// The next scan line of `lines`: its y and its points as stored. False when the lines
// are over: at the end mark, or with fewer than two bytes left. `ended` says whether
// the line's own end mark was reached; a line without it is the last the data holds.
inline bool NextRegionLine(ByteReader& lines, int32_t& y, std::vector<int16_t>& points, bool& ended) {
    points.clear();
    ended = false;
    if (!lines.CanRead(2)) return false;
    y = lines.S16();
    if (y == kRegionEnd) return false;
    while (lines.CanRead(2)) {
        const int16_t x = lines.S16();
        if (x == kRegionEnd) {
            ended = true;
            break;
        }
        points.push_back(x);
    }
    return true;
}

// A mask region decoded over the destination rectangle: one byte per destination
// point (in the picture's frame units), 1 inside the region, 0 outside. Points
// outside `area` are outside the region.
struct RegionMask {
    BitmapRectangle area;  // the part of the destination rectangle inside the region's bounding box
    std::vector<uint8_t> inside;  // area.Width() x area.Height(), rows top-down
    bool Inside(int32_t x, int32_t y) const {
        if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return false;
        return inside[static_cast<size_t>(int64_t{y - area.top} * area.Width() + (x - area.left))] != 0;
    }
};

// region: the size word onwards. False when `destination` is empty or its part
// inside the region's bounding box is larger than maxPixels (nothing allocated). A
// region too short for its header has nothing inside; a damaged scan line (the data
// ends inside it, a lone inversion point, lines out of order) ends the decoding and
// the rows from it on keep the state of the lines before it.
bool DecodeRegion(ByteReader region, const BitmapRectangle& destination, int64_t maxPixels, RegionMask& out);
