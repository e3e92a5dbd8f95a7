#include "pict/decode_pict.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "jpeg/band_decoder.h"
#include "jpeg/band_placement.h"
#include "base/bmp_image.h"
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

// A compressed picture: valid 24-bit headers for the whole picture and cleared rows,
// so that rows no band covers are black and every byte is defined.
BandsDecoded DecodeCompressedBands(const uint8_t* firstRecord, int32_t pictLength, uint8_t* image,
                                   const BmpLayout& layout, int32_t width, int32_t height, CFinishedBytes* finished) {
    WriteBmpHeaders(image, width, height, 24, layout.headerSize, layout.stride);
    BandsDecoded result;
    if (DecodeBandsOnThreads(firstRecord, pictLength, image, layout, width, height, result.walked, result.withData,
                             finished)) {
        return result;
    }
    std::memset(image + layout.headerSize, 0, static_cast<size_t>(layout.length - layout.headerSize));

    // One decoder record serves every band of the picture; created zeroed, so a table
    // that no band defines reads as empty rather than as stale memory.
    JpegBandDecoder decoder{};
    CompressedRecordWalk walk(firstRecord, pictLength);
    CompressedRecord record;
    while (walk.Next(record)) {
        // The band's lowest row (picture row bandBottom - 1) is BMP row height -
        // bandBottom. A band the decoder refuses leaves its rows cleared. An offset
        // beyond 32 bits cannot reach the buffer's rows in any picture the scanner
        // accepts, and such a band is skipped.
        const int64_t bandOffset =
            int64_t{layout.headerSize} + int64_t{layout.stride} * BandBottomRowFromBottom(height, record.bandBottom);
        if (bandOffset < INT32_MIN || bandOffset > INT32_MAX) continue;
        if (decoder.DecodeBand(record.jpegData, record.dataSize, image, layout.length,
                               static_cast<int32_t>(bandOffset), width, height) == kJpegOk)
            ++result.withData;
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

// The headers of the BMP image of a DecodedImage, and its palette: the 8-bit palette
// layout for an indexed image, 24 bits otherwise.
void WriteDecodedImageHeaders(const DecodedImage& picture, const BmpLayout& layout, uint8_t* image) {
    WriteBmpHeaders(image, picture.width, picture.height, layout.bmpBits, layout.headerSize, layout.stride);
    std::memset(image + kBmpHeaderSize24, 0, static_cast<size_t>(layout.headerSize - kBmpHeaderSize24));
    if (picture.bytesPerPixel == 1) {
        const int32_t entries = picture.paletteSize < 256 ? picture.paletteSize : 256;
        for (int32_t i = 0; i < entries; ++i) {
            uint8_t* out = image + kBmpHeaderSize24 + 4 * i;
            out[0] = picture.palette[i][2];
            out[1] = picture.palette[i][1];
            out[2] = picture.palette[i][0];
        }
    }
}

}  // namespace

int32_t WriteDecodedImage(const DecodedImage& picture, uint8_t*& image, int32_t& imageCapacity) {
    const bool indexed = picture.bytesPerPixel == 1;
    BmpLayout layout;
    if (!BmpImageLayout(indexed ? 8 : 24, picture.width, picture.height, layout)) return 0;
    if (picture.pixels.size() < static_cast<size_t>(int64_t{picture.width} * picture.height * picture.bytesPerPixel))
        return 0;
    ReserveBuffer(image, imageCapacity, layout.length);
    // Every byte is written once: the headers and palette, then each row's pixels
    // and its padding.
    WriteDecodedImageHeaders(picture, layout, image);
    const int64_t rowBytes = int64_t{picture.width} * (indexed ? 1 : 3);
    const size_t padding = static_cast<size_t>(layout.stride - rowBytes);
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* src = picture.Row(y);
        uint8_t* row = image + layout.headerSize + int64_t{layout.stride} * (picture.height - 1 - y);
        if (indexed) {
            std::memcpy(row, src, static_cast<size_t>(picture.width));
        } else {
            for (int32_t x = 0; x < picture.width; ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        }
        if (padding > 0) std::memset(row + rowBytes, 0, padding);
    }
    return layout.length;
}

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

// A picture that is one such bitmap record: decoded straight into the BMP image's
// rows, the bytes WriteDecodedImage would lay out from the record's DecodedImage,
// without that image and its copy.
bool IsWholePictureBitmap(const PictScan& scan, const std::vector<const PictImageRecord*>& drawn) {
    if (drawn.size() != 1 || drawn[0]->kind == ImageRecordKind::kQuickTime) return false;
    const PictImageRecord& r = *drawn[0];
    return IsWholePicture(scan, r.srcRect, r.bitmap.bounds, r.dstRect, r.bitmap.hasMask);
}

PictDecode DecodeWholePictureBitmap(const uint8_t* fileData, const PictScan& scan, const PictImageRecord& r,
                                    int64_t maxPixels, uint8_t*& image, int32_t& imageCapacity) {
    PictDecode result;
    if (!BitmapWithinLimit(r.bitmap, maxPixels)) return result;
    BmpLayout layout;
    if (!BmpImageLayout(BitmapIsDirect(r.bitmap) ? 24 : 8, scan.width, scan.height, layout)) return result;
    ReserveBuffer(image, imageCapacity, layout.length);
    std::memset(image + layout.headerSize, 0, static_cast<size_t>(layout.length - layout.headerSize));
    DecodedImage picture;
    DecodeBitmapRecordIntoBmp(BitmapRecordBody(fileData, scan, r), r.bitmap, picture, image + layout.headerSize,
                              layout.stride);
    WriteDecodedImageHeaders(picture, layout, image);
    result.imageLength = layout.length;
    return result;
}

// Every record drawn, decoded and placed on one picture of the scan's size.
PictDecode DecodeImages(const uint8_t* fileData, const PictScan& scan, const std::vector<bool>& decodedQuickTime,
                        std::vector<DecodedImage>& quickTimeImages, int64_t maxPixels, uint8_t*& image,
                        int32_t& imageCapacity) {
    PictDecode result;
    const std::vector<const PictImageRecord*> drawn = DrawnRecords(scan, decodedQuickTime);
    if (IsWholePictureBitmap(scan, drawn))
        return DecodeWholePictureBitmap(fileData, scan, *drawn[0], maxPixels, image, imageCapacity);
    std::vector<DecodedImage> images(drawn.size());
    std::vector<RegionMask> masks(drawn.size());
    std::vector<PlacedImage> placed;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const PictImageRecord& r = *drawn[i];
        PlacedImage p;
        if (r.kind == ImageRecordKind::kQuickTime) {
            const size_t index = static_cast<size_t>(&r - scan.records.data());
            if (index >= decodedQuickTime.size() || !decodedQuickTime[index]) continue;
            p.image = &quickTimeImages[index];
            p.srcRect = BitmapRectangle{0, 0, p.image->height, p.image->width};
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
        placed[0].image->width == scan.width && placed[0].image->height == scan.height) {
        result.imageLength = WriteDecodedImage(*placed[0].image, image, imageCapacity);
        return result;
    }
    DecodedImage picture;
    if (ComposePicture(scan.frame, placed.data(), static_cast<int32_t>(placed.size()), maxPixels, picture) !=
        ComposeResult::kComposed)
        return result;
    result.imageLength = WriteDecodedImage(picture, image, imageCapacity);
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

PictDecode DecodeByKind(const uint8_t* fileData, const PictScan& scan, uint8_t*& image, int32_t& imageCapacity,
                        int64_t maxPixels, CFinishedBytes* finished) {
    PictDecode result;
    const uint8_t* record = fileData != nullptr ? fileData + scan.offset : nullptr;
    const int32_t length = record != nullptr && scan.length > 0 ? scan.length : 0;
    const bool pixelMap = scan.kind == PictKind::kPixelMap;
    const PictImageRecord* first = scan.records.empty() ? nullptr : &scan.records.front();

    // A compressed picture of JPEG bands (or of records that name no codec, as the
    // first version of this program read every record) goes to the 24-bit layout its
    // band decoder writes. A size the scanner refuses (not positive, or over
    // kMaxBmpImageBytes) allocates nothing and leaves the image length 0.
    const bool bands = HoldsJpegBands(scan);
    // A scan made by hand (no records) is read the historic way too.
    const bool asAlways = pixelMap && (first == nullptr || scan.historic);
    if (fileData != nullptr && !bands && !asAlways) {
        // QuickTime images of other codecs, then every record placed on the picture.
        std::vector<bool> decodedQuickTime(scan.records.size(), false);
        std::vector<DecodedImage> quickTimeImages(scan.records.size());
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
        result = DecodeImages(fileData, scan, decodedQuickTime, quickTimeImages, maxPixels, image, imageCapacity);
        if (result.imageLength <= 0) result.refusedCodec = refused;
        result.rowsExpected = scan.height;
        result.rowsReached = result.imageLength > 0 ? RowsReached(scan, decodedQuickTime) : 0;
        return result;
    }

    BmpLayout layout;
    if (!BmpImageLayout(pixelMap ? scan.bits : 24, scan.width, scan.height, layout)) return result;

    ReserveBuffer(image, imageCapacity, layout.length);
    result.imageLength = layout.length;

    if (pixelMap) {
        result.rowsExpected = scan.height;
        // The scan has read the record's rows and found their count size already.
        const int32_t countBytes = first != nullptr && first->offset == scan.offset ? first->bitmap.chunkCountBytes : 0;
        result.rowsReached = UnpackPixMap(record, length, image, layout.headerSize, scan.bits, scan.width,
                                          scan.height, layout.stride, countBytes);
        return result;
    }
    const BandsDecoded decoded = DecodeCompressedBands(record, length, image, layout, scan.width, scan.height, finished);
    result.bandCount = decoded.walked;
    result.bandsWithData = decoded.withData;
    return result;
}

}  // namespace

PictDecode DecodePict(const uint8_t* fileData, const PictScan& scan, uint8_t*& image, int32_t& imageCapacity,
                      int64_t maxPixels, CFinishedBytes* finished) {
    PictDecode result = DecodeByKind(fileData, scan, image, imageCapacity, maxPixels, finished);
    if (result.imageLength > 0) {
        result.width = static_cast<int32_t>(LoadLE32(image + 18));
        result.height = static_cast<int32_t>(LoadLE32(image + 22));
        // The resolution the picture records goes into the pixels-per-metre fields,
        // for every output of the image (BMP, and PNG's pHYs through them); none
        // leaves them zero. Band rows are reported to `finished` from the end of the
        // headers on, so the headers still go out from the buffer after this.
        const PictResolution resolution = PictureResolution(scan);
        if (resolution.Known()) {
            StoreLE32(image + 38, PixelsPerMetre(resolution.x));
            StoreLE32(image + 42, PixelsPerMetre(resolution.y));
        }
    }
    return result;
}
