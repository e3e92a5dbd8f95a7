// Where a band's rows land in its picture, the one rule for every path that places
// JPEG bands (the full decode on one thread or several, the reduced decode, the
// measure of the rows a picture's bands reach): a band's frame is placed upwards
// from the band's bottom row, the record's bandBottom (its vertical translation plus
// its source rectangle's bottom), so that a band whose frame is taller or shorter
// than its record says still ends on the row the record gives. Rows above the
// picture's top or below its bottom are not stored.
#pragma once

#include <cstdint>

// The picture row (top-down) of the band frame's first row.
inline int64_t BandFrameTop(int64_t bandBottom, int64_t frameHeight) { return bandBottom - frameHeight; }

// The row, counted from the bottom of a picture `height` rows high (the order rows
// are stored in bottom-up images), of the band's lowest row.
inline int64_t BandBottomRowFromBottom(int64_t height, int64_t bandBottom) { return height - bandBottom; }
