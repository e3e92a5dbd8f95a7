// The QuickDraw rasteriser: a picture's display list drawn onto the canvas the
// picture's images are composed on, at the images' own resolution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/decode_context.h"
#include "base/finished_bytes.h"
#include "base/image.h"
#include "base/limits.h"
#include "pict/decode_pict.h"
#include "pict/pict_scanner.h"

// The one warning line of a picture for what it holds that was read but not drawn,
// and the fonts drawn in another family: empty when there is nothing to say.
std::string DrawingLeftOutMessage(const PictDecode& decoded);

// The drawing of a picture of JPEG bands that its undecoded JPEG copy does not hold.
extern const char* const kDrawingNotInJpegMessage;

// Whether the picture of JPEG bands also draws (lines, shapes, text, other images)
// besides what it draws for readers without QuickTime.
bool JpegPictureAlsoDraws(const PictScan& scan);

// The picture as DecodePict builds it, with everything else it draws drawn too: a
// picture that draws only its images (as plain copies) is DecodePict's; any other is
// drawn here, command after command, into an RGB canvas of the scan's size. Same
// contract as DecodePict.
PictDecode RenderPict(const uint8_t* fileData, const PictScan& scan, CImage& image, const DecodeContext& ctx,
                      CFinishedBytes* finished = nullptr);

// The display list drawn onto a 24-bit image (width x height) that
// shows `frame` (picture coordinates); images come from `images` (by the command's
// record index, null or empty: not drawn). Text runs whose font is not found are named
// in `missingFonts`. For the tests and the benchmarks as much as for RenderPict.
struct DrawTarget {
    BitmapRectangle frame;
    int32_t width = 0;
    int32_t height = 0;
};
struct PlacedRecordImage {
    const CImage* image = nullptr;
    BitmapRectangle srcRect;
    BitmapRectangle imageBounds;
    BitmapRectangle dstRect;
    bool oneBit = false;          // a 1-bit source coloured by the foreground and background
    const RegionMask* mask = nullptr;
};
struct DrawOutcome {
    std::vector<std::string> missingFonts;
    bool textNotDrawn = false;  // no text renderer could be made
    int32_t rowsTouched = 0;    // the canvas rows down to the lowest one drawn on
};
DrawOutcome DrawList(const DrawingList& list, const DrawTarget& target, const std::vector<PlacedRecordImage>& images,
                     const std::vector<bool>& skipFallbacksOf, CImage& canvas);
