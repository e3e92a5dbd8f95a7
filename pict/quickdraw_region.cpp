#include "pict/quickdraw_region.h"

#include <algorithm>
#include <climits>
#include <cstring>

bool DecodeRegion(ByteReader region, const BitmapRectangle& destination, int64_t maxPixels, RegionMask& out) {
    out = RegionMask{};
    if (int64_t{destination.right} <= destination.left || int64_t{destination.bottom} <= destination.top) return false;

    RegionHeader header;
    if (!ReadRegionHeader(region, header)) return true;  // no region: nothing inside
    const BitmapRectangle& box = header.box;

    // No point outside the bounding box is inside, so the mask covers only the part of
    // the destination within it.
    const BitmapRectangle area{std::max(destination.top, box.top), std::max(destination.left, box.left),
                               std::min(destination.bottom, box.bottom), std::min(destination.right, box.right)};
    const int64_t width = int64_t{area.right} - area.left;
    const int64_t height = int64_t{area.bottom} - area.top;
    if (width <= 0 || height <= 0) return true;
    if (width > maxPixels / height) return false;
    out.area = area;
    // A rectangle is its bounding box, and the area lies within that: all inside.
    const bool rectangle = header.size == kRegionHeaderBytes;
    out.inside.assign(static_cast<size_t>(width * height), rectangle ? 1 : 0);
    if (rectangle) return true;

    auto fillRow = [&](int64_t y, const uint8_t* state) {
        std::memcpy(out.inside.data() + (y - area.top) * width, state, static_cast<size_t>(width));
    };

    std::vector<uint8_t> state(static_cast<size_t>(width), 0);

    // Rows before the first line and between lines take the state reached.
    ByteReader lines = RegionLines(region, header);
    int64_t nextRow = area.top;
    int64_t lastLine = INT64_MIN;
    int32_t y = 0;
    bool ended = false;
    std::vector<int16_t> points;
    while (NextRegionLine(lines, y, points, ended)) {
        if (y < lastLine || !ended || points.size() % 2 != 0) break;
        for (; nextRow < std::min<int64_t>(y, area.bottom); ++nextRow) fillRow(nextRow, state.data());
        for (size_t i = 0; i + 1 < points.size(); i += 2) {
            const int64_t left = std::max<int64_t>(std::min(points[i], points[i + 1]), area.left);
            const int64_t right = std::min<int64_t>(std::max(points[i], points[i + 1]), area.right);
            for (int64_t x = left; x < right; ++x) state[static_cast<size_t>(x - area.left)] ^= 1;
        }
        lastLine = y;
    }
    for (; nextRow < area.bottom; ++nextRow) fillRow(nextRow, state.data());
    return true;
}
