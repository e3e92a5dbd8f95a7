// The decode dispatch: turns a successful scan into the BMP image buffer, by
// unpacking a pixel map or by decoding every band of a compressed picture.
#pragma once

#include <cstdint>

// Sizes the image (buffer reuse rule) and fills it with a complete BMP file whose
// every byte is defined. A size the scanner would refuse leaves imageLength 0 and
// allocates nothing. bandCount: compressed records walked, 0 for a pixel map.
void DecodePict(const uint8_t* fileData, int32_t pictLength, int32_t pictOffset, int32_t bits, int32_t width,
                int32_t height, uint8_t*& image, int32_t& imageCapacity, int32_t& imageLength, int32_t& bandCount);

// record: the picture opcode; no byte at or beyond record + pictLength is read.
// image: at least headerSize + stride * height bytes.
void UnpackPixMap(const uint8_t* record, int32_t pictLength, uint8_t* image, int32_t headerSize, int32_t bits,
                  int32_t width, int32_t height, int32_t stride);
