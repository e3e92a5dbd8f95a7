// Bitmap records, their mask regions and the composition of their images. The first
// byte picks the record kind, the second how the images are placed; the rest is the
// record from the byte after its opcode, copied into a block of exactly its size so
// that any read past it is caught by the address sanitizer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/byte_reader.h"
#include "base/image.h"
#include "pict/bitmap_record.h"
#include "pict/compose_picture.h"

namespace {

// Larger pictures are valid but only slow the fuzzer down.
constexpr int64_t kFuzzMaxPixels = int64_t{1} << 22;

const BitmapKind kKinds[] = {BitmapKind::kBitsRect,       BitmapKind::kBitsRgn,       BitmapKind::kPackBitsRect,
                             BitmapKind::kPackBitsRgn,    BitmapKind::kDirectBitsRect, BitmapKind::kDirectBitsRgn};

BitmapRectangle Grow(const BitmapRectangle& r, int32_t by) {
    return BitmapRectangle{r.top - by, r.left - by, r.bottom + by, r.right + by};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (4u << 20)) return 0;
    const BitmapKind kind = kKinds[data[0] % 6];
    const uint8_t placing = data[1];
    std::vector<uint8_t> body(data + 2, data + size);
    body.shrink_to_fit();
    const ByteReader record(body.data(), body.size());

    BitmapRecord rec;
    const BitmapParse parsed = ParseBitmapRecord(record, kind, rec);
    if (parsed == BitmapParse::kOk) {
        if (rec.length > body.size() || rec.pixelDataOffset > rec.length) std::abort();
        if (rec.hasMask && rec.maskOffset + static_cast<size_t>(rec.maskSize) > rec.pixelDataOffset) std::abort();
        if (rec.bounds.Width() <= 0 || rec.bounds.Height() <= 0) std::abort();
    }

    // Decoding what was read never fails for a size within the limit, whatever the
    // parse said.
    CImage image;
    RegionMask mask;
    const BitmapDecode decoded = DecodeBitmapRecord(record, rec, kFuzzMaxPixels, image, &mask);
    if (decoded != BitmapDecode::kDecoded) return 0;
    if (image.Width() != rec.bounds.Width() || image.Height() != rec.bounds.Height()) std::abort();
    if (image.Stride() != ImageStride(image.Format(), image.Width()) || image.Capacity() < image.PixelBytes())
        std::abort();
    if (image.Indexed() && (image.PaletteSize() < 0 || image.PaletteSize() > 256)) std::abort();
    if (!mask.inside.empty() &&
        mask.inside.size() != static_cast<size_t>(int64_t{mask.area.Width()} * mask.area.Height()))
        std::abort();

    // The image at its destination, and again at half its destination's size further
    // on (a second scale: frame units), on a frame around the first.
    PlacedImage placed[2];
    for (PlacedImage& p : placed) {
        p.image = &image;
        p.imageBounds = rec.bounds;
        p.srcRect = rec.srcRect;
        p.dstRect = rec.dstRect;
        p.mask = rec.hasMask ? &mask : nullptr;
    }
    const int32_t shift = placing >> 4;
    placed[1].dstRect = BitmapRectangle{rec.dstRect.top + shift, rec.dstRect.left + shift,
                                        rec.dstRect.top + shift + rec.dstRect.Height() / 2,
                                        rec.dstRect.left + shift + rec.dstRect.Width() / 2};
    const BitmapRectangle frame = Grow(rec.dstRect, placing & 7);
    CImage canvas;
    const ComposeResult composed = ComposePicture(frame, placed, (placing & 8) != 0 ? 2 : 1, kFuzzMaxPixels, canvas);
    if (composed == ComposeResult::kComposed) {
        if (canvas.Width() <= 0 || canvas.Height() <= 0 || int64_t{canvas.Width()} * canvas.Height() > kFuzzMaxPixels)
            std::abort();
        if (canvas.Capacity() < canvas.PixelBytes()) std::abort();
    }

    // The bytes as a region of their own over the record's destination.
    RegionMask region;
    DecodeRegion(record, rec.dstRect, kFuzzMaxPixels, region);
    return 0;
}
