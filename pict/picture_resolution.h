// The resolution a picture records: an extended version-2 header says it for the
// whole picture; otherwise each pixel map and QuickTime image carries its own, and
// the largest image's is the one that describes what a converted picture shows.
#pragma once

#include <cstdint>

// Horizontal and vertical resolution in dots per inch, as QuickDraw's Fixed 16.16
// values; zero when the picture does not say.
struct PictResolution {
    uint32_t x = 0;
    uint32_t y = 0;
    bool Known() const { return x != 0 && y != 0; }
};

struct PictScan;

// The header's resolution, else that of the image covering most pixels; zero when
// neither says one (version-1 pictures, BitMaps).
PictResolution PictureResolution(const PictScan& scan);

// A Fixed 16.16 dpi value in pixels per metre (what BMP and PNG store), rounded.
uint32_t PixelsPerMetre(uint32_t fixedDpi);
