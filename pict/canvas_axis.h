// One axis of the canvas a picture is drawn on: how picture coordinates map to canvas
// units and back, and which source pixel each canvas unit of a destination takes. The
// composition of a picture's bitmaps and the drawing of bitmaps among lines and text
// both place pixels by these rules, so a bitmap lands on the same pixels either way.
#pragma once

#include <cstdint>

// Floor of a / b for b > 0, whatever the sign of a.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Canvas units per picture unit along one axis, num / den, from `origin` (the picture
// coordinate at canvas 0).
struct CanvasAxis {
    int64_t num = 1;
    int64_t den = 1;
    int64_t origin = 0;
    // A picture coordinate (a grid line) to the nearest canvas grid line.
    int64_t ToCanvas(int64_t v) const { return FloorDiv(2 * (v - origin) * num + den, 2 * den); }
    double ToCanvasExact(double v) const {
        return (v - static_cast<double>(origin)) * static_cast<double>(num) / static_cast<double>(den);
    }
    // The picture coordinate of the pixel a canvas column or row's centre lies in.
    int64_t ToPicture(int64_t c) const { return origin + FloorDiv((2 * c + 1) * den, 2 * num); }
    // A length (a pen side), at least one canvas unit when it is at least one picture unit.
    int64_t Length(int64_t n) const {
        if (n <= 0) return 0;
        const int64_t scaled = FloorDiv(2 * n * num + den, 2 * den);
        return scaled > 0 ? scaled : 1;
    }
};

// The source coordinate that the canvas unit `offset` units into a destination
// `dstExtent` units long takes, nearest to its centre, where `srcExtent` source units
// from `srcLow` fill the destination.
inline int64_t NearestSource(int64_t offset, int64_t dstExtent, int64_t srcLow, int64_t srcExtent) {
    return srcLow + FloorDiv((2 * offset + 1) * srcExtent, 2 * dstExtent);
}
