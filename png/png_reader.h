// PNG input: a complete PNG file held in memory, decoded into a 24-bit image. The
// one place, with png_writer.h, that knows the PNG library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/image.h"

enum class PngReadResult { ok, tooLarge, damaged };

// Every colour type and bit depth becomes 8-bit red, green, blue (a kBgr24 image):
// palettes are looked up, grey is spread to three samples, 16-bit samples keep
// their high byte and alpha is dropped. The width times height in the header is
// checked against maxPixels before anything is allocated for the pixels. On
// anything but ok, `out` is left empty.
PngReadResult ReadPng(const uint8_t* bytes, size_t size, int64_t maxPixels, CImage& out);
