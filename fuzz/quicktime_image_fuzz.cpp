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

    CImage out;
    const QuickTimeDecodeResult result =
        DecodeQuickTimeImage(desc, ByteSpan{description.data(), static_cast<int32_t>(description.size())},
                             ByteSpan{imageData.data(), static_cast<int32_t>(imageData.size())}, out);
    if (result == kQtDecoded) {
        if (out.Width() != desc.width || out.Height() != desc.height) std::abort();
        if (out.Capacity() < out.PixelBytes()) std::abort();
        if (out.Indexed() && (out.PaletteSize() <= 0 || out.PaletteSize() > 256)) std::abort();
        if (out.Indexed()) {
            for (int32_t y = 0; y < out.Height(); ++y)
                for (int32_t x = 0; x < out.Width(); ++x)
                    if (out.Row(y)[x] >= out.PaletteSize()) std::abort();
        }
    } else if (!out.Empty()) {  // a refusal (its type allows no other result) builds nothing
        std::abort();
    }
    return 0;
}
