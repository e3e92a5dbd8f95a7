// The bands of a compressed picture decoded on the threads of the decode context,
// with the very bytes the one-band-after-another decode leaves.
#pragma once

#include <cstdint>

#include "base/decode_context.h"
#include "base/finished_bytes.h"
#include "base/image.h"

// One compressed picture whose bands are to be decoded: its first QuickTime record
// (no byte at or beyond firstRecord + pictLength is read) and the image they go to,
// the picture's 24-bit image shaped for its size; its pixel bytes need not be
// defined. Byte ranges told to `finished` are offsets into its pixel block.
struct BandPicture {
    const uint8_t* firstRecord = nullptr;
    int32_t pictLength = 0;
    CImage* image = nullptr;
};

// What the decode did: the records walked and those the decoder accepted.
struct BandCounts {
    int32_t walked = 0;
    int32_t decoded = 0;
};

// Returns true when the bands were decoded here, on ctx.threads, with every pixel
// byte as the sequential decode leaves it, and `counts` filled in. Returns false when
// this picture is better (one band, one thread) or only correctly (a band whose pixels
// may depend on what the band before it left in the decoder) decoded one band after
// another, and when ctx.cancel was set before the last band was handed out; the
// pixel bytes are then undefined and the counts untouched.
//
// finished, when given, is told of each band's rows as soon as they are final (and
// of the rows no band writes), from the thread that made them; when the picture turns
// out to need the sequential decode after all, everything it was told is withdrawn
// before false is returned. With it, the bands are shared out this way even on one
// thread (in the order of the sequential decode), so that their rows are told one
// band at a time. When it does not need the image, the bands are decoded into a
// buffer per thread and the image's pixel bytes are left undefined, unless those
// buffers would take more memory than the image.
bool DecodeBandsOnThreads(const BandPicture& picture, const DecodeContext& ctx, BandCounts& counts,
                          CFinishedBytes* finished = nullptr);
