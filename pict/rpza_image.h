// Apple Video (codec type 'rpza'): a frame of 4 x 4 blocks of 15-bit colours, as a
// QuickTime record holds one still image.
#pragma once

#include <cstdint>

#include "base/byte_span.h"
#include "base/decoded_image.h"
#include "base/result_codes.h"

// Decodes one chunk into a width x height RGB image (bytesPerPixel 3). Returns one
// of the QuickTimeDecodeResult codes: kQtDecoded, or kQtDataDamaged when the chunk
// header is wrong, an opcode runs past the data, or the data ends before every
// block is drawn (`out` is then left empty). The caller has checked the size.
QuickTimeDecodeResult DecodeRpza(int32_t width, int32_t height, ByteSpan data, DecodedImage& out);
