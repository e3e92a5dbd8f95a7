// Pictures as other programs wrote them, read back for comparison in the tests of
// the library and the desktop plugins: BMP files (vexo-convert's outputs), binary
// PPM files (Qt's writer, the test programs), PNG files (thumbnails); and the
// yardstick of a reduced picture, an area-weighted mean worked out in floating
// point, independent of the library's own reduction.
#pragma once

#include <string>

#include "tests/support/jpeg_oracle.h"

namespace testsupport {

// False (image empty) when the file is not an uncompressed 8-bit palette or 24-bit BMP.
bool ReadBmpFile(const std::string& path, oracle::RgbImage& image);
// Binary PPM (P6, maxval 255).
bool ReadPpmFile(const std::string& path, oracle::RgbImage& image);
// Any PNG, through the project's PNG reader (alpha dropped).
bool ReadPngFile(const std::string& path, oracle::RgbImage& image);

// `image` reduced to width x height (each no larger than the image's): every output
// pixel the mean of the source area it covers, partial pixels weighted by the part
// covered, rounded.
oracle::RgbImage AreaAverage(const oracle::RgbImage& image, int width, int height);

// The size a picture of width x height gets in a box of boxWidth x boxHeight (the
// freedesktop thumbnail rule, worked out independently): unchanged when it fits,
// else scaled by min(box/width, box/height), rounded, at least 1.
void FitInBox(int width, int height, int boxWidth, int boxHeight, int& outWidth, int& outHeight);

// Runs the built vexo-convert on one picture (--ext bmp), into `folder`; the BMP's
// path, or "" when it wrote none.
std::string ConvertToBmp(const std::string& picture, const std::string& folder);

}  // namespace testsupport
