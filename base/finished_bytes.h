// Told, while a picture's BMP image is being built, which of its bytes have their
// final value, so that a writer can send them on to the output before the rest is
// decoded (and the disk can start on them) instead of after.
#pragma once

#include <cstdint>

class CFinishedBytes {
public:
    virtual ~CFinishedBytes() = default;
    // image[begin, end) will not change again. Called from the threads that build the
    // image, at once and for ranges that do not overlap.
    virtual void Finished(int64_t begin, int64_t end) = 0;
    // Every range reported so far may change after all (the image is built again
    // another way); called with no Finished under way.
    virtual void Withdraw() = 0;
};
