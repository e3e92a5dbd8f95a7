// Turns a BMP image buffer (the document's decoded picture) into the
// image the view paints: built once per load, so that painting a scrolled window
// only copies the part that shows.
#pragma once

#include <QImage>

#include <cstdint>

// The two layouts the decoder builds: 8 bits with a 256-entry palette, or 24 bits;
// rows bottom-up, padded to 4 bytes. Every header value is checked against the
// buffer's length before a pixel is read; a buffer that does not hold a complete
// image of one of the two layouts gives a null image. The result uses the layout's
// own depth (indexed or BGR, top-down) so it costs no more memory than the buffer.
QImage DisplayImageFromBmp(const uint8_t* image, int32_t length);
