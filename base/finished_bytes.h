// Told, while a picture's image is being built, which bytes of its pixel block have
// their final value, so that a writer can send them on to the output before the rest
// is decoded (and the disk can start on them) instead of after. Offsets are from the
// first byte of the block (Image::Pixels), not of any file.
#pragma once

#include <cstdint>

class CFinishedBytes {
public:
    virtual ~CFinishedBytes() = default;
    // Bytes [begin, end) of the image will not change again; `bytes` holds their
    // values (in the image itself, or in a buffer of the decode's own), valid during
    // the call only. Called from the threads that build the image, at once and for
    // ranges that do not overlap.
    virtual void Finished(int64_t begin, int64_t end, const uint8_t* bytes) = 0;
    // Every range reported so far may change after all (the image is built again
    // another way); called with no Finished under way.
    virtual void Withdraw() = 0;
    // False when what is reported is all that is wanted of the image's pixel bytes:
    // the decode may then build them in buffers of its own, report them from there
    // and leave the image's own pixel bytes undefined (those it reports from the image,
    // and every byte once it has withdrawn, are still the image's).
    virtual bool NeedsImage() const { return true; }
    // Called once, on the thread that hands the bands out, as soon as the first of them
    // are under way: work the receiver posts to the work threads from here waits
    // behind the bands not yet begun, for a thread that has none left.
    virtual void Decoding() {}
};
