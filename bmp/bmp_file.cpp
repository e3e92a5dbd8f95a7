/*
 * Converts between an in-memory image and the bytes of an uncompressed bitmap file. Both
 * directions rest on the same size arithmetic: a file whose total would not fit a signed 32-bit
 * integer gets no header when writing and is refused when reading. Writing goes from the size
 * check to the header bytes and then the image's pixel block as it stands, either handed to a sink
 * or copied into one vector. Reading checks the header fields and the byte count before it
 * allocates the image or copies a row.
 */
#include "bmp/bmp_file.h"

#include <cstring>

namespace {

constexpr int32_t kFileHeaderSize = 14;
constexpr int32_t kInfoHeaderSize = 40;
constexpr int32_t kPaletteEntries = 256;

}  // namespace

bool BmpImageLayout(int32_t bits, int32_t width, int32_t height, BmpLayout& out) {
    out = BmpLayout{};
    if (width <= 0 || height <= 0) return false;
    const bool indexed = bits == 8;
    const int64_t stride = indexed ? BmpStride8(width) : BmpStride24(width);
    const int64_t header = indexed ? kBmpHeaderSize8 : kBmpHeaderSize24;
    // Dividing the limit instead of multiplying stride by height keeps the test itself from
    // overflowing. For 4000 x 3000 at 24 bits the stride is 12000 and the quotient 715827, so it
    // passes and length becomes 36000054.
    if (stride > (kMaxBmpImageBytes - header) / height) return false;
    out.headerSize = static_cast<int32_t>(header);
    out.stride = static_cast<int32_t>(stride);
    out.length = static_cast<int32_t>(header + stride * height);
    out.bmpBits = indexed ? 8 : 24;
    return true;
}

void WriteBmpHeaders(uint8_t* out, int32_t width, int32_t height, int32_t bmpBits, int32_t headerSize,
                     int32_t stride) {
    std::memset(out, 0, kBmpHeaderSize24);
    out[0] = 'B';
    out[1] = 'M';
    // The sum is done in signed 32 bits, so callers must have bounded the file size first, as
    // WriteBmpHeader does through BmpFileSize.
    StoreLE32(out + 2, static_cast<uint32_t>(headerSize + stride * height));
    StoreLE32(out + 10, static_cast<uint32_t>(headerSize));
    StoreLE32(out + kFileHeaderSize, kInfoHeaderSize);
    StoreLE32(out + 18, static_cast<uint32_t>(width));
    StoreLE32(out + 22, static_cast<uint32_t>(height));
    StoreLE16(out + 26, 1);
    StoreLE16(out + 28, static_cast<uint32_t>(bmpBits));
    StoreLE32(out + 46, bmpBits == 8 ? 256u : 0u);
}

int32_t BmpHeaderSize(const CImage& image) {
    if (image.Empty()) return 0;
    return image.Indexed() ? kBmpHeaderSize8 : kBmpHeaderSize24;
}

int32_t BmpFileSize(const CImage& image) {
    if (image.Empty()) return 0;
    const int64_t size = int64_t{BmpHeaderSize(image)} + image.PixelBytes();
    return size <= kMaxBmpImageBytes ? static_cast<int32_t>(size) : 0;
}

int32_t WriteBmpHeader(const CImage& image, uint8_t* out) {
    const int32_t fileSize = BmpFileSize(image);
    if (fileSize == 0) return 0;
    const int32_t headerSize = BmpHeaderSize(image);
    const bool indexed = image.Indexed();
    // WriteBmpHeaders clears only the first 54 bytes. Clearing the whole header here is what makes
    // undefined palette entries black, since WriteBmp passes an uninitialised array.
    std::memset(out, 0, static_cast<size_t>(headerSize));
    WriteBmpHeaders(out, image.Width(), image.Height(), indexed ? 8 : 24, headerSize, image.Stride());
    // These two stores must follow WriteBmpHeaders, which zeroes the resolution fields.
    StoreLE32(out + 38, image.PixelsPerMetreX());
    StoreLE32(out + 42, image.PixelsPerMetreY());
    if (indexed) {
        // Blue, green, red, a zero byte; entries past the image's palette stay black.
        for (int32_t i = 0; i < image.PaletteSize(); ++i) {
            const PaletteEntry& e = image.Palette()[static_cast<size_t>(i)];
            // Entry 255 lands at offsets 1074 to 1077, the last four bytes of the header.
            uint8_t* entry = out + kBmpHeaderSize24 + 4 * i;
            entry[0] = e.blue;
            entry[1] = e.green;
            entry[2] = e.red;
        }
    }
    return headerSize;
}

bool WriteBmp(const CImage& image, const BmpSink& write) {
    uint8_t header[kBmpMaxHeaderSize];
    const int32_t headerSize = WriteBmpHeader(image, header);
    if (headerSize == 0) return false;
    // The sink returns nothing, so a sink that can fail has to record that itself; true means only
    // that both pieces were handed over.
    write(header, static_cast<size_t>(headerSize));
    write(image.Pixels(), static_cast<size_t>(image.PixelBytes()));
    return true;
}

std::vector<uint8_t> BmpFileBytes(const CImage& image) {
    std::vector<uint8_t> bytes;
    const int32_t size = BmpFileSize(image);
    if (size == 0) return bytes;
    bytes.resize(static_cast<size_t>(size));
    const int32_t headerSize = WriteBmpHeader(image, bytes.data());
    std::memcpy(bytes.data() + headerSize, image.Pixels(), static_cast<size_t>(image.PixelBytes()));
    return bytes;
}

bool ReadBmp(const uint8_t* data, size_t size, CBufferPool* pool, CImage& out) {
    out = CImage(pool);
    if (data == nullptr || size < static_cast<size_t>(kBmpHeaderSize24) || data[0] != 'B' || data[1] != 'M')
        return false;
    if (LoadLE32(data + kFileHeaderSize) != kInfoHeaderSize || LoadLE16(data + 26) != 1) return false;
    if (LoadLE32(data + 30) != 0) return false;  // compressed
    const int32_t bits = LoadLE16(data + 28);
    if (bits != 8 && bits != 24) return false;
    const uint32_t width = LoadLE32(data + 18);
    const uint32_t height = LoadLE32(data + 22);  // a negative height (top-down rows) is refused here
    // Read as unsigned, a stored height of -3000 is 4294964296 and fails the upper bound.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
    BmpLayout layout;
    if (!BmpImageLayout(bits, static_cast<int32_t>(width), static_cast<int32_t>(height), layout)) return false;
    // The length test also covers the palette and pixel reads below. Extra bytes after the pixels
    // are accepted, and the file size stored at offset 2 is not consulted.
    if (LoadLE32(data + 10) != static_cast<uint32_t>(layout.headerSize) || size < static_cast<size_t>(layout.length))
        return false;
    if (!out.Reset(bits == 8 ? PixelFormat::kIndexed8 : PixelFormat::kBgr24, static_cast<int32_t>(width),
                   static_cast<int32_t>(height)))
        return false;
    out.SetPixelsPerMetre(LoadLE32(data + 38), LoadLE32(data + 42));
    if (bits == 8) {
        for (int32_t i = 0; i < kPaletteEntries; ++i) {
            const uint8_t* entry = data + kBmpHeaderSize24 + 4 * i;
            out.Palette()[static_cast<size_t>(i)] = PaletteEntry{entry[2], entry[1], entry[0]};
        }
        out.SetPaletteSize(kPaletteEntries);
    }
    std::memcpy(out.Pixels(), data + layout.headerSize, static_cast<size_t>(out.PixelBytes()));
    return true;
}
