// Whole QuickTime-compressed pictures: scanned and decoded as the viewer does, and
// compared with libjpeg-turbo's decode of the very JPEG data the files hold.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "pict/compressed_records.h"
#include "pict/load_pict.h"
#include "pict/pict_scan_steps.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::BuildCompressedPict;
using testsupport::CompressedBand;
using testsupport::CompressedPictSpec;
using testsupport::EncodeBands;

// Bound of our decoder against libjpeg-turbo (accurate integer IDCT, no fancy
// upsampling): at most 2 levels per channel, and a mean that a swapped chroma
// channel, a wrong zig-zag entry or a misplaced row would far exceed.
constexpr int kMaxLevels = 2;
constexpr double kMaxMean = 0.6;

// Compares every band of a decoded picture with libjpeg-turbo's decode of its data,
// placed where the record says.
void ExpectBandsMatchOracle(const picttest::DecodedPicture& pict, const std::vector<uint8_t>& file) {
    ASSERT_EQ(pict.scan, kScanOk);
    ASSERT_FALSE(pict.bmp.empty());
    const int bands = picttest::CompareBandsWithOracle(
        file.data() + pict.offset, pict.length, pict.bmp, pict.width, pict.height,
        [](int band, const oracle::Difference& d) {
            EXPECT_GT(d.pixelsCompared, 0);
            EXPECT_LE(d.maxAbs, kMaxLevels) << "band " << band;
            EXPECT_LT(d.mean, kMaxMean) << "band " << band;
        });
    EXPECT_EQ(pict.bands, bands);
}

// DecodePict on the first 0x8200 record whose codec is 'jpeg', with the size of the
// picture frame at file offset 514.
picttest::DecodedPicture DecodeFirstJpegRecord(const std::vector<uint8_t>& bytes) {
    picttest::DecodedPicture out;
    out.offset = 0;
    if (bytes.size() < 600) return out;
    const auto be16 = [&](size_t at) { return static_cast<int16_t>((bytes[at] << 8) | bytes[at + 1]); };
    for (size_t at = 552; at + 160 <= bytes.size(); at += 2) {
        if (bytes[at] == 0x82 && bytes[at + 1] == 0x00 && bytes[at + 78] == 'j' && bytes[at + 79] == 'p' &&
            bytes[at + 80] == 'e' && bytes[at + 81] == 'g') {
            out.offset = static_cast<int32_t>(at);
            break;
        }
    }
    if (out.offset == 0) return out;
    out.scan = kScanOk;
    out.length = static_cast<int32_t>(bytes.size()) - out.offset;
    out.bits = 24;
    out.height = be16(518) - be16(514);
    out.width = be16(520) - be16(516);
    CImage image;
    PictScan scan;
    scan.kind = PictKind::kCompressed;
    scan.bits = 24;
    scan.width = out.width;
    scan.height = out.height;
    scan.offset = out.offset;
    scan.length = out.length;
    const PictDecode decoded = DecodePict(bytes.data(), scan, image, DecodeContext{});
    out.bands = decoded.bandCount;
    out.bmp = BmpFileBytes(image);
    return out;
}

TEST(CompressedPict, OneBandFillsThePicture) {
    const oracle::RgbImage image = oracle::MakeImage(100, 60, oracle::Pattern::kPhoto, 2);
    CompressedPictSpec spec{100, 60, EncodeBands(image, {60}, {})};
    const auto pict = BuildCompressedPict(spec);
    const auto decoded = picttest::ScanAndDecodeBytes(pict.bytes);
    ASSERT_EQ(decoded.scan, kScanOk);
    EXPECT_EQ(decoded.bits, 24);
    EXPECT_EQ(decoded.width, 100);
    EXPECT_EQ(decoded.height, 60);
    EXPECT_EQ(decoded.bands, 1);
    ExpectBandsMatchOracle(decoded, pict.bytes);
}

TEST(CompressedPict, SeveralBandsLandInTheirRowsInEveryLayout) {
    const oracle::Sampling samplings[] = {oracle::Sampling::k420, oracle::Sampling::k422, oracle::Sampling::k444,
                                          oracle::Sampling::kGray};
    const oracle::RgbImage image = oracle::MakeImage(83, 70, oracle::Pattern::kPhoto, 4);
    for (const oracle::Sampling s : samplings) {
        oracle::EncodeOptions options;
        options.sampling = s;
        CompressedPictSpec spec{83, 70, EncodeBands(image, {32, 16, 22}, options)};
        const auto pict = BuildCompressedPict(spec);
        const auto decoded = picttest::ScanAndDecodeBytes(pict.bytes);
        EXPECT_EQ(decoded.bands, 3);
        ExpectBandsMatchOracle(decoded, pict.bytes);
        // The whole picture against the source: a band placed a row off would show.
        oracle::RgbImage whole;
        whole.width = 83;
        whole.height = 70;
        for (size_t b = 0; b < spec.bands.size(); ++b) {
            const auto ref = oracle::DecodeJpeg(spec.bands[b].jpeg);
            whole.rgb.insert(whole.rgb.end(), ref.image.rgb.begin(), ref.image.rgb.end());
        }
        const oracle::Difference d = oracle::CompareBmp24(decoded.bmp.data(), 83, 70, whole, 0);
        EXPECT_EQ(d.pixelsCompared, 83 * 70);
        EXPECT_LE(d.maxAbs, kMaxLevels);
    }
}

TEST(CompressedPict, RowsNoBandCoversAreBlackAndPaddingIsZero) {
    const oracle::RgbImage image = oracle::MakeImage(30, 16, oracle::Pattern::kSaturated, 1);
    CompressedPictSpec spec{30, 40, EncodeBands(image, {16}, {})};
    spec.bands[0].top = 10;  // rows 10-25; 0-9 and 26-39 have no band
    const auto decoded = picttest::ScanAndDecodeBytes(BuildCompressedPict(spec).bytes);
    ASSERT_EQ(decoded.scan, kScanOk);
    const int stride = picttest::BmpStride(decoded.bmp);
    for (int y = 0; y < 40; ++y) {
        const uint8_t* row = decoded.bmp.data() + 54 + stride * (39 - y);
        for (int i = 90; i < stride; ++i) EXPECT_EQ(row[i], 0) << "padding of row " << y;
        if (y >= 10 && y < 26) continue;
        for (int i = 0; i < 90; ++i) ASSERT_EQ(row[i], 0) << "row " << y;
    }
    const auto ref = oracle::DecodeJpeg(spec.bands[0].jpeg);
    const auto d = oracle::CompareBmp24(decoded.bmp.data(), 30, 40, ref.image, 10);
    EXPECT_LE(d.maxAbs, kMaxLevels);
}

// Bands that reach outside the picture: the parts inside are decoded in place, the
// rest is clipped, and nothing outside the image buffer is written (ASan watches).
TEST(CompressedPict, BandsOutsideThePictureAreClipped) {
    const oracle::RgbImage image = oracle::MakeImage(48, 32, oracle::Pattern::kPhoto, 9);
    struct Case {
        int16_t top;
        int16_t pictureWidth;
    } cases[] = {{-8, 48}, {20, 48}, {0, 40}, {0, 64}, {100, 48}, {-100, 48}};
    for (const Case& c : cases) {
        CompressedPictSpec spec{c.pictureWidth, 40, EncodeBands(image, {32}, {})};
        spec.bands[0].top = c.top;
        const auto decoded = picttest::ScanAndDecodeBytes(BuildCompressedPict(spec).bytes);
        ASSERT_EQ(decoded.scan, kScanOk);
        EXPECT_EQ(decoded.bands, 1);
        const auto ref = oracle::DecodeJpeg(spec.bands[0].jpeg);
        const auto d = oracle::CompareBmp24(decoded.bmp.data(), c.pictureWidth, 40, ref.image, c.top);
        EXPECT_LE(d.maxAbs, kMaxLevels) << "top " << c.top << " width " << c.pictureWidth;
        const int visible = std::max(0, std::min(40, c.top + 32) - std::max(0, int{c.top}));
        EXPECT_EQ(d.pixelsCompared, int64_t{visible} * std::min<int>(48, c.pictureWidth));
    }
}

// Where the bytes between records cannot be walked (here bytes that look like
// opcodes whose data runs past the file), the next record is found at its length
// field + 532: with length fields of 1000 and 2000 the records sit at 0, 1532 and
// 4064 from the first.
TEST(CompressedPict, RecordsFollowAt532BytesBeyondTheirLength) {
    const oracle::RgbImage image = oracle::MakeImage(32, 48, oracle::Pattern::kPhoto, 6);
    oracle::EncodeOptions small;
    small.quality = 30;
    small.optimize = true;
    CompressedPictSpec spec{32, 48, EncodeBands(image, {16, 16, 16}, small)};
    // Data after a band's EOI is never read by the decoder: it pads the records to
    // the lengths wanted (length = 154 + data size).
    const size_t wanted[] = {1000 - 154, 2000 - 154};
    for (int b = 0; b < 2; ++b) {
        ASSERT_LT(spec.bands[b].jpeg.size(), wanted[b]);
        spec.bands[b].jpeg.resize(wanted[b], 0);
    }
    spec.betweenFill = 0x82;
    const auto pict = BuildCompressedPict(spec);
    ASSERT_EQ(pict.recordOffsets[1] - pict.recordOffsets[0], 1532u);
    ASSERT_EQ(pict.recordOffsets[2] - pict.recordOffsets[0], 4064u);
    const auto decoded = picttest::ScanAndDecodeBytes(pict.bytes);
    EXPECT_EQ(decoded.bands, 3);
    ExpectBandsMatchOracle(decoded, pict.bytes);
}

// A record whose data would run past the file (the file cut short inside its band)
// is the last one walked, with the data the file holds: the bands before it are
// decoded, and it counts (what its data holds is checked in the damaged-band tests).
TEST(CompressedPict, ARecordRunningPastTheFileIsTheLastAndKeepsItsData) {
    const oracle::RgbImage image = oracle::MakeImage(32, 32, oracle::Pattern::kPhoto, 8);
    CompressedPictSpec spec{32, 32, EncodeBands(image, {16, 16}, {})};
    spec.endPicture = false;
    auto pict = BuildCompressedPict(spec);
    pict.bytes.resize(pict.recordOffsets[1] + 160 + spec.bands[1].jpeg.size() / 2);
    const auto decoded = picttest::ScanAndDecodeBytes(pict.bytes);
    ASSERT_EQ(decoded.scan, kScanOk);
    EXPECT_EQ(decoded.bands, 2);
    const auto top = oracle::DecodeJpeg(spec.bands[0].jpeg);
    EXPECT_LE(oracle::CompareBmp24(decoded.bmp.data(), 32, 32, top.image, 0).maxAbs, kMaxLevels);
}

TEST(CompressedPict, PictureLengthOfTwoOrLessHandlesNoRecord) {
    const std::vector<uint8_t> record = {0x82, 0x00, 0x00};
    for (const int32_t length : {0, 1, 2}) {
        CImage picture;
        PictScan scan;
        scan.kind = PictKind::kCompressed;
        scan.bits = 24;
        scan.width = 8;
        scan.height = 4;
        scan.length = length;
        const PictDecode decoded = DecodePict(record.data(), scan, picture, DecodeContext{});
        const std::vector<uint8_t> image = BmpFileBytes(picture);
        const int32_t imageLength = static_cast<int32_t>(image.size()), bands = decoded.bandCount;
        EXPECT_EQ(bands, 0);
        ASSERT_EQ(imageLength, 54 + 24 * 4);
        for (int32_t i = 54; i < imageLength; ++i) ASSERT_EQ(image[i], 0);
    }
}

TEST(CompressedPict, ImageMagickJpegPictDecodesToItsJpegData) {
    if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    testsupport::TempDir dir;
    const std::string path = dir.File("rose.pict");
    ASSERT_EQ(testsupport::RunCommand("convert rose: -compress JPEG '" + path + "' 2>/dev/null"), 0);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    const auto decoded = picttest::ScanAndDecodeFile(path);
    ASSERT_EQ(decoded.scan, kScanOk);
    EXPECT_EQ(decoded.width, 70);
    EXPECT_EQ(decoded.height, 46);
    EXPECT_GE(decoded.bands, 1);
    ExpectBandsMatchOracle(decoded, bytes);
}

TEST(CompressedPict, CorpusQuickTimeJpegFilesDecodeToTheirJpegData) {
    // The last three are picture resources without the 512-byte file header, which
    // the scanner requires; their bytes are put behind one in a temporary file.
    struct CorpusCase {
        const char* name;
        int bands;
        bool needsFileHeader;
    } cases[] = {{"tm_J19.pict", 3, false},
                 {"tm_qt_jpeg.pict", 1, false},
                 {"tm_qt_mire.pict", 1, false},
                 {"ms_Iconographer2.5_PICT128.pict", 2, true},
                 {"ms_iconographer1j.jpeg_PICT31549.pict", 1, true},
                 {"ms_iCONOKRAFT_PICT209.pict", 1, true}};
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "corpus folder not found";
    for (const CorpusCase& c : cases) {
        const std::string path = testsupport::CorpusFile(c.name);
        if (path.empty()) {
            ADD_FAILURE() << c.name << " missing from the corpus";
            continue;
        }
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
        if (c.needsFileHeader) bytes.insert(bytes.begin(), 512, 0);
        // The decoder's part is tested on its own: the first record is found here and
        // the picture size taken from the picture frame, so that a file whose leading
        // opcodes the scanner does not step over still shows what its bands decode to.
        const auto decoded = DecodeFirstJpegRecord(bytes);
        ASSERT_GT(decoded.offset, 0) << "no JPEG record found";
        EXPECT_EQ(decoded.bands, c.bands);
        ExpectBandsMatchOracle(decoded, bytes);
    }
}

// Non-JPEG codecs in 0x8200 records never reach the band decoder: raw, png and rpza
// pictures are decoded (pixels checked in the QuickTime image tests), a codec not
// decoded here is refused with its own code. None comes out as an all-black picture.
TEST(CompressedPict, CorpusNonJpegCodecsAreDecodedOrRefused) {
    struct Case {
        const char* file;
        int32_t width, height;  // 0: refused unless its codec is decoded
    } const cases[] = {{"tm_qt_png.pict", 500, 662}, {"tm_u2.pict", 160, 159}, {"ms_art_icon2_PICT27684.pict", 76, 76}};
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "corpus folder not found";
    for (const Case& c : cases) {
        const std::string path = testsupport::CorpusFile(c.file);
        if (path.empty()) {
            ADD_FAILURE() << c.file << " is missing from the corpus";
            continue;
        }
        SCOPED_TRACE(c.file);
        const picttest::DecodedPicture pict = picttest::ScanAndDecodeFile(path);
        EXPECT_EQ(pict.bands, 0);
        if (c.width == 0 && pict.scan != kScanOk) {
            EXPECT_EQ(pict.scan, kScanCodecNotDecoded);
            EXPECT_NE(pict.refusedCodec, 0u);
        } else {
            ASSERT_EQ(pict.scan, kScanOk);
            if (c.width != 0) {
                EXPECT_EQ(pict.width, c.width);
                EXPECT_EQ(pict.height, c.height);
            }
            bool allZero = true;
            for (size_t b = 54; b < pict.bmp.size(); ++b) allZero = allZero && pict.bmp[b] == 0;
            EXPECT_FALSE(allZero);
        }
    }
}

// A QuickTime record that is not decoded gives way to its placeholder: tm_J19.pict
// with its codec renamed draws the one-bit pictures that follow each band, scaled to
// the band, on white; with its own codec they are not drawn (the picture then matches
// ImageMagick's, see the corpus test).
TEST(CompressedPict, PlaceholdersDrawnOnlyForRecordsNotDecoded) {
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "corpus folder not found";
    const std::string path = testsupport::CorpusFile("tm_J19.pict");
    if (path.empty()) GTEST_SKIP() << "tm_J19.pict is not in the corpus";
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    PictScan scan;
    ASSERT_EQ(ScanPict(bytes.data(), static_cast<int32_t>(bytes.size()), scan), kScanOk);
    int renamed = 0;
    for (const PictImageRecord& r : scan.records) {
        if (r.kind != ImageRecordKind::kQuickTime) continue;
        const size_t codec = static_cast<size_t>(r.quickTime.descriptionOffset) + 4;
        ASSERT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(codec),
                              bytes.begin() + static_cast<std::ptrdiff_t>(codec) + 4),
                  "jpeg");
        bytes[codec] = 'x';
        ++renamed;
    }
    ASSERT_EQ(renamed, 3);

    const picttest::DecodedPicture d = picttest::ScanAndDecodeBytes(bytes);
    ASSERT_EQ(d.scan, kScanOk);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(d.bands, 0);
    const picttest::Rgb rgb = picttest::BmpToRgb(d.bmp);
    size_t black = 0, white = 0, other = 0;
    for (size_t i = 0; i + 2 < rgb.rgb.size(); i += 3) {
        const uint8_t* p = &rgb.rgb[i];
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
            ++black;
        } else if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
            ++white;
        } else {
            ++other;
        }
    }
    // One-bit pictures: black and white only, both present.
    EXPECT_GT(black, 0u);
    EXPECT_GT(white, 0u);
    EXPECT_EQ(other, 0u);
}

}  // namespace
