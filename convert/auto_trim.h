// Auto trim: crops a decoded image in place to the smallest rectangle that holds
// every pixel that is neither light nor dark.
#pragma once

#include <cstdint>

class CImage;

constexpr int kTrimWrite = 1;    // write the (possibly cropped) image
constexpr int kTrimNothing = 0;  // every pixel is border: write nothing

// A pixel is content when the AND of its blue, green and red (an indexed pixel's
// palette entry) is below 0xC0 and their OR is above trimLevel. On kTrimWrite the
// image holds the crop (its block is not shrunk; rows padded with zeros to the new
// stride); an empty image comes back unchanged with kTrimWrite.
int AutoTrimImage(CImage& image, int trimLevel);
