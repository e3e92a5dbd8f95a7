// DecodeQuickTimeImage on any image description and data: each is copied into a
// block of exactly its size, so a read past either span is caught by the address
// sanitizer. A decoded image must be of the described size and its buffer exactly
// as large as its rows.
//
// Input: bytes 0-1 (big-endian) the description's length, clamped to what follows;
// then the description; the rest is the image data.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pict/quicktime_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    size_t descLength = size_t{data[0]} << 8 | data[1];
    if (descLength > size - 2) descLength = size - 2;
    std::vector<uint8_t> description(data + 2, data + 2 + descLength);
    std::vector<uint8_t> imageData(data + 2 + descLength, data + size);
    description.shrink_to_fit();
    imageData.shrink_to_fit();

    ImageDescription desc;
    if (!ReadImageDescription(ByteReader(description.data(), description.size()), desc)) return 0;
    // Keep each run quick: the decoder's own limit is far above what a fuzzer can
    // allocate over and over.
    if (int64_t{desc.width} * desc.height > (int64_t{1} << 20)) return 0;

    DecodedImage out;
    const QuickTimeDecodeResult result =
        DecodeQuickTimeImage(desc, ByteSpan{description.data(), static_cast<int32_t>(description.size())},
                             ByteSpan{imageData.data(), static_cast<int32_t>(imageData.size())}, out);
    if (result == kQtDecoded) {
        if (out.width != desc.width || out.height != desc.height) std::abort();
        if (out.bytesPerPixel != 1 && out.bytesPerPixel != 3) std::abort();
        if (out.pixels.size() != static_cast<size_t>(int64_t{out.width} * out.height * out.bytesPerPixel)) std::abort();
        if (out.bytesPerPixel == 1 && (out.paletteSize <= 0 || out.paletteSize > 256)) std::abort();
        if (out.bytesPerPixel == 1) {
            for (uint8_t index : out.pixels)
                if (index >= out.paletteSize) std::abort();
        }
    } else if (!out.pixels.empty()) {  // a refusal (its type allows no other result) builds nothing
        std::abort();
    }
    return 0;
}
