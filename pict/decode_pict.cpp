#include "pict/decode_pict.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "jpeg/band_decoder.h"
#include "base/byte_reader.h"
#include "pict/band_threads.h"
#include "pict/compose_picture.h"
#include "pict/compressed_records.h"
#include "pict/quicktime_image.h"
#include "pict/pict_scanner.h"
#include "pict/picture_resolution.h"

namespace {

struct BandsDecoded {
    int32_t walked = 0;
    int32_t withData = 0;
};

// A compressed picture: a 24-bit image of the whole picture with cleared rows, so
// that rows no band covers are black and every byte is defined.
BandsDecoded DecodeCompressedBands(const uint8_t* firstRecord, int32_t pictLength, CImage& image,
                                   const DecodeContext& ctx, CFinishedBytes* finished) {
    BandsDecoded result;
    BandCounts shared;
    if (DecodeBandsOnThreads(BandPicture{firstRecord, pictLength, &image}, ctx, shared, finished)) {
        result.walked = shared.walked;
        result.withData = shared.decoded;
        return result;
    }
    std::memset(image.Pixels(), 0, static_cast<size_t>(image.PixelBytes()));
    const BandTarget target = ImageBandTarget(image);

    // One decoder record serves every band of the picture; created zeroed, so a table
    // that no band defines reads as empty rather than as stale memory.
    JpegBandDecoder decoder{};
    CompressedRecordWalk walk(firstRecord, pictLength);
    CompressedRecord record;
    // A stop is taken between bands; the rows not reached stay cleared.
    while (!ctx.Cancelled() && walk.Next(record)) {
        // A band the decoder refuses leaves its rows cleared. An offset beyond the
        // range bands are placed in cannot reach the rows in any picture the scanner
        // accepts, and such a band is skipped.
        int64_t bandOffset = 0;
        if (!BandRowsOffset(target, record.bandBottom, bandOffset)) continue;
        if (decoder.DecodeBand(record.jpegData, record.dataSize, target, bandOffset) == kJpegOk) ++result.withData;
    }
    result.walked = walk.Count();
    return result;
}

// The records drawn: the fallbacks of QuickTime records only when those are not decoded.
std::vector<const PictImageRecord*> DrawnRecords(const PictScan& scan, const std::vector<bool>& decodedQuickTime) {
    std::vector<const PictImageRecord*> drawn;
    for (const PictImageRecord& r : scan.records) {
        if (r.fallbackFor >= 0 && static_cast<size_t>(r.fallbackFor) < decodedQuickTime.size() &&
            decodedQuickTime[static_cast<size_t>(r.fallbackFor)])
            continue;
        drawn.push_back(&r);
    }
    return drawn;
}

// The picture rows the data reaches when the picture is drawn record by record: all
// of them, unless the data ended before OpEndPic; then the rows the destinations of
// the records that are whole cover (a record cut short draws only part of its rows,
// which are not counted).
int32_t RowsReached(const PictScan& scan, const std::vector<bool>& decodedQuickTime) {
    if (!scan.dataEndsEarly) return scan.height;
    const int64_t frameHeight = int64_t{scan.frame.bottom} - scan.frame.top;
    if (frameHeight <= 0 || scan.height <= 0) return 0;
    std::vector<uint8_t> covered(static_cast<size_t>(scan.height), 0);
    for (const PictImageRecord* r : DrawnRecords(scan, decodedQuickTime)) {
        if (r->cutShort) continue;
        if (r->kind == ImageRecordKind::kQuickTime &&
            !decodedQuickTime[static_cast<size_t>(r - scan.records.data())])
            continue;
        // Frame units to picture rows, to the nearest row.
        const auto toRow = [&](int64_t y) {
            const int64_t v = ((y - scan.frame.top) * scan.height * 2 + frameHeight) / (2 * frameHeight);
            return v < 0 ? int64_t{0} : (v > scan.height ? int64_t{scan.height} : v);
        };
        for (int64_t y = toRow(r->dstRect.top); y < toRow(r->dstRect.bottom); ++y) covered[static_cast<size_t>(y)] = 1;
    }
    int32_t rows = 0;
    for (const uint8_t c : covered) rows += c;
    return rows;
}

// The image as it is, into `to` (whose block it keeps when large enough).
bool CopyImage(const CImage& from, CImage& to) {
    if (!to.Reset(from.Format(), from.Width(), from.Height())) return false;
    std::memcpy(to.Pixels(), from.Pixels(), static_cast<size_t>(from.PixelBytes()));
    to.Palette() = from.Palette();
    to.SetPaletteSize(from.PaletteSize());
    return true;
}

}  // namespace

namespace {

// A bitmap record's body: from after its opcode to the end of the picture.
ByteReader BitmapRecordBody(const uint8_t* fileData, const PictScan& scan, const PictImageRecord& r) {
    const size_t opcodeBytes = scan.version == 1 ? 1 : 2;
    return ByteReader(fileData + r.offset + opcodeBytes, fileData + scan.end);
}

// Whether an image, the only one drawn, is the picture as it stands: unmasked, the
// whole of it (source = bounds) drawn over the whole frame, and the picture's size
// (so at the images' own resolution). Composition would give it back unchanged; a
// part of it, or one placed elsewhere, must be composed.
bool IsWholePicture(const PictScan& scan, const BitmapRectangle& srcRect, const BitmapRectangle& imageBounds,
                    const BitmapRectangle& dstRect, bool masked) {
    return !masked && SameRectangle(srcRect, imageBounds) && SameRectangle(dstRect, scan.frame) &&
           int64_t{imageBounds.right} - imageBounds.left == scan.width &&
           int64_t{imageBounds.bottom} - imageBounds.top == scan.height;
}

// A picture that is one such bitmap record: decoded straight into the picture's
// image, without an image of its own and its copy.
bool IsWholePictureBitmap(const PictScan& scan, const std::vector<const PictImageRecord*>& drawn) {
    if (drawn.size() != 1 || drawn[0]->kind == ImageRecordKind::kQuickTime) return false;
    const PictImageRecord& r = *drawn[0];
    return IsWholePicture(scan, r.srcRect, r.bitmap.bounds, r.dstRect, r.bitmap.hasMask);
}

PictDecode DecodeWholePictureBitmap(const uint8_t* fileData, const PictScan& scan, const PictImageRecord& r,
                                    int64_t maxPixels, CImage& image) {
    PictDecode result;
    if (DecodeBitmapRecord(BitmapRecordBody(fileData, scan, r), r.bitmap, maxPixels, image, nullptr) !=
        BitmapDecode::kDecoded)
        image.Clear();
    return result;
}

// Every record drawn, decoded and placed on one picture of the scan's size.
PictDecode DecodeImages(const uint8_t* fileData, const PictScan& scan, const std::vector<bool>& decodedQuickTime,
                        std::vector<CImage>& quickTimeImages, int64_t maxPixels, CImage& image) {
    PictDecode result;
    const std::vector<const PictImageRecord*> drawn = DrawnRecords(scan, decodedQuickTime);
    if (IsWholePictureBitmap(scan, drawn))
        return DecodeWholePictureBitmap(fileData, scan, *drawn[0], maxPixels, image);
    std::vector<CImage> images(drawn.size());
    std::vector<RegionMask> masks(drawn.size());
    std::vector<PlacedImage> placed;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const PictImageRecord& r = *drawn[i];
        PlacedImage p;
        if (r.kind == ImageRecordKind::kQuickTime) {
            const size_t index = static_cast<size_t>(&r - scan.records.data());
            if (index >= decodedQuickTime.size() || !decodedQuickTime[index]) continue;
            p.image = &quickTimeImages[index];
            p.srcRect = BitmapRectangle{0, 0, p.image->Height(), p.image->Width()};
            p.imageBounds = p.srcRect;
            p.dstRect = r.dstRect;
        } else {
            if (DecodeBitmapRecord(BitmapRecordBody(fileData, scan, r), r.bitmap, maxPixels, images[i], r.bitmap.hasMask ? &masks[i] : nullptr) !=
                BitmapDecode::kDecoded)
                continue;
            p.image = &images[i];
            p.srcRect = r.srcRect;
            p.imageBounds = r.bounds;
            p.dstRect = r.dstRect;
            if (r.bitmap.hasMask) p.mask = &masks[i];
        }
        placed.push_back(p);
    }
    if (placed.empty()) return result;

    // One image that is the whole picture is written as it is.
    if (placed.size() == 1 && IsWholePicture(scan, placed[0].srcRect, placed[0].imageBounds, placed[0].dstRect,
                                             placed[0].mask != nullptr) &&
        placed[0].image->Width() == scan.width && placed[0].image->Height() == scan.height) {
        CopyImage(*placed[0].image, image);
        return result;
    }
    if (ComposePicture(scan.frame, placed.data(), static_cast<int32_t>(placed.size()), maxPixels, image) !=
        ComposeResult::kComposed)
        image.Clear();
    return result;
}

}  // namespace

bool HoldsJpegBands(const PictScan& scan) {
    if (scan.kind != PictKind::kCompressed) return false;
    for (const PictImageRecord& r : scan.records) {
        if (r.offset != scan.offset) continue;
        const uint32_t codec = r.quickTime.description.codec;
        return codec == kCodecJpeg || codec == 0;
    }
    return true;  // a scan made by hand: its records are read as JPEG bands
}

int32_t ShownDepth(const PictScan& scan) {
    if (scan.kind != PictKind::kCompressed || HoldsJpegBands(scan)) return scan.bits;
    // QuickTime's grey depths: 32 + the bits of each grey pixel.
    constexpr int32_t kGreyDepths = 32;
    for (const PictImageRecord& r : scan.records) {
        if (r.offset != scan.offset) continue;
        const int32_t depth = r.quickTime.description.depth;
        if (depth > kGreyDepths && depth <= kGreyDepths + 8) return depth - kGreyDepths;
        return depth > 0 && depth <= 32 ? depth : scan.bits;
    }
    return scan.bits;
}

namespace {

PictDecode DecodeByKind(const uint8_t* fileData, const PictScan& scan, CImage& image, const DecodeContext& ctx,
                        CFinishedBytes* finished) {
    const int64_t maxPixels = ctx.maxPixels;
    PictDecode result;
    const uint8_t* record = fileData != nullptr ? fileData + scan.offset : nullptr;
    const int32_t length = record != nullptr && scan.length > 0 ? scan.length : 0;
    const bool pixelMap = scan.kind == PictKind::kPixelMap;
    const PictImageRecord* first = scan.records.empty() ? nullptr : &scan.records.front();

    // A compressed picture of JPEG bands (or of records that name no codec, as the
    // first version of this program read every record) goes to the 24-bit image its
    // band decoder writes. A size the scanner refuses (not positive, or over
    // kMaxImageBytes) allocates nothing and leaves the image empty.
    const bool bands = HoldsJpegBands(scan);
    // A scan made by hand (no records) is read the historic way too.
    const bool asAlways = pixelMap && (first == nullptr || scan.historic);
    if (fileData != nullptr && !bands && !asAlways) {
        // QuickTime images of other codecs, then every record placed on the picture.
        std::vector<bool> decodedQuickTime(scan.records.size(), false);
        std::vector<CImage> quickTimeImages(scan.records.size());
        for (size_t i = 0; i < scan.records.size(); ++i) {
            const PictImageRecord& r = scan.records[i];
            if (r.kind != ImageRecordKind::kQuickTime) continue;
            const QuickTimeRecord& qt = r.quickTime;
            const ByteSpan description{fileData + qt.descriptionOffset, qt.dataOffset - qt.descriptionOffset};
            const ByteSpan data{fileData + qt.dataOffset, qt.dataSize};
            const QuickTimeDecodeResult decoded = qt.dataOffset > 0 ? DecodeQuickTimeImage(qt.description, description, data,
                                                                         quickTimeImages[i], maxPixels)
                                                  : kQtDataDamaged;
            decodedQuickTime[i] = decoded == kQtDecoded;
            if (decoded == kQtCodecNotSupported && result.refusedCodec == 0) result.refusedCodec = qt.description.codec;
        }
        const uint32_t refused = result.refusedCodec;
        result = DecodeImages(fileData, scan, decodedQuickTime, quickTimeImages, maxPixels, image);
        if (image.Empty()) result.refusedCodec = refused;
        result.rowsExpected = scan.height;
        result.rowsReached = !image.Empty() ? RowsReached(scan, decodedQuickTime) : 0;
        return result;
    }

    if (pixelMap) {
        if (!image.Reset(scan.bits == 8 ? PixelFormat::kIndexed8 : PixelFormat::kBgr24, scan.width, scan.height))
            return result;
        result.rowsExpected = scan.height;
        // The walk has parsed the record (a scan made by hand has not), and the
        // first version's reading takes its fields from where they lie, after the
        // two-byte opcode.
        const BitmapRecord* parsed = first != nullptr && first->offset == scan.offset ? &first->bitmap : nullptr;
        const ByteReader body = length > 2 ? ByteReader(record + 2, static_cast<size_t>(length - 2)) : ByteReader();
        result.rowsReached = DecodeFirstVersionPixMap(body, parsed, scan.bits, image);
        return result;
    }
    if (!image.Reset(PixelFormat::kBgr24, scan.width, scan.height)) return result;
    const BandsDecoded decoded = DecodeCompressedBands(record, length, image, ctx, finished);
    result.bandCount = decoded.walked;
    result.bandsWithData = decoded.withData;
    return result;
}

}  // namespace

PictDecode DecodePict(const uint8_t* fileData, const PictScan& scan, CImage& image, const DecodeContext& ctx,
                      CFinishedBytes* finished) {
    image.Clear();
    PictDecode result = DecodeByKind(fileData, scan, image, ctx, finished);
    if (!image.Empty()) {
        result.width = image.Width();
        result.height = image.Height();
        // The resolution the picture records goes with the image, for every output of
        // it (BMP's pixels-per-metre fields, PNG's pHYs); none leaves it zero.
        const PictResolution resolution = PictureResolution(scan);
        if (resolution.Known()) image.SetPixelsPerMetre(PixelsPerMetre(resolution.x), PixelsPerMetre(resolution.y));
    }
    return result;
}
