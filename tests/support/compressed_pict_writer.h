// Test-side writer of QuickTime-compressed PICTs: one compressed-picture record
// (opcode 0x8200) per JPEG band, laid out as real files hold them: the fixed
// 160-byte record head (matrix with the band's top row as vertical translation,
// source rectangle with the band's height, an 86-byte image description with the
// data size), the JPEG data, a pad byte to even, then 526 bytes before the next
// record (the place where real writers put a placeholder pixel map), so records
// are record length + 532 bytes apart. The file starts with the PictWriter prefix
// and a Clip of the picture size, and ends with OpEndPic.
//
//   auto bands = EncodeBands(image, {192, 192, 96}, options);   // libjpeg-turbo
//   CompressedPict pict = BuildCompressedPict({640, 480, bands});
//   ScanPict(... pict.bytes ...);  // finds the record at pict.recordOffsets[0]
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/jpeg_oracle.h"

namespace testsupport {

struct CompressedBand {
    std::vector<uint8_t> jpeg;  // the band's JPEG stream, SOI ... EOI
    int16_t top = 0;            // integer part of the vertical translation (offset 36)
    int16_t height = 0;         // source rectangle bottom (offset 62) and description height
    int16_t width = 0;          // source rectangle right and description width
    std::string codec = "jpeg"; // four characters at offset 78
    // Odd records for tests of the walk: a length field or data size other than the
    // true one (-1: the true value; the bytes written are always the true data).
    int64_t recordLengthField = -1;
    int64_t dataSizeField = -1;
};

struct CompressedPictSpec {
    int16_t width = 0;   // picture size: frame and Clip rectangle
    int16_t height = 0;
    std::vector<CompressedBand> bands;
    bool macHeader = true;     // the 512 zero bytes in front of the picture
    bool defHilite = true;     // a DefHilite opcode before the Clip, as real files have
    uint8_t betweenFill = 0;   // byte of the 526 bytes after each record
    bool endPicture = true;    // OpEndPic after the last record's 526 bytes
};

struct CompressedPict {
    std::vector<uint8_t> bytes;
    std::vector<size_t> recordOffsets;  // file offset of each record's opcode
    size_t pictLength = 0;              // bytes from the first record to the end of the file
};

// The picture, records in band order.
CompressedPict BuildCompressedPict(const CompressedPictSpec& spec);

// Cuts `image` into horizontal bands of the given heights (top to bottom; their sum
// must not exceed the image height) and encodes each with libjpeg-turbo; top,
// height and width are filled in.
std::vector<CompressedBand> EncodeBands(const oracle::RgbImage& image, const std::vector<int>& bandHeights,
                                        const oracle::EncodeOptions& options);

// A `width` x `height` picture of one band of `bandRows` rows at its top: the photo
// pattern of seed 3, with the default encoding.
CompressedPict OneBandPhotoPict(int width, int height, int bandRows);

// `bytes` with `inserted` put in at `offset` (an opcode before a record, say).
std::vector<uint8_t> InsertedAt(std::vector<uint8_t> bytes, size_t offset, const std::vector<uint8_t>& inserted);

// Rows [top, top + height) of an image.
oracle::RgbImage CropRows(const oracle::RgbImage& image, int top, int height);

}  // namespace testsupport
