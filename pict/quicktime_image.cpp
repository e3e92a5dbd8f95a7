#include "pict/quicktime_image.h"

#include <cstddef>
#include <cstdint>

#include "base/limits.h"
#include "pict/mac_palettes.h"
#include "pict/rpza_image.h"
#include "png/png_reader.h"

namespace {

// Grey pixel formats: depth 32 + bits, index 0 white.
constexpr int32_t kGreyDepthBase = 32;
// The colour table of an indexed image, when clutId is 0: right after the fixed
// fields, a ctSeed (4), ctFlags (2) and ctSize (entries - 1) word, then 8 bytes an
// entry: value, red, green, blue, 16 bits each.
constexpr int32_t kTableHeaderBytes = 8;
constexpr int32_t kTableEntryBytes = 8;
constexpr uint16_t kDeviceTableFlag = 0x8000;

bool SizeAllowed(const ImageDescription& desc, int64_t maxPixels) {
    return int64_t{desc.width} * desc.height <= maxPixels;
}

// The colour table that follows the fixed fields of the description. Entries are
// placed by their value field (masked to the depth), or by their position in a
// device table; false when the table is not there in full.
bool ReadDescriptionTable(ByteSpan description, int32_t bits, DecodedImage& out) {
    ByteReader r(description.data, static_cast<size_t>(description.size > 0 ? description.size : 0));
    if (!r.Skip(kImageDescriptionFixedSize) || !r.CanRead(kTableHeaderBytes)) return false;
    const uint16_t flags = r.PeekU16(4);
    const int32_t entries = int32_t{r.PeekU16(6)} + 1;
    r.Skip(kTableHeaderBytes);
    if (!r.CanRead(static_cast<size_t>(entries) * kTableEntryBytes)) return false;
    const int32_t mask = (1 << bits) - 1;
    for (int32_t i = 0; i < entries; ++i) {
        const uint16_t value = r.U16();
        const uint8_t red = static_cast<uint8_t>(r.U16() >> 8);
        const uint8_t green = static_cast<uint8_t>(r.U16() >> 8);
        const uint8_t blue = static_cast<uint8_t>(r.U16() >> 8);
        const int32_t index = (flags & kDeviceTableFlag) ? i : (value & mask);
        if (index > mask) continue;
        out.palette[index][0] = red;
        out.palette[index][1] = green;
        out.palette[index][2] = blue;
    }
    out.paletteSize = mask + 1;
    return true;
}

// The table of an image without one of its own. clutId may name a system table:
// 1, 2, 4 and 8 the standard tables of those depths, 33 to 40 (depth + 32) the grey
// ramps; anything else (-1 above all) means the standard table of the image's own
// depth, grey for the grey formats. Entries a smaller table leaves out stay black.
void SystemTable(int32_t clutId, int32_t bits, bool grey, DecodedImage& out) {
    const bool namedGrey = clutId > kGreyDepthBase && MacGreyRamp(clutId - kGreyDepthBase, out.palette) > 0;
    if (!namedGrey && StandardMacPalette(clutId, out.palette) == 0) {
        if (grey) {
            MacGreyRamp(bits, out.palette);
        } else {
            StandardMacPalette(bits, out.palette);
        }
    }
    out.paletteSize = 1 << bits;
}

// Rows of uncompressed pixels start on even bytes: each row holds width * bits
// bits, rounded up to whole bytes and then to an even count. Data written without
// that pad (exactly height unpadded rows) is read unpadded.
bool ChooseRowStride(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t dataSize, int64_t& stride) {
    const int64_t packed = (int64_t{width} * bitsPerPixel + 7) / 8;
    const int64_t padded = (packed + 1) & ~int64_t{1};
    if (padded * height <= dataSize) {
        stride = padded;
        return true;
    }
    if (packed * height <= dataSize) {
        stride = packed;
        return true;
    }
    return false;
}

// 5 bits of a 16-bit pixel to the high bits of a byte, as the direct pixel maps of
// a picture are read.
uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v & 0x1F) << 3); }

QuickTimeDecodeResult DecodeRaw(const ImageDescription& desc, ByteSpan description, ByteSpan data, DecodedImage& out) {
    int32_t bits = desc.depth;
    bool grey = false;
    if (bits > kGreyDepthBase) {
        bits -= kGreyDepthBase;
        grey = true;
    }
    const bool indexed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    const bool direct = !grey && (bits == 16 || bits == 24 || bits == 32);
    if (!indexed && !direct) return kQtDataDamaged;

    int64_t stride = 0;
    if (!ChooseRowStride(desc.width, desc.height, bits, data.size, stride)) return kQtDataDamaged;

    out.width = desc.width;
    out.height = desc.height;
    if (indexed) {
        out.bytesPerPixel = 1;
        if (desc.clutId != 0 || !ReadDescriptionTable(description, bits, out)) SystemTable(desc.clutId, bits, grey, out);
    } else {
        out.bytesPerPixel = 3;
    }
    out.pixels.assign(static_cast<size_t>(int64_t{out.width} * out.height * out.bytesPerPixel), 0);

    const int32_t mask = (1 << (indexed ? bits : 1)) - 1;
    for (int32_t y = 0; y < out.height; ++y) {
        ByteReader row(data.data + stride * y, static_cast<size_t>(stride));
        uint8_t* dst = out.Row(y);
        switch (bits) {
            case 16:
                for (int32_t x = 0; x < out.width; ++x) {
                    const uint16_t v = row.U16();
                    dst[3 * x] = Expand5(v >> 10);
                    dst[3 * x + 1] = Expand5(v >> 5);
                    dst[3 * x + 2] = Expand5(v);
                }
                break;
            case 24:
                for (int32_t x = 0; x < 3 * out.width; ++x) dst[x] = row.U8();
                break;
            case 32:
                for (int32_t x = 0; x < out.width; ++x) {
                    row.Skip(1);  // alpha: the picture is drawn opaque
                    dst[3 * x] = row.U8();
                    dst[3 * x + 1] = row.U8();
                    dst[3 * x + 2] = row.U8();
                }
                break;
            default: {
                // Indexed: pixels fill each byte from its high bits.
                const int32_t perByte = 8 / bits;
                for (int32_t x = 0; x < out.width; ++x) {
                    const uint8_t byte = row.PeekU8(static_cast<size_t>(x / perByte));
                    const int32_t shift = 8 - bits * (x % perByte + 1);
                    dst[x] = static_cast<uint8_t>((byte >> shift) & mask);
                }
                break;
            }
        }
    }
    return kQtDecoded;
}

// A PNG file as the image data. It must be the image the description announces:
// what is drawn in its place is described by the record's size, not the PNG's.
QuickTimeDecodeResult DecodePng(const ImageDescription& desc, ByteSpan data, int64_t maxPixels, DecodedImage& out) {
    switch (ReadPng(data.data, static_cast<size_t>(data.size), maxPixels, out)) {
        case PngReadResult::ok:
            return out.width == desc.width && out.height == desc.height ? kQtDecoded : kQtDataDamaged;
        case PngReadResult::tooLarge:
            return kQtTooLarge;
        default:
            return kQtDataDamaged;
    }
}

}  // namespace

// Uncompressed pixels, PNG and Apple Video are decoded; every other codec is refused
// by name, and the record's fallback is drawn in its place.
QuickTimeDecodeResult DecodeQuickTimeImage(const ImageDescription& desc, ByteSpan description, ByteSpan data, DecodedImage& out,
                         int64_t maxPixels) {
    out = DecodedImage{};
    if (desc.codec != kCodecRaw && desc.codec != kCodecPng && desc.codec != kCodecRpza) return kQtCodecNotSupported;
    if (desc.width <= 0 || desc.height <= 0 || data.data == nullptr || data.size <= 0) return kQtDataDamaged;
    if (!SizeAllowed(desc, maxPixels)) return kQtTooLarge;

    QuickTimeDecodeResult result = kQtDataDamaged;
    switch (desc.codec) {
        case kCodecRaw:
            result = DecodeRaw(desc, description, data, out);
            break;
        case kCodecPng:
            result = DecodePng(desc, data, maxPixels, out);
            break;
        default:
            result = DecodeRpza(desc.width, desc.height, data, out);
            break;
    }
    if (result != kQtDecoded) out = DecodedImage{};
    return result;
}
