#include "pict/load_pict.h"

#include <cstring>

#include "pict/decode_pict.h"
#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"
#include "pict/read_pict_file.h"

ScanResult CheckPictLimits(const PictScan& scan, int64_t maxPixels) {
    if (int64_t{scan.width} * scan.height > maxPixels) return kScanBadSize;
    return kScanOk;
}

ScanResult ScanPictInMemory(const uint8_t* data, int32_t size, PictScan& scan, int64_t maxPixels) {
    const ScanResult code = ScanPict(data, size, scan);
    if (code != kScanOk) return code;
    return CheckPictLimits(scan, maxPixels);
}

ScanResult DecodeScannedPict(const uint8_t* fileData, PictScan& scan, CImage& image, PictDecode& decoded,
                             const DecodeContext& ctx, PictDecoder decode) {
    decoded = decode(fileData, scan, image, ctx, nullptr);
    // The scanner refuses every size the decoder cannot build, so this does not
    // happen; if it did, a picture without an image must not look loaded.
    if (image.Empty()) return decoded.refusedCodec != 0 ? kScanCodecNotDecoded : kScanBadSize;
    // The picture is the image built (a composed picture some of whose images could
    // not be decoded has the canvas of the others).
    scan.width = decoded.width;
    scan.height = decoded.height;
    return kScanOk;
}

namespace {

// What both loads do once the picture is scanned in buffers.fileData.
ScanResult DecodeScanned(PictBuffers& buffers, PictScan& scan, PictDecode& decoded, const DecodeContext& ctx,
                         PictLoad load, PictDecoder decode) {
    if (CheckPictLimits(scan, ctx.maxPixels) != kScanOk) return kScanBadSize;
    if (load == PictLoad::kDecodeUnlessJpegBands && HoldsJpegBands(scan)) return kScanOk;
    return DecodeScannedPict(buffers.fileData.Data(), scan, buffers.image, decoded, ctx, decode);
}

}  // namespace

ScanResult LoadPict(CFile& file, PictBuffers& buffers, PictScan& scan, PictDecode& decoded, const DecodeContext& ctx,
                    PictLoad load, PictDecoder decode) {
    decoded = PictDecode{};
    buffers.image.Clear();
    const ScanResult code = ReadPictFile(file, buffers.fileData.DataField(), buffers.fileData.CapacityField(), scan,
                                         ctx.threads, buffers.fileData.Pool());
    if (code != kScanOk) return code;
    return DecodeScanned(buffers, scan, decoded, ctx, load, decode);
}

ScanResult LoadPictBytes(const uint8_t* bytes, int32_t size, PictBuffers& buffers, PictScan& scan,
                         PictDecode& decoded, const DecodeContext& ctx, PictLoad load, PictDecoder decode) {
    decoded = PictDecode{};
    buffers.image.Clear();
    const int32_t n = size > 0 ? size : 0;
    uint8_t* data = buffers.fileData.Reserve(n > 0 ? n : 1);
    if (n > 0) std::memcpy(data, bytes, static_cast<size_t>(n));
    const ScanResult code = ScanPict(data, n, scan);
    if (code != kScanOk) return code;
    return DecodeScanned(buffers, scan, decoded, ctx, load, decode);
}
