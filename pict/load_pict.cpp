#include "pict/load_pict.h"

#include "pict/decode_pict.h"
#include "pict/pict_scanner.h"

int LoadPict(CFile& file, PictBuffers buffers, PictScan& scan, PictDecode& decoded, int64_t maxPixels,
             PictLoad load, PictDecoder decode) {
    decoded = PictDecode{};
    const int code = ScanPict(file, buffers.fileData, buffers.fileCapacity, scan);
    if (code != kScanOk) return code;
    if (int64_t{scan.width} * scan.height > maxPixels) return kScanBadSize;
    if (load == PictLoad::kDecodeUnlessJpegBands && HoldsJpegBands(scan)) return kScanOk;
    decoded = decode(buffers.fileData, scan, buffers.image, buffers.imageCapacity, maxPixels, nullptr);
    // The scanner refuses every size the decoder cannot build, so this does not
    // happen; if it did, a picture without an image must not look loaded.
    if (decoded.imageLength <= 0) return decoded.refusedCodec != 0 ? kScanCodecNotDecoded : kScanBadSize;
    // The picture is the image built (a composed picture some of whose images could
    // not be decoded has the canvas of the others).
    scan.width = decoded.width;
    scan.height = decoded.height;
    return kScanOk;
}
