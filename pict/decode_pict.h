// The decode dispatch: turns a successful scan into the BMP image buffer, by
// unpacking a pixel map or by decoding every band of a compressed picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/decode_context.h"
#include "base/finished_bytes.h"
#include "base/limits.h"
#include "pict/pict_scanner.h"

// What a decode made, as plain values, for the callers' messages.
struct PictDecode {
    int32_t imageLength = 0;    // bytes of the BMP image; 0 when nothing was built
    int32_t width = 0;          // the image built: the scan's size, unless images of a
    int32_t height = 0;         // composed picture could not be decoded
    int32_t bandCount = 0;      // compressed records walked, 0 for a pixel map
    // Pixel maps: picture rows the data reached, of the rows the picture has.
    int32_t rowsReached = 0;
    int32_t rowsExpected = 0;
    // Compressed pictures: records whose band decoder wrote rows.
    int32_t bandsWithData = 0;
    // A QuickTime codec not decoded here (nothing drawn in its place): its type.
    uint32_t refusedCodec = 0;
    // What the picture holds that was read but not drawn, each named once.
    std::vector<std::string> leftOut;
    // Fonts of its text not found here, each with the family that drew it instead.
    std::vector<std::string> fontsNotFound;
};

// Sizes the image (buffer reuse rule) and fills it with a complete BMP file whose
// every byte is defined. A size the scanner would refuse leaves imageLength 0 and
// allocates nothing. fileData: the buffer the scan ran over.
// True when the picture's images are JPEG bands: a compressed picture whose first
// QuickTime record is of the codec 'jpeg' (or names none, as the first version of
// this program read every record). These go to the band decoder and the joiner.
bool HoldsJpegBands(const PictScan& scan);

// The depth a viewer shows for the picture: the deepest bitmap's for a pixel-map
// picture, 24 for JPEG bands (what they decode to), and for a QuickTime picture of
// another codec the depth its first record's image description gives (its grey
// depths 33 to 40 as the 1 to 8 bits they stand for); 24 when it gives none.
int32_t ShownDepth(const PictScan& scan);

// context.maxPixels bounds every image decoded on the way (composed pictures, other
// codecs); the bands of JPEG pictures are shared out on context.threads, and a stop
// (context.cancel) is taken between bands, the rows not reached left black.
// finished, when given, hears of image bytes that are final before the decode returns
// (the bands of JPEG pictures; see DecodeBandsOnThreads); bytes it was not told of
// (the headers, every byte of other pictures) are final only once it returns. When it
// does not need the image (CFinishedBytes::NeedsImage), the bytes it was told of may
// be missing from the image: the image then holds the others only.
PictDecode DecodePict(const uint8_t* fileData, const PictScan& scan, uint8_t*& image, int32_t& imageCapacity,
                      const DecodeContext& context = DecodeContext{}, CFinishedBytes* finished = nullptr);

// A DecodedImage (indexed or RGB) as the BMP image buffer, following the buffer reuse
// rule; its length, or 0 when the image is empty or too large for a BMP.
int32_t WriteDecodedImage(const DecodedImage& picture, uint8_t*& image, int32_t& imageCapacity);

// record: the picture opcode; no byte at or beyond record + pictLength is read.
// image: at least headerSize + stride * height bytes. Returns the picture rows the
// data reached.
// countBytes: the rows' chunk-count size (1 or 2) when the caller has parsed the
// record already; 0 finds it from the data (RecordChunkCounts).
int32_t UnpackPixMap(const uint8_t* record, int32_t pictLength, uint8_t* image, int32_t headerSize, int32_t bits,
                     int32_t width, int32_t height, int32_t stride, int32_t countBytes = 0);
