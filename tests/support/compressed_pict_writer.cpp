#include "tests/support/compressed_pict_writer.h"

#include <stdexcept>

#include "tests/support/pict_writer.h"

namespace testsupport {

namespace {

constexpr uint32_t kFixedOne = 0x00010000;  // 1.0 in 16.16
constexpr uint32_t kFractOne = 0x40000000;  // 1.0 in 2.30 (the matrix's last column)
constexpr uint32_t k72Dpi = 0x00480000;
constexpr size_t kRecordHead = 160;
constexpr size_t kBetweenRecords = 526;

void PutRecord(PictWriter& w, const CompressedBand& band) {
    const size_t data = band.jpeg.size();
    const size_t pad = data & 1;
    // The length counts everything after itself: 154 bytes of head plus the data.
    const uint32_t length = band.recordLengthField >= 0 ? static_cast<uint32_t>(band.recordLengthField)
                                                        : static_cast<uint32_t>(kRecordHead - 6 + data + pad);
    const uint32_t dataSize =
        band.dataSizeField >= 0 ? static_cast<uint32_t>(band.dataSizeField) : static_cast<uint32_t>(data);
    const size_t start = w.Size();
    w.U16(0x8200).U32(length);
    w.U16(0);  // version
    // Matrix: a b u / c d v / tx ty w; ty at offset 36 is the band's top row.
    w.U32(kFixedOne).U32(0).U32(0);
    w.U32(0).U32(kFixedOne).U32(0);
    w.U32(0).U32(static_cast<uint32_t>(static_cast<uint16_t>(band.top)) << 16).U32(kFractOne);
    w.U32(0);                   // matte size
    w.U32(0).U32(0);            // matte rectangle
    w.U16(0x0040);              // transfer mode: dither copy
    w.U16(0).U16(0).U16(static_cast<uint16_t>(band.height)).U16(static_cast<uint16_t>(band.width));
    w.U32(0);                   // accuracy
    w.U32(0);                   // mask size
    // Image description.
    w.U32(86);
    for (int i = 0; i < 4; ++i) w.U8(i < static_cast<int>(band.codec.size()) ? static_cast<uint8_t>(band.codec[i]) : ' ');
    w.U32(0).U16(0);            // reserved
    w.U16(0);                   // data reference index
    w.U16(1).U16(1);            // version, revision level
    w.U32(0x6170706C);          // vendor 'appl'
    w.U32(0).U32(0x00000200);   // temporal, spatial quality
    w.U16(static_cast<uint16_t>(band.width)).U16(static_cast<uint16_t>(band.height));
    w.U32(k72Dpi).U32(k72Dpi);
    w.U32(dataSize);
    w.U16(1);                   // frame count
    const char name[] = "Photo - JPEG";
    w.U8(static_cast<uint8_t>(sizeof(name) - 1));
    for (int i = 0; i < 31; ++i) w.U8(i < static_cast<int>(sizeof(name) - 1) ? static_cast<uint8_t>(name[i]) : 0);
    w.U16(24);                  // depth
    w.U16(0xFFFF);              // colour table id: none
    if (w.Size() - start != kRecordHead) throw std::logic_error("compressed record head is not 160 bytes");
    w.Raw(band.jpeg);
    if (pad) w.U8(0);
}

}  // namespace

CompressedPict BuildCompressedPict(const CompressedPictSpec& spec) {
    PictPrefix prefix;
    prefix.macHeader = spec.macHeader;
    prefix.frame = PictRect{0, 0, spec.height, spec.width};
    PictWriter w(prefix);
    if (spec.defHilite) w.DefHilite();
    w.Clip(0, 0, spec.height, spec.width);
    CompressedPict out;
    for (const CompressedBand& band : spec.bands) {
        out.recordOffsets.push_back(w.Size());
        PutRecord(w, band);
        for (size_t i = 0; i < kBetweenRecords; ++i) w.U8(spec.betweenFill);
    }
    if (spec.endPicture) w.End();
    out.bytes = w.Bytes();
    out.pictLength = out.recordOffsets.empty() ? 0 : out.bytes.size() - out.recordOffsets[0];
    return out;
}

oracle::RgbImage CropRows(const oracle::RgbImage& image, int top, int height) {
    if (top < 0 || height < 0 || top + height > image.height) throw std::invalid_argument("CropRows: outside image");
    oracle::RgbImage out;
    out.width = image.width;
    out.height = height;
    out.rgb.assign(image.rgb.begin() + static_cast<ptrdiff_t>(top) * image.width * 3,
                   image.rgb.begin() + static_cast<ptrdiff_t>(top + height) * image.width * 3);
    return out;
}

CompressedPict OneBandPhotoPict(int width, int height, int bandRows) {
    CompressedPictSpec spec;
    spec.width = static_cast<int16_t>(width);
    spec.height = static_cast<int16_t>(height);
    spec.bands = EncodeBands(oracle::MakeImage(width, bandRows, oracle::Pattern::kPhoto, 3), {bandRows},
                             oracle::EncodeOptions{});
    return BuildCompressedPict(spec);
}

std::vector<uint8_t> InsertedAt(std::vector<uint8_t> bytes, size_t offset, const std::vector<uint8_t>& inserted) {
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offset), inserted.begin(), inserted.end());
    return bytes;
}

std::vector<CompressedBand> EncodeBands(const oracle::RgbImage& image, const std::vector<int>& bandHeights,
                                        const oracle::EncodeOptions& options) {
    std::vector<CompressedBand> bands;
    int top = 0;
    for (int h : bandHeights) {
        CompressedBand band;
        band.jpeg = oracle::EncodeJpeg(CropRows(image, top, h), options);
        band.top = static_cast<int16_t>(top);
        band.height = static_cast<int16_t>(h);
        band.width = static_cast<int16_t>(image.width);
        bands.push_back(std::move(band));
        top += h;
    }
    return bands;
}

}  // namespace testsupport
