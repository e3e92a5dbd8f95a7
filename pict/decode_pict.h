// The decode dispatch: turns a successful scan into the picture's image, by
// unpacking a pixel map, by decoding every band of a compressed picture, or by
// placing its images on one picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/decode_context.h"
#include "base/finished_bytes.h"
#include "base/image.h"
#include "base/limits.h"
#include "pict/pict_scanner.h"

// What a decode made, as plain values, for the callers' messages.
struct PictDecode {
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

// True when the picture's images are JPEG bands: a compressed picture whose first
// QuickTime record is of the codec 'jpeg' (or names none, as the first version of
// this program read every record). These go to the band decoder and the joiner.
bool HoldsJpegBands(const PictScan& scan);

// The depth a viewer shows for the picture: the deepest bitmap's for a pixel-map
// picture, 24 for JPEG bands (what they decode to), and for a QuickTime picture of
// another codec the depth its first record's image description gives (its grey
// depths 33 to 40 as the 1 to 8 bits they stand for); 24 when it gives none.
int32_t ShownDepth(const PictScan& scan);

// Shapes `image` for the picture (keeping its block when large enough) and fills it,
// every pixel byte defined, with the picture's resolution. A size the scanner would
// refuse leaves the image empty and allocates nothing. fileData: the bytes the scan
// ran over. ctx.maxPixels bounds every image decoded on the way (composed pictures,
// other codecs); the bands of JPEG pictures are shared out on ctx.threads, and a stop
// (ctx.cancel) is taken between bands, the rows not reached left black.
// finished, when given, hears of pixel-block bytes that are final before the decode
// returns (the bands of JPEG pictures; see DecodeBandsOnThreads); bytes it was not
// told of (every byte of other pictures) are final only once it returns. When it does
// not need the image (CFinishedBytes::NeedsImage), the bytes it was told of may be
// missing from the image: the image then holds the others only.
PictDecode DecodePict(const uint8_t* fileData, const PictScan& scan, CImage& image, const DecodeContext& ctx,
                      CFinishedBytes* finished = nullptr);


