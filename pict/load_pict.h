// Scan and decode of one PICT file in one call: what the document and the per-file
// conversion both do with a file, so they do it the same way.
#pragma once

#include <cstdint>

#include "base/limits.h"
#include "pict/decode_pict.h"
#include "pict/pict_scanner.h"

class CFile;

// The buffers of one picture, following the buffer reuse rule: kept from one load
// to the next when large enough, freed by their owner (FreeBuffer).
struct PictBuffers {
    uint8_t*& fileData;
    int32_t& fileCapacity;
    uint8_t*& image;
    int32_t& imageCapacity;
};

enum class PictLoad : uint8_t {
    kScanAndDecode,          // the BMP image is built
    kDecodeUnlessJpegBands,  // JPEG bands are left to the caller (joined JPEG output)
};

// Scans `file` (open for reading at its start) and, on success and kScanAndDecode,
// decodes it. Returns the scan code (18 when a QuickTime codec not decoded here left
// nothing to draw); a picture with more than maxPixels pixels is
// refused as kScanBadSize before anything is allocated for its image.
// `decode` builds the image: DecodePict, or a decoder that draws more of the picture
// with the same contract (the rasteriser's, which lies above this folder).
using PictDecoder = PictDecode (*)(const uint8_t* fileData, const PictScan& scan, uint8_t*& image,
                                   int32_t& imageCapacity, int64_t maxPixels, CFinishedBytes* finished);
ScanResult LoadPict(CFile& file, PictBuffers buffers, PictScan& scan, PictDecode& decoded,
             int64_t maxPixels = kDefaultMaxPixels, PictLoad load = PictLoad::kScanAndDecode,
             PictDecoder decode = DecodePict);

// The same for a picture already in memory (a Mac container's fork or resource):
// its `size` bytes are copied into buffers.fileData, which the scan and the decode
// then read as LoadPict's do.
ScanResult LoadPictBytes(const uint8_t* bytes, int32_t size, PictBuffers buffers, PictScan& scan, PictDecode& decoded,
                  int64_t maxPixels = kDefaultMaxPixels, PictLoad load = PictLoad::kScanAndDecode,
                  PictDecoder decode = DecodePict);
// The steps of LoadPict, for a reader that holds the file in memory itself (the
// library behind the desktop plugins): the checks every scanned picture passes
// before anything is allocated for its image (the size limit), the scan of a file
// in memory followed by those checks, and the decode after them. The file data must
// stay in place while the scan is used.
ScanResult CheckPictLimits(const PictScan& scan, int64_t maxPixels);
ScanResult ScanPictInMemory(const uint8_t* data, int32_t size, PictScan& scan, int64_t maxPixels = kDefaultMaxPixels);
// Returns LoadPict's codes; on kScanOk, scan's size is the image's.
ScanResult DecodeScannedPict(const uint8_t* fileData, PictScan& scan, uint8_t*& image, int32_t& imageCapacity,
                      PictDecode& decoded, int64_t maxPixels = kDefaultMaxPixels, PictDecoder decode = DecodePict);
