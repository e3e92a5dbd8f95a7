#include "pict/pict_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/bmp_image.h"
#include "base/byte_reader.h"
#include "base/limits.h"
#include "pict/compose_picture.h"
#include "pict/pict_opcode_walk.h"
#include "pict/pict_scan_steps.h"

namespace {

// The picture size word and frame take 10 bytes; the opcodes follow.
constexpr int32_t kFrameBytes = 10;
constexpr int32_t kMacHeaderBytes = 512;
constexpr int32_t kMacBinaryHeaderBytes = 128;
// Version 2: 00 11 02 FF, the header opcode 0C 00 and its 24 bytes.
constexpr int32_t kVersion2HeaderBytes = 6 + 24;
constexpr int32_t kVersion1HeaderBytes = 2;  // 11 01

// The 16-bit value at an absolute position of the file data; 0 with the reader's
// overrun flag set when fewer than two bytes lie there.
uint16_t ValueAt(ByteReader& file, int64_t pos) {
    if (pos < 0 || !file.SeekTo(static_cast<size_t>(pos))) return 0;
    return file.PeekU16();
}

// The rectangle at an absolute position of the file data.
BitmapRectangle RectInFile(ByteReader& file, int64_t pos) {
    if (pos < 0 || !file.SeekTo(static_cast<size_t>(pos))) return BitmapRectangle{};
    return ReadRect(file);
}

bool KnownHeaderVersion(uint16_t version) {
    return version == 0xFFFF || version == 0xFFFE || version == 0x0000 || version == 0x0001 || version == 0x0002;
}

// Version 2 at `start`: 00 11 02 FF 0C 00 after the frame, then a known version word.
bool Version2At(ByteReader& file, int64_t start) {
    const int64_t p = start + kFrameBytes;
    if (!file.SeekTo(static_cast<size_t>(p)) || !file.CanRead(8)) return false;
    return file.PeekU16(0) == 0x0011 && file.PeekU16(2) == 0x02FF && file.PeekU16(4) == 0x0C00 &&
           KnownHeaderVersion(file.PeekU16(6));
}
bool Version1At(ByteReader& file, int64_t start) {
    const int64_t p = start + kFrameBytes;
    return file.SeekTo(static_cast<size_t>(p)) && file.CanRead(2) && file.PeekU16(0) == 0x1101;
}

// A MacBinary header: a zero byte, a name of 1 to 63 bytes, a zero byte at 74 and
// the file type PICT at 65. The data fork length at 83 bounds the picture.
bool MacBinaryPict(ByteReader& file, int32_t size, int32_t& end) {
    if (!file.SeekTo(0) || !file.CanRead(kMacBinaryHeaderBytes)) return false;
    const uint8_t nameLength = file.PeekU8(1);
    if (file.PeekU8(0) != 0 || nameLength < 1 || nameLength > 63 || file.PeekU8(74) != 0) return false;
    if (file.PeekU32(65) != FourCC('P', 'I', 'C', 'T')) return false;
    const uint32_t dataFork = file.PeekU32(83);
    const int64_t forkEnd = int64_t{kMacBinaryHeaderBytes} + dataFork;
    end = forkEnd < size ? static_cast<int32_t>(forkEnd) : size;
    return true;
}

ScanResult LegacyHeaderCode(const uint8_t* data, int32_t size) {
    ByteReader prefix(data, data + (size > 0 ? size : 0));
    if (!prefix.CanRead(kPictPrefixSize)) return kScanShort;
    if (prefix.PeekU8(526) != 0x0C || prefix.PeekU8(527) != 0x00) return kScanNoHeaderOpcode;
    if (!KnownHeaderVersion(prefix.PeekU16(528))) return kScanBadVersion;
    return kScanOk;
}

bool WideOpen(const BitmapRectangle& r) {
    return r.top <= -32767 || r.left <= -32767 || r.bottom >= 32767 || r.right >= 32767;
}

bool Covers(const BitmapRectangle& outer, const BitmapRectangle& inner) {
    return outer.top <= inner.top && outer.left <= inner.left && outer.bottom >= inner.bottom &&
           outer.right >= inner.right;
}

// How far apart two rectangles' edges are, in all.
int64_t EdgeDistance(const BitmapRectangle& a, const BitmapRectangle& b) {
    const auto d = [](int32_t u, int32_t v) { return u > v ? int64_t{u} - v : int64_t{v} - u; };
    return d(a.top, b.top) + d(a.left, b.left) + d(a.bottom, b.bottom) + d(a.right, b.right);
}

// The bounding box of the destinations of the images drawn (placeholders for
// readers without QuickTime and empty destinations left out); false when there is none.
bool ImagesBox(const std::vector<PictImageRecord>& records, BitmapRectangle& box) {
    bool any = false;
    for (const PictImageRecord& r : records) {
        if (r.fallbackFor >= 0 || r.dstRect.Width() <= 0 || r.dstRect.Height() <= 0) continue;
        if (!any) box = r.dstRect;
        any = true;
        box.top = std::min(box.top, r.dstRect.top);
        box.left = std::min(box.left, r.dstRect.left);
        box.bottom = std::max(box.bottom, r.dstRect.bottom);
        box.right = std::max(box.right, r.dstRect.right);
    }
    return any;
}

// The rectangle an extended version-2 picture's destinations are in. Its header's
// source rectangle is the frame at the picture's resolution, and pictures made at
// that resolution place their images in it; some writers keep the frame's own
// coordinates (72 dpi) instead, and say the resolution only in the header. Either
// way the images are drawn once each, at their own scale: the rectangle is the one
// of the two that the images' destinations fill (the closer to their bounding box;
// the source rectangle when they are as close).
BitmapRectangle CoordinateFrame(const BitmapRectangle& frame, const BitmapRectangle& headerSource,
                                const std::vector<PictImageRecord>& records) {
    if (SameRectangle(frame, headerSource) || frame.Width() <= 0 || frame.Height() <= 0) return headerSource;
    BitmapRectangle box;
    return ImagesBox(records, box) && EdgeDistance(box, frame) < EdgeDistance(box, headerSource) ? frame
                                                                                                  : headerSource;
}

bool ValidDepth(const BitmapRecord& bitmap) {
    const int32_t d = bitmap.pixelSize;
    if (bitmap.kind == BitmapKind::kDirectBitsRect || bitmap.kind == BitmapKind::kDirectBitsRgn)
        return d == 16 || d == 24 || d == 32;
    return d == 1 || d == 2 || d == 4 || d == 8;
}

// The pixel maps the first decoding of this program read, as it read them: an 8-bit
// packed indexed map, 16-bit word runs or three 8-bit planes, no mask.
bool ReadAsFirstDecoded(const PictImageRecord& r) {
    const BitmapRecord& b = r.bitmap;
    if (r.kind != ImageRecordKind::kBitmap || !b.pixMap) return false;
    if (r.opcode == kOpPackBitsRect) return b.pixelSize == 8 && b.packing == RowPacking::kPackBits;
    if (r.opcode != kOpDirectBitsRect) return false;
    if (b.pixelSize == 16) return b.packing == RowPacking::kWordRuns;
    return b.packing == RowPacking::kPlanes && b.componentCount == 3;
}

// The canvas of a picture of several images, as their composition will make it.
void CanvasSize(const PictScan& scan, int64_t& width, int64_t& height) {
    std::vector<PlacedImage> placed;
    for (const PictImageRecord& r : scan.records) {
        if (r.fallbackFor >= 0) continue;
        PlacedImage p;
        p.srcRect = r.kind == ImageRecordKind::kBitmap ? r.srcRect : r.bounds;
        p.imageBounds = r.bounds;
        p.dstRect = r.dstRect;
        placed.push_back(p);
    }
    if (!ComposedCanvasSize(scan.frame, placed.data(), static_cast<int32_t>(placed.size()), width, height)) {
        width = 0;
        height = 0;
    }
}

// Refused before anything is allocated for the image: a picture with no area
// (including a compressed picture without a Clip or frame) or one whose BMP would
// exceed kMaxBmpImageBytes.
ScanResult SizeLimitCode(int32_t bits, int32_t width, int32_t height) {
    BmpLayout layout;
    return BmpImageLayout(bits, width, height, layout) ? kScanOk : kScanBadSize;
}

// What the walk found, kept in the scan.
void TakeWalk(OpcodeWalk& walk, PictScan& scan) {
    scan.hasClip = walk.hasClip;
    scan.clip = walk.clip;
    scan.records = std::move(walk.records);
    scan.dataEndsEarly = walk.end == WalkEnd::kRunsPast || walk.end == WalkEnd::kEndOfData;
    scan.drawing = std::move(walk.drawing);
}

// A picture without images that draws: lines, shapes and text over the frame.
ScanResult ScanDrawingOnly(const PictStart& where, PictScan& scan) {
    scan.kind = PictKind::kPixelMap;
    scan.bits = 24;
    scan.offset = where.firstOpcode;
    scan.length = where.end - where.firstOpcode;
    scan.width = scan.frame.Width();
    scan.height = scan.frame.Height();
    return SizeLimitCode(24, scan.width, scan.height);
}

// A picture that draws nothing: the historic depth and size codes for a first
// bitmap no decoder here reads, else "bad opcode".
ScanResult NothingDrawnCode(const OpcodeWalk& walk, PictScan& scan) {
    if (!walk.impossibleBitmap) return kScanBadOpcode;
    const BitmapRecord& bad = walk.impossible;
    scan.bits = bad.pixelSize;
    scan.width = bad.bounds.Width();
    scan.height = bad.bounds.Height();
    return ValidDepth(bad) ? kScanBadSize : kScanBadDepth;
}

// A picture holding QuickTime records is a compressed picture; the bitmaps drawn
// before its first record are placeholders for readers without QuickTime, like the
// ones after each record. Returns the index of the record the picture starts at: the
// first QuickTime record, else the first record.
size_t MarkPlaceholders(PictScan& scan) {
    size_t firstImage = 0;
    while (firstImage < scan.records.size() && scan.records[firstImage].kind != ImageRecordKind::kQuickTime)
        ++firstImage;
    if (firstImage == scan.records.size()) return 0;
    for (size_t i = 0; i < firstImage; ++i) scan.records[i].fallbackFor = static_cast<int32_t>(firstImage);
    // The drawing of those images is theirs.
    for (DrawCommand& c : scan.drawing.commands)
        if (c.shape == DrawShape::kImage && c.index >= 0 && static_cast<size_t>(c.index) < scan.records.size())
            c.fallbackFor = scan.records[static_cast<size_t>(c.index)].fallbackFor;
    return firstImage;
}

// The rectangle the picture is drawn in (headerSource: an extended version-2
// header's source rectangle, or null). A picture whose stored frame is empty is
// drawn over its images' destinations.
void PlaceFrame(const BitmapRectangle* headerSource, PictScan& scan) {
    if (headerSource != nullptr) scan.frame = CoordinateFrame(scan.frame, *headerSource, scan.records);
    BitmapRectangle box;
    if ((scan.frame.Width() <= 0 || scan.frame.Height() <= 0) && ImagesBox(scan.records, box)) scan.frame = box;
}

// A compressed picture is the size its Clip says, else its frame's.
void SizeCompressed(PictScan& scan) {
    scan.kind = PictKind::kCompressed;
    scan.bits = 24;
    const bool clipSays = scan.hasClip && !WideOpen(scan.clip);
    const BitmapRectangle& area = clipSays ? scan.clip : scan.frame;
    scan.width = area.Width();
    scan.height = area.Height();
}

// A pixel-map picture: the one pixel map the first decoding read, or the canvas its
// images and drawing are composed on.
ScanResult SizePixelMap(const PictImageRecord& first, PictScan& scan) {
    scan.kind = PictKind::kPixelMap;
    int32_t deepest = 0;
    for (const PictImageRecord& r : scan.records)
        if (r.kind == ImageRecordKind::kBitmap && r.depth > deepest) deepest = r.depth;
    scan.bits = deepest;
    const bool frameEmpty = scan.frame.Width() <= 0 || scan.frame.Height() <= 0;
    const bool drawn = DrawsBesidesImages(scan.drawing, true);
    // Only a pixel map drawn whole, with nothing drawn beside it: the columns of
    // bounds outside srcRect are padding, not part of the picture, and a part of a
    // map is composed.
    scan.historic = !drawn && scan.records.size() == 1 && ReadAsFirstDecoded(first) &&
                    SameRectangle(first.srcRect, first.bounds) && (frameEmpty || Covers(first.dstRect, scan.frame));
    // The drawing is drawn in RGB whatever the images' depth.
    if (drawn) scan.bits = 24;
    if (scan.historic) {
        // The one pixel map the first decoding of this program read: the picture is
        // that pixel map, as it always was.
        scan.width = first.bounds.Width();
        scan.height = first.bounds.Height();
        return kScanOk;
    }
    int64_t w = 0, h = 0;
    CanvasSize(scan, w, h);
    if (w > INT32_MAX || h > INT32_MAX) return kScanBadSize;
    scan.width = static_cast<int32_t>(w);
    scan.height = static_cast<int32_t>(h);
    return kScanOk;
}

// The opcode walk and what the scan makes of it. headerSource: an extended
// version-2 header's source rectangle, or null.
ScanResult ReadWalk(const uint8_t* data, const PictStart& where, const BitmapRectangle* headerSource, PictScan& scan) {
    OpcodeWalk walk = WalkPictOpcodes(data, where.end, where.firstOpcode, where.version);
    TakeWalk(walk, scan);
    if (scan.records.empty())
        return DrawsSomething(scan.drawing) ? ScanDrawingOnly(where, scan) : NothingDrawnCode(walk, scan);

    const size_t firstImage = MarkPlaceholders(scan);
    PlaceFrame(headerSource, scan);
    const PictImageRecord& first = scan.records[firstImage];
    scan.offset = first.offset;
    scan.length = where.end - first.offset;
    if (first.kind == ImageRecordKind::kQuickTime) {
        SizeCompressed(scan);
    } else {
        const ScanResult code = SizePixelMap(first, scan);
        if (code != kScanOk) return code;
    }
    return SizeLimitCode(scan.bits == 8 ? 8 : 24, scan.width, scan.height);
}

}  // namespace

ScanResult FindPictStart(const uint8_t* data, int32_t size, PictStart& out) {
    out = PictStart{};
    const int32_t n = data != nullptr && size > 0 ? size : 0;
    ByteReader file(data, static_cast<size_t>(n));
    int32_t macBinaryEnd = n;
    const bool macBinary = MacBinaryPict(file, n, macBinaryEnd);

    struct Candidate {
        int32_t start;
        int32_t end;
        int32_t version;
    };
    const int32_t none = -1;
    const Candidate candidates[] = {
        {kMacHeaderBytes, n, 2},
        {0, n, 2},
        {macBinary ? kMacBinaryHeaderBytes : none, macBinaryEnd, 2},
        // A MacBinary file of a PICT file as the Mac kept it: its data fork begins
        // with the 512-byte header.
        {macBinary ? kMacBinaryHeaderBytes + kMacHeaderBytes : none, macBinaryEnd, 2},
        {kMacHeaderBytes, n, 1},
        {0, n, 1},
        {macBinary ? kMacBinaryHeaderBytes : none, macBinaryEnd, 1},
        {macBinary ? kMacBinaryHeaderBytes + kMacHeaderBytes : none, macBinaryEnd, 1},
    };
    for (const Candidate& c : candidates) {
        if (c.start == none) continue;
        ByteReader bounded(data, static_cast<size_t>(c.end));
        const bool found = c.version == 2 ? Version2At(bounded, c.start) : Version1At(bounded, c.start);
        if (!found) continue;
        out.start = c.start;
        out.end = c.end;
        out.version = c.version;
        out.firstOpcode = c.start + kFrameBytes + (c.version == 2 ? kVersion2HeaderBytes : kVersion1HeaderBytes);
        return kScanOk;
    }

    const ScanResult legacy = LegacyHeaderCode(data, n);
    if (legacy != kScanOk) return legacy;
    out.start = kMacHeaderBytes;
    out.end = n;
    out.version = 2;
    out.firstOpcode = kPictPrefixSize;
    return kScanOk;
}

ScanResult ScanPict(const uint8_t* data, int32_t size, PictScan& scan) {
    scan = PictScan{};
    PictStart where;
    const ScanResult header = FindPictStart(data, size, where);
    if (header != kScanOk) return header;
    scan.version = where.version;
    scan.start = where.start;
    scan.end = where.end;
    ByteReader file(data, static_cast<size_t>(where.end));
    scan.frame = RectInFile(file, where.start + 2);
    // An extended version-2 header (version word FFFE) gives the rectangle the
    // picture's coordinates are in, at the picture's own resolution; the frame is
    // that rectangle shown at 72 dpi. Images are placed in the coordinates they use
    // (CoordinateFrame).
    const int64_t headerData = where.start + kFrameBytes + 6;
    BitmapRectangle source;
    bool extended = false;
    if (where.version == 2 && ValueAt(file, headerData) == 0xFFFE) {
        source = RectInFile(file, headerData + 12);
        extended = !file.Overrun() && source.Width() > 0 && source.Height() > 0;
    }
    const BitmapRectangle stored = scan.frame;
    const ScanResult code = ReadWalk(data, where, extended ? &source : nullptr, scan);
    scan.storedFrame = stored;
    if (extended) {
        scan.headerResolution.x = static_cast<uint32_t>(ValueAt(file, headerData + 4)) << 16 | ValueAt(file, headerData + 6);
        scan.headerResolution.y = static_cast<uint32_t>(ValueAt(file, headerData + 8)) << 16 | ValueAt(file, headerData + 10);
    }
    return code;
}
