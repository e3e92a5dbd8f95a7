// Turns the document's decoded image into the image the view paints: built once
// per load, so that painting a scrolled window only copies the part that shows.
#pragma once

#include <QImage>

#include <cstdint>

class CImage;

// The result keeps the image's own depth (indexed with all 256 palette entries, or
// BGR; top-down) so it costs no more memory than the image. An empty image, or too
// little memory for the copy, gives a null image.
QImage DisplayImageOf(const CImage& image);

// Until the decoders hand over an image: the same for a BMP image buffer of the two
// layouts the decoder builds (8 bits with a 256-entry palette, or 24 bits; rows
// bottom-up, padded to 4 bytes). Every header value is checked against the
// buffer's length before a pixel is read; a buffer that does not hold a complete
// image of one of the two layouts gives a null image.
QImage DisplayImageFromBmp(const uint8_t* image, int32_t length);
