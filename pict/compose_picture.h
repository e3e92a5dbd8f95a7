// One picture from the images a picture draws: the whole frame, white where nothing
// is drawn, each image placed at its destination in drawing order.
#pragma once

#include <cstdint>

#include "base/image.h"
#include "pict/bitmap_record.h"

struct PlacedImage {
    const CImage* image = nullptr;
    BitmapRectangle srcRect;  // the part of the image drawn, in the image's bounds coordinates
    BitmapRectangle imageBounds;  // the coordinates of the image's pixel (0, 0) and its extent
    BitmapRectangle dstRect;  // where it lands, in frame coordinates
    const RegionMask* mask = nullptr;  // only points inside it are drawn; null: the whole destination
};

enum class ComposeResult : uint8_t {
    kComposed,
    kNothingToDraw,  // no image, or an empty frame
    kTooLarge,       // the canvas exceeds maxPixels or overflows: nothing allocated
};

// The canvas is the frame at the images' own resolution: when every image is scaled
// from source to destination by one factor (per axis), the frame times that factor;
// otherwise the frame, images scaled nearest-neighbour. Destinations are clipped to
// the canvas. The result is indexed (8 bits with the shared palette) when every image
// is indexed with one palette and white is in it or can be added where the frame is
// not covered; RGB otherwise. One image whose destination is the frame at factor 1
// gives that image unchanged (same palette, same indices, same pixels).
ComposeResult ComposePicture(const BitmapRectangle& frame, const PlacedImage* images, int32_t count,
                             int64_t maxPixels, CImage& out);

// The canvas ComposePicture makes for images with these rectangles (their pixels are
// not looked at, `image` may be null): what a scan reports as the picture's size
// before anything is decoded. False when nothing would be drawn.
bool ComposedCanvasSize(const BitmapRectangle& frame, const PlacedImage* images, int32_t count, int64_t& width,
                        int64_t& height);
