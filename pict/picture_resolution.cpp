/*
 * Picks one resolution for a scanned picture, the header's first and otherwise that of its largest
 * image that records one, and converts such values to pixels per metre.
 */
#include "pict/picture_resolution.h"

#include "pict/pict_scanner.h"

namespace {

// Far beyond any scanner's resolution: a field that says more is not a resolution.
constexpr uint32_t kMostDpi = 100000;

bool Plausible(const PictResolution& r) { return r.Known() && (r.x >> 16) < kMostDpi && (r.y >> 16) < kMostDpi; }

}  // namespace

PictResolution PictureResolution(const PictScan& scan) {
    if (Plausible(scan.headerResolution)) return scan.headerResolution;
    PictResolution best;
    int64_t bestPixels = 0;
    for (const PictImageRecord& record : scan.records) {
        PictResolution r;
        int64_t pixels = 0;
        if (record.kind == ImageRecordKind::kBitmap) {
            r = record.bitmap.resolution;
            pixels = int64_t{record.bitmap.bounds.Width()} * record.bitmap.bounds.Height();
        } else {
            r = PictResolution{record.quickTime.description.hRes, record.quickTime.description.vRes};
            pixels = int64_t{record.quickTime.description.width} * record.quickTime.description.height;
        }
        // The strict comparison keeps the earlier of two equally large images, and starting from 0
        // means an image without area is not chosen.
        if (Plausible(r) && pixels > bestPixels) {
            best = r;
            bestPixels = pixels;
        }
    }
    return best;
}

uint32_t PixelsPerMetre(uint32_t fixedDpi) {
    // dpi / 0.0254 m, with the 16 fraction bits: fixed * 10000 / (254 * 65536).
    const uint64_t denominator = uint64_t{254} << 16;
    // Adding half the denominator rounds to nearest: 72 dpi (72 << 16) gives 2834.6, stored as
    // 2835. The product needs 64 bits.
    return static_cast<uint32_t>((uint64_t{fixedDpi} * 10000 + denominator / 2) / denominator);
}
