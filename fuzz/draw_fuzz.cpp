// The drawing walk and the rasteriser on whole PICT files held in memory: the display
// list every accepted picture records, then RenderPict drawing it (shapes, regions,
// polygons, patterns, modes, clips, bitmaps, text) on a canvas of bounded size.
// Hostile polygons and regions, huge pens and coordinates and long runs of text
// must cost bounded time and memory and stay inside every buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/bmp_image.h"
#include "draw/render_picture.h"
#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"

namespace {
// The canvas: large enough for every drawing path, small enough for many runs a
// second. Each command costs at most the canvas, so their number is bounded too.
constexpr int64_t kMaxFuzzPixels = 1 << 16;
constexpr size_t kMaxFuzzCommands = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    std::vector<uint8_t> file(data, data + size);
    file.shrink_to_fit();

    PictScan scan;
    if (ScanPict(file.data(), static_cast<int32_t>(size), scan) != kScanOk) return 0;
    const DrawingList& list = scan.drawing;
    // Every index in the list names an entry that is there.
    for (const DrawCommand& c : list.commands) {
        const size_t index = static_cast<size_t>(c.index);
        if (c.style.pattern < 0 || static_cast<size_t>(c.style.pattern) >= list.patterns.size()) std::abort();
        if (c.style.clip >= 0 && static_cast<size_t>(c.style.clip) >= list.regions.size()) std::abort();
        if (c.shape == DrawShape::kPolygon && index >= list.polygons.size()) std::abort();
        if (c.shape == DrawShape::kRegion && index >= list.regions.size()) std::abort();
        if (c.shape == DrawShape::kText && index >= list.texts.size()) std::abort();
        if (c.shape == DrawShape::kImage && index >= scan.records.size()) std::abort();
    }
    if (list.commands.size() > kMaxFuzzCommands) return 0;
    if (int64_t{scan.width} * scan.height > kMaxFuzzPixels) return 0;

    uint8_t* image = nullptr;
    int32_t capacity = 0;
    const PictDecode decoded = RenderPict(file.data(), scan, image, capacity, kMaxFuzzPixels);
    if (decoded.imageLength > 0) {
        if (image[0] != 'B' || image[1] != 'M' || LoadLE32(image + 2) != uint32_t(decoded.imageLength)) std::abort();
        // A picture the rasteriser draws is the scan's size.
        if (DrawsBesidesImages(list, false) && !HoldsJpegBands(scan) &&
            (decoded.width != scan.width || decoded.height != scan.height))
            std::abort();
    } else if (scan.records.empty()) {
        std::abort();  // a picture that only draws is always drawn
    }
    (void)DrawingLeftOutMessage(decoded);
    FreeBuffer(image, capacity);
    return 0;
}
