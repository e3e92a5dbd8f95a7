// Shared by the PICT tests: scan + decode of a real file, and reading the BMP
// image buffer back as pixels.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp/bmp_file.h"
#include "draw/render_picture.h"
#include "base/byte_reader.h"
#include "pict/bitmap_record.h"
#include "pict/compressed_records.h"
#include "pict/decode_pict.h"
#include "pict/load_pict.h"
#include "pict/pict_scanner.h"
#include "pict/quicktime_image.h"
#include "platform/file.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/plain_image.h"
#include "tests/support/test_paths.h"

namespace picttest {

// Every band of a compressed picture (its records, `length` bytes from `records`)
// against libjpeg-turbo's decode of its data, placed where its record says in the
// 24-bit bitmap file `bmp` of width x height; `judge(band, difference)` checks each,
// band counted from 1. Returns the bands walked.
template <typename Judge>
int CompareBandsWithOracle(const uint8_t* records, int32_t length, const std::vector<uint8_t>& bmp, int32_t width,
                           int32_t height, Judge judge) {
    CompressedRecordWalk walk(records, length);
    CompressedRecord record;
    int bands = 0;
    while (walk.Next(record)) {
        ++bands;
        const oracle::DecodeResult ref = oracle::DecodeJpeg(record.jpegData, static_cast<size_t>(record.dataSize));
        EXPECT_TRUE(ref.ok) << ref.message;
        if (!ref.ok) continue;
        judge(bands, oracle::CompareBmp24(bmp.data(), width, height, ref.image, record.bandTop));
    }
    return bands;
}

// The bitmap-record decoder into a plain image, for comparing with the source pixels.
inline BitmapDecode DecodeBitmapRecord(ByteReader record, const BitmapRecord& parsed, int64_t maxPixels,
                                       testsupport::PlainImage& out, RegionMask* mask) {
    CImage image;
    const BitmapDecode result = ::DecodeBitmapRecord(record, parsed, maxPixels, image, mask);
    out = testsupport::Plain(image);
    return result;
}

struct DecodedPicture {
    ScanResult scan = kScanOk;
    int32_t offset = -1;
    int32_t length = -1;
    int32_t bits = -1;
    int32_t width = -1;
    int32_t height = -1;
    int32_t fileSize = 0;
    std::vector<uint8_t> bmp;  // the decoded image as a BMP file
    int32_t bands = -1;
    uint32_t refusedCodec = 0;  // the QuickTime codec a refusal names
};

// Scans the file through CFile and, when the scan succeeds, decodes it: the one
// call the document and the conversion make (with DecodePict: the images alone).
inline DecodedPicture ScanAndDecodeFile(const std::string& path, PictDecoder decode = RenderPict) {
    DecodedPicture out;
    CFile file(path, CFile::modeRead | CFile::typeBinary);
    PictBuffers buffers;
    PictScan scan;
    PictDecode decoded;
    out.scan = LoadPict(file, buffers, scan, decoded, DecodeContext{}, PictLoad::kScanAndDecode, decode);
    out.offset = scan.offset;
    out.length = scan.length;
    out.bits = scan.bits;
    out.width = scan.width;
    out.height = scan.height;
    out.fileSize = static_cast<int32_t>(file.GetLength());
    out.refusedCodec = decoded.refusedCodec;
    file.Close();
    out.bands = decoded.bandCount;
    if (out.scan == kScanOk) out.bmp = BmpFileBytes(buffers.image);
    return out;
}

inline DecodedPicture ScanAndDecodeBytes(const std::vector<uint8_t>& bytes) {
    testsupport::TempDir dir;
    const std::string path = dir.File("picture.pict");
    testsupport::WriteFileBytes(path, bytes);
    return ScanAndDecodeFile(path);
}

// A BMP image buffer read back top-down as RGB, 3 bytes per pixel.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

inline int32_t BmpBits(const std::vector<uint8_t>& bmp) { return LoadLE16(bmp.data() + 28); }
inline int32_t BmpWidth(const std::vector<uint8_t>& bmp) { return static_cast<int32_t>(LoadLE32(bmp.data() + 18)); }
inline int32_t BmpHeight(const std::vector<uint8_t>& bmp) { return static_cast<int32_t>(LoadLE32(bmp.data() + 22)); }
inline int32_t BmpPixelOffset(const std::vector<uint8_t>& bmp) { return static_cast<int32_t>(LoadLE32(bmp.data() + 10)); }
inline int32_t BmpStride(const std::vector<uint8_t>& bmp) {
    return static_cast<int32_t>(BmpBits(bmp) == 8 ? BmpStride8(BmpWidth(bmp)) : BmpStride24(BmpWidth(bmp)));
}

// Palette index (8-bit) of picture pixel (x, y), y from the top.
inline uint8_t IndexAt(const std::vector<uint8_t>& bmp, int x, int y) {
    return bmp[static_cast<size_t>(BmpPixelOffset(bmp) + (BmpHeight(bmp) - 1 - y) * BmpStride(bmp) + x)];
}
// Blue, green, red bytes of a 24-bit pixel.
inline const uint8_t* BgrAt(const std::vector<uint8_t>& bmp, int x, int y) {
    return bmp.data() + BmpPixelOffset(bmp) + (BmpHeight(bmp) - 1 - y) * BmpStride(bmp) + 3 * x;
}

inline Rgb BmpToRgb(const std::vector<uint8_t>& bmp) {
    Rgb out;
    out.width = BmpWidth(bmp);
    out.height = BmpHeight(bmp);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            uint8_t* px = out.rgb.data() + (static_cast<size_t>(y) * out.width + x) * 3;
            if (BmpBits(bmp) == 8) {
                const uint8_t* pal = bmp.data() + 54 + 4 * IndexAt(bmp, x, y);
                px[0] = pal[2];
                px[1] = pal[1];
                px[2] = pal[0];
            } else {
                const uint8_t* bgr = BgrAt(bmp, x, y);
                px[0] = bgr[2];
                px[1] = bgr[1];
                px[2] = bgr[0];
            }
        }
    }
    return out;
}

// A binary PPM (P6, maxval 255 or 65535) as written by ImageMagick and netpbm.
inline bool ReadPpm(const std::string& path, Rgb& out) {
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    size_t pos = 0;
    auto token = [&]() {
        std::string t;
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else if (isspace(bytes[pos])) {
                if (!t.empty()) break;
                ++pos;
            } else {
                t.push_back(static_cast<char>(bytes[pos++]));
            }
        }
        return t;
    };
    if (token() != "P6") return false;
    out.width = std::stoi(token());
    out.height = std::stoi(token());
    const int maxval = std::stoi(token());
    if (maxval != 255 && maxval != 65535) return false;
    ++pos;  // the single whitespace byte before the raster
    // The header's sizes are checked before they size anything: a negative or huge
    // one would otherwise wrap the length check below and read past the file.
    if (out.width <= 0 || out.height <= 0 || pos > bytes.size()) return false;
    const size_t sampleBytes = maxval == 255 ? 1 : 2;
    const size_t available = (bytes.size() - pos) / sampleBytes / 3;
    if (static_cast<size_t>(out.width) > available / static_cast<size_t>(out.height)) return false;
    const size_t samples = static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3;
    out.rgb.resize(samples);
    // 16-bit samples keep their high byte: what a PICT colour entry gives as well.
    for (size_t i = 0; i < samples; ++i) out.rgb[i] = bytes[pos + i * sampleBytes];
    return true;
}

// Every pixel of the decoded picture equals the source's; the first few that do not
// are reported.
inline void ExpectSamePixels(const Rgb& decoded, const Rgb& source) {
    ASSERT_EQ(decoded.width, source.width);
    ASSERT_EQ(decoded.height, source.height);
    int wrong = 0;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            if (!std::equal(source.At(x, y), source.At(x, y) + 3, decoded.At(x, y))) {
                if (wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(decoded.At(x, y)[0]) << " "
                                  << int(decoded.At(x, y)[1]) << " " << int(decoded.At(x, y)[2]) << " instead of "
                                  << int(source.At(x, y)[0]) << " " << int(source.At(x, y)[1]) << " "
                                  << int(source.At(x, y)[2]);
            }
    EXPECT_EQ(wrong, 0) << "pixels differ";
}

// A shell command with every {d} replaced by the working folder.
inline std::string ExpandDir(std::string command, const std::string& dir) {
    for (size_t at = command.find("{d}"); at != std::string::npos; at = command.find("{d}", at + dir.size()))
        command.replace(at, 3, dir);
    return command;
}

// The first QuickTime record (opcode 0x8200) of a picture file with its image
// description and data, by the record's own size fields: matte size at +44, mask
// size at +70 from the opcode, then matte, mask, description and data in turn.
struct QuickTimeRecord {
    std::vector<uint8_t> description;
    std::vector<uint8_t> data;
};
inline bool FindQuickTimeRecord(const std::vector<uint8_t>& file, QuickTimeRecord& out) {
    auto u32 = [&](size_t at) {
        return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 | file[at + 3];
    };
    for (size_t i = 0; i + 74 + kImageDescriptionFixedSize < file.size(); i += 2) {
        if (file[i] != 0x82 || file[i + 1] != 0x00) continue;
        const uint64_t descAt = uint64_t{i} + 74 + u32(i + 44) + u32(i + 70);
        if (descAt + kImageDescriptionFixedSize > file.size()) continue;
        const uint64_t idSize = u32(descAt);
        const uint64_t dataAt = descAt + idSize;
        if (idSize < kImageDescriptionFixedSize || dataAt > file.size()) continue;
        const uint64_t dataSize = u32(descAt + 44);
        if (dataAt + dataSize > file.size()) continue;
        out.description.assign(file.begin() + descAt, file.begin() + dataAt);
        out.data.assign(file.begin() + dataAt, file.begin() + dataAt + dataSize);
        return true;
    }
    return false;
}

}  // namespace picttest
