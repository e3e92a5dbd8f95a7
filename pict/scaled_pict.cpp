#include "pict/scaled_pict.h"

#include <cstring>
#include <memory>
#include <vector>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_code_skip.h"
#include "jpeg/jpeg_scaled.h"
#include "pict/compressed_records.h"
#include "pict/decode_pict.h"

void ScaledPictSize(const PictScan& scan, int scaleLog2, int32_t& width, int32_t& height) {
    width = ScaledLength(scan.width, scaleLog2);
    height = ScaledLength(scan.height, scaleLog2);
}

bool DecodeJpegBandsScaled(const uint8_t* fileData, const PictScan& scan, int scaleLog2, CImage& out,
                           int32_t& bandsWithData, int64_t maxPixels) {
    out.Clear();
    bandsWithData = 0;
    if (fileData == nullptr || !HoldsJpegBands(scan) || scaleLog2 < 1 || scaleLog2 > 3) return false;
    int32_t width = 0, height = 0;
    ScaledPictSize(scan, scaleLog2, width, height);
    if (width <= 0 || height <= 0 || int64_t{width} * height > maxPixels) return false;
    if (!out.Reset(PixelFormat::kBgr24, width, height)) return false;
    // The reduced band decoder writes red, green, blue rows top down; they go into the
    // image once every band is in. Rows no band reaches stay black, as in the
    // full-size decode.
    std::vector<uint8_t> rgb(static_cast<size_t>(int64_t{width} * height * 3), 0);

    // One record for every band, as the full-size decode keeps it; on the heap, as it
    // holds the look-up tables (about 100 KB).
    auto decoder = std::make_unique<JpegBandDecoder>();
    // The 1/8 decode's skip tables, built once for bands that share their tables.
    auto skip = std::make_unique<CodeSkipTables>();
    decoder->codeSkip = skip.get();
    ScaledBandTarget target;
    target.rgb = rgb.data();
    target.stride = int64_t{width} * 3;
    target.width = width;
    target.height = height;
    CompressedRecordWalk walk(fileData + scan.offset, scan.length);
    CompressedRecord record;
    while (walk.Next(record)) {
        target.bandBottom = record.bandBottom;
        if (DecodeBandScaled(*decoder, record.jpegData, record.dataSize, scaleLog2, target) == kJpegOk)
            ++bandsWithData;
    }
    const int64_t rowBytes = int64_t{width} * 3;
    for (int32_t y = 0; y < height; ++y) StoreRgbRow(out, y, rgb.data() + rowBytes * y);
    return true;
}
