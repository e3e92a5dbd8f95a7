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
