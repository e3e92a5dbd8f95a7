// QuickTime image descriptions and the codecs other than JPEG that a compressed
// picture record (opcode 0x8200) may carry. JPEG data goes to the band decoder; this
// decodes the rest into a DecodedImage, or says plainly that it cannot.
#pragma once

#include <cstdint>

#include "base/byte_reader.h"
#include "base/byte_span.h"
#include "base/decoded_image.h"
#include "base/limits.h"
#include "base/result_codes.h"

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return (uint32_t{static_cast<uint8_t>(a)} << 24) | (uint32_t{static_cast<uint8_t>(b)} << 16) |
           (uint32_t{static_cast<uint8_t>(c)} << 8) | uint32_t{static_cast<uint8_t>(d)};
}
constexpr uint32_t kCodecJpeg = FourCC('j', 'p', 'e', 'g');
constexpr uint32_t kCodecRaw = FourCC('r', 'a', 'w', ' ');
constexpr uint32_t kCodecPng = FourCC('p', 'n', 'g', ' ');
constexpr uint32_t kCodecRpza = FourCC('r', 'p', 'z', 'a');

// The fixed 86 bytes of an image description; idSize counts them and whatever
// follows (a colour table, extension atoms).
constexpr int32_t kImageDescriptionFixedSize = 86;

struct ImageDescription {
    int32_t size = 0;      // idSize, at 0
    uint32_t codec = 0;    // cType, at 4
    int32_t width = 0;     // at 32
    int32_t height = 0;    // at 34
    uint32_t hRes = 0;     // at 36, Fixed dpi
    uint32_t vRes = 0;     // at 40
    int32_t dataSize = 0;  // at 44
    int32_t depth = 0;     // at 82
    int32_t clutId = 0;    // at 84 (signed)
};

// False when fewer than kImageDescriptionFixedSize bytes are there or idSize is
// smaller than that.
inline bool ReadImageDescription(ByteReader desc, ImageDescription& out) {
    out = ImageDescription{};
    if (!desc.CanRead(kImageDescriptionFixedSize)) return false;
    out.size = static_cast<int32_t>(desc.PeekU32(0));
    out.codec = desc.PeekU32(4);
    out.width = desc.PeekU16(32);
    out.height = desc.PeekU16(34);
    out.hRes = desc.PeekU32(36);
    out.vRes = desc.PeekU32(40);
    out.dataSize = static_cast<int32_t>(desc.PeekU32(44));
    out.depth = desc.PeekS16(82);
    out.clutId = desc.PeekS16(84);
    return out.size >= kImageDescriptionFixedSize;
}

// What a decode of one image says (base/result_codes.h).
using enum QuickTimeDecodeResult;

// Decodes the image of one record whose codec is not JPEG. description: the whole
// image description (idSize bytes, fewer when the record is cut short); data: the
// compressed image data as the record holds it. On kQtDecoded `out` holds an image of
// the described width and height. Never reads outside the two spans. An image of
// more than maxPixels pixels is refused (kQtTooLarge) before anything is allocated.
QuickTimeDecodeResult DecodeQuickTimeImage(const ImageDescription& desc, ByteSpan description, ByteSpan data, DecodedImage& out,
                         int64_t maxPixels = kDefaultMaxPixels);

// "rpza", "png ", ... printable for messages: four characters, others as '?'.
inline void CodecName(uint32_t codec, char name[5]) {
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((codec >> (24 - 8 * i)) & 0xFF);
        name[i] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    name[4] = '\0';
}
