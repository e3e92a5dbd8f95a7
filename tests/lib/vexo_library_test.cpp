// libvexo through its C API, as a plugin uses it: every corpus picture decoded from a
// file descriptor and from memory against vexo-convert's BMP of it; JPEG-band
// pictures against libjpeg-turbo; reduced decodes against an area-weighted mean of
// the full picture; the fitted sizes; the errors and limits; damaged input; and that
// a decode starts no thread and one picture's decode does not disturb another's.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/mac_writer.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_paths.h"
#include "vexo/vexo.h"

namespace {

using testsupport::TempDir;

struct Picture {
    vexo_picture* p = nullptr;
    ~Picture() { vexo_close(p); }
};

vexo_status OpenBytes(const std::vector<uint8_t>& bytes, Picture& picture, int* detail = nullptr,
                      uint64_t maxPixels = 0) {
    vexo_limits limits{maxPixels};
    return vexo_open_memory(bytes.data(), bytes.size(), &limits, &picture.p, detail);
}

// The decode of a box (0 x 0: full size) as top-down RGB, through RGBA when asked
// (whose alpha must be 255 everywhere).
oracle::RgbImage Decode(vexo_picture* p, uint32_t boxWidth = 0, uint32_t boxHeight = 0, bool rgba = false) {
    uint32_t w = 0, h = 0;
    EXPECT_EQ(vexo_fit_size(p, boxWidth, boxHeight, &w, &h), VEXO_OK);
    const size_t channels = rgba ? 4 : 3;
    // Rows padded by 5 bytes, which the decode must leave alone.
    const size_t stride = w * channels + 5;
    std::vector<uint8_t> rows(stride * h, 0xC3);
    EXPECT_EQ(vexo_decode(p, rgba ? VEXO_FORMAT_RGBA8 : VEXO_FORMAT_RGB8, boxWidth, boxHeight, rows.data(), stride,
                          rows.size()),
              VEXO_OK);
    oracle::RgbImage out;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = rows.data() + stride * y;
        for (uint32_t x = 0; x < w; ++x) {
            for (size_t c = 0; c < 3; ++c) out.Pixel(static_cast<int>(x), static_cast<int>(y))[c] = row[x * channels + c];
            if (rgba) {
                EXPECT_EQ(row[x * 4 + 3], 255);
            }
        }
        for (size_t i = w * channels; i < stride; ++i) EXPECT_EQ(row[i], 0xC3) << "padding of row " << y;
    }
    return out;
}

std::vector<std::string> CorpusPictures() {
    std::vector<std::string> names;
    const std::string dir = testsupport::CorpusDir();
    if (dir.empty()) return names;
    for (const std::string& name : testsupport::ListFolder(dir))
        if (name != "SOURCES.md") names.push_back(name);
    return names;
}

TEST(VexoLibrary, EveryCorpusPictureDecodesAsTheConverterWritesIt) {
    const std::vector<std::string> names = CorpusPictures();
    if (names.empty()) GTEST_SKIP() << "corpus not found (set VEXO_CORPUS)";
    TempDir out;
    int compared = 0;
    for (const std::string& name : names) {
        const std::string path = testsupport::CorpusFile(name);
        const std::string bmp = testsupport::ConvertToBmp(path, out.path());
        Picture fromFd;
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        int detail = -1;
        const vexo_status status = vexo_open_fd(fd, nullptr, &fromFd.p, &detail);
        ::close(fd);
        if (bmp.empty()) {
            // What the converter refuses, the library refuses, with the number it shows.
            EXPECT_NE(status, VEXO_OK) << name;
            EXPECT_EQ(fromFd.p, nullptr) << name;
            continue;
        }
        ASSERT_EQ(status, VEXO_OK) << name << ": detail " << detail;
        EXPECT_EQ(detail, 0);
        oracle::RgbImage expected;
        ASSERT_TRUE(testsupport::ReadBmpFile(bmp, expected)) << bmp;
        vexo_info info;
        ASSERT_EQ(vexo_get_info(fromFd.p, &info), VEXO_OK);
        EXPECT_EQ(static_cast<int>(info.width), expected.width) << name;
        EXPECT_EQ(static_cast<int>(info.height), expected.height) << name;
        const oracle::RgbImage rgb = Decode(fromFd.p);
        ASSERT_EQ(rgb.width, expected.width) << name;
        ASSERT_EQ(rgb.height, expected.height) << name;
        EXPECT_TRUE(rgb.rgb == expected.rgb) << name << ": pixels differ from vexo-convert's";
        EXPECT_TRUE(Decode(fromFd.p, 0, 0, true).rgb == expected.rgb) << name << " (RGBA)";

        Picture fromMemory;
        ASSERT_EQ(OpenBytes(testsupport::ReadFileBytes(path), fromMemory), VEXO_OK) << name;
        EXPECT_TRUE(Decode(fromMemory.p).rgb == expected.rgb) << name << " from memory";
        ++compared;
    }
    EXPECT_GE(compared, 40) << "most corpus pictures are read";
}

// A compressed picture of three JPEG bands of a 4:2:0 photo, and the bands' pixels as
// libjpeg-turbo decodes them, stacked.
struct BandedPicture {
    std::vector<uint8_t> file;
    oracle::RgbImage expected;
};
BandedPicture MakeBandedPicture(int width, const std::vector<int>& heights, oracle::Sampling sampling) {
    int height = 0;
    for (const int h : heights) height += h;
    const oracle::RgbImage image = oracle::MakeImage(width, height, oracle::Pattern::kPhoto, 5);
    oracle::EncodeOptions options;
    options.sampling = sampling;
    options.quality = 85;
    testsupport::CompressedPictSpec spec;
    spec.width = static_cast<int16_t>(width);
    spec.height = static_cast<int16_t>(height);
    spec.bands = testsupport::EncodeBands(image, heights, options);
    BandedPicture out;
    out.file = testsupport::BuildCompressedPict(spec).bytes;
    out.expected.width = width;
    out.expected.height = height;
    for (const testsupport::CompressedBand& band : spec.bands) {
        const oracle::DecodeResult decoded = oracle::DecodeJpeg(band.jpeg);
        EXPECT_TRUE(decoded.ok);
        out.expected.rgb.insert(out.expected.rgb.end(), decoded.image.rgb.begin(), decoded.image.rgb.end());
    }
    return out;
}

TEST(VexoLibrary, JpegBandsDecodeAsLibjpegDecodesThemAndReduceToTheirAreaMeans) {
    const BandedPicture banded = MakeBandedPicture(400, {112, 112, 80}, oracle::Sampling::k420);
    Picture picture;
    ASSERT_EQ(OpenBytes(banded.file, picture), VEXO_OK);
    vexo_info info;
    ASSERT_EQ(vexo_get_info(picture.p, &info), VEXO_OK);
    EXPECT_EQ(info.kind, VEXO_KIND_JPEG_BANDS);
    EXPECT_EQ(info.band_count, 3u);
    EXPECT_EQ(info.width, 400u);
    EXPECT_EQ(info.height, 304u);
    // Full size: the band decoder's limit against libjpeg-turbo (2 levels, a mean below 1).
    const oracle::RgbImage full = Decode(picture.p);
    const oracle::Difference d = oracle::CompareRgb(full, banded.expected);
    EXPECT_LE(d.maxAbs, 2);
    EXPECT_LT(d.mean, 1.0);
    // Reduced to 1/2, 1/4 and 1/8 exactly (the reduced decodes alone), against the
    // area-weighted mean of libjpeg-turbo's full picture: the reduced decode averages
    // before limiting the samples, the yardstick after; measured a mean below 0.5.
    for (const uint32_t box : {200u, 100u, 50u}) {
        const oracle::RgbImage reduced = Decode(picture.p, box, 1000);
        ASSERT_EQ(reduced.width, static_cast<int>(box));
        ASSERT_EQ(reduced.height, static_cast<int>(box * 304 / 400));
        const oracle::Difference r =
            oracle::CompareRgb(reduced, testsupport::AreaAverage(banded.expected, reduced.width, reduced.height));
        EXPECT_LT(r.mean, 0.6) << "box " << box;
    }
}

TEST(VexoLibrary, RealJpegPicturesReduceToTheirAreaMeans) {
    const std::string path = testsupport::CorpusFile("tm_J19.pict");  // 640 x 480 in three bands
    if (path.empty()) GTEST_SKIP() << "corpus not found (set VEXO_CORPUS)";
    TempDir out;
    oracle::RgbImage full;
    ASSERT_TRUE(testsupport::ReadBmpFile(testsupport::ConvertToBmp(path, out.path()), full));
    Picture picture;
    ASSERT_EQ(OpenBytes(testsupport::ReadFileBytes(path), picture), VEXO_OK);
    // Sizes the reduced decodes give exactly (1/2, 1/4, 1/8) and a 1/40 that a 1/8
    // decode and a reduction by 5 give: a mean below 0.25 from the area-weighted mean
    // of vexo-convert's full picture (measured 0.2 at most).
    for (const uint32_t box : {320u, 160u, 80u, 16u}) {
        const oracle::RgbImage reduced = Decode(picture.p, box, box);
        const oracle::Difference d =
            oracle::CompareRgb(reduced, testsupport::AreaAverage(full, reduced.width, reduced.height));
        EXPECT_LT(d.mean, 0.25) << "box " << box;
    }
    // Other sizes go through a reduced decode and then a reduction by less than 2,
    // whose pixels mix the reduced pixels they cut, each already a mean: not the same
    // as one mean over the full picture, by 1.5 to 3.4 levels on average here (djpeg's
    // 1/4 decode reduced by ImageMagick's box filter is 10 levels from the same filter
    // on the full picture of tm_qt_jpeg, whose lines are thin). Bands placed one
    // reduced row off give 7 to 13.
    for (const uint32_t box : {256u, 200u, 128u, 100u, 64u, 37u}) {
        const oracle::RgbImage reduced = Decode(picture.p, box, box);
        const oracle::Difference d =
            oracle::CompareRgb(reduced, testsupport::AreaAverage(full, reduced.width, reduced.height));
        EXPECT_LT(d.mean, 4.5) << "box " << box;
    }
}

// vexo_decode_size: exactly the size asked, of any aspect, each side at most the
// frame's; a JPEG-band picture still reduced while it decodes.
TEST(VexoLibrary, DecodesToAnExactSizeOfAnyAspect) {
    TempDir out;
    for (const char* name : {"tm_J19.pict", "tm_MARBLES.PCT"}) {
        const std::string path = testsupport::CorpusFile(name);
        if (path.empty()) GTEST_SKIP() << "corpus not found (set VEXO_CORPUS)";
        oracle::RgbImage full;
        ASSERT_TRUE(testsupport::ReadBmpFile(testsupport::ConvertToBmp(path, out.path()), full));
        Picture picture;
        ASSERT_EQ(OpenBytes(testsupport::ReadFileBytes(path), picture), VEXO_OK);
        const bool jpeg = std::string(name) == "tm_J19.pict";
        // A 1/8 decode exactly, whole ratios of other aspects, and sizes a reduction
        // cuts pixels for (see RealJpegPicturesReduceToTheirAreaMeans for the JPEG tolerance).
        const int w8 = (full.width + 7) / 8, h8 = (full.height + 7) / 8;
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{
                 {w8, h8}, {full.width, full.height / 4}, {full.width / 8, full.height}, {128, 97}, {9, 128}, {1, 1}}) {
            const size_t stride = static_cast<size_t>(w) * 3 + 2;
            std::vector<uint8_t> rows(stride * static_cast<size_t>(h), 0xC3);
            ASSERT_EQ(vexo_decode_size(picture.p, VEXO_FORMAT_RGB8, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                       rows.data(), stride, rows.size()),
                      VEXO_OK)
                << name << " " << w << "x" << h;
            oracle::RgbImage image;
            image.width = w;
            image.height = h;
            image.rgb.resize(static_cast<size_t>(w) * h * 3);
            for (int y = 0; y < h; ++y) {
                std::memcpy(image.Pixel(0, y), rows.data() + stride * static_cast<size_t>(y), static_cast<size_t>(w) * 3);
                EXPECT_EQ(rows[stride * static_cast<size_t>(y) + stride - 1], 0xC3) << "padding of row " << y;
            }
            const oracle::Difference d = oracle::CompareRgb(image, testsupport::AreaAverage(full, w, h));
            const bool whole = full.width % w == 0 && full.height % h == 0;
            if (jpeg) {
                EXPECT_LT(d.mean, whole ? 0.25 : 4.5) << name << " " << w << "x" << h;
            } else if (whole) {
                EXPECT_LE(d.maxAbs, 1) << name << " " << w << "x" << h;
            } else {
                EXPECT_LT(d.mean, 1.5) << name << " " << w << "x" << h;
            }
        }
        // Larger than the frame on either side, an empty side, a short buffer: refused.
        std::vector<uint8_t> rows(static_cast<size_t>(full.width + 1) * 3 * static_cast<size_t>(full.height + 1));
        const uint32_t fw = static_cast<uint32_t>(full.width), fh = static_cast<uint32_t>(full.height);
        for (const auto& [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{fw + 1, 10}, {10, fh + 1}, {0, 10}, {10, 0}})
            EXPECT_EQ(vexo_decode_size(picture.p, VEXO_FORMAT_RGB8, w, h, rows.data(), size_t{w} * 3 + 3, rows.size()),
                      VEXO_ERROR_ARGUMENT)
                << w << "x" << h;
        EXPECT_EQ(vexo_decode_size(picture.p, VEXO_FORMAT_RGBA8, 10, 10, rows.data(), 40, 40 * 9), VEXO_ERROR_ARGUMENT);
        EXPECT_EQ(vexo_decode_size(picture.p, 7, 10, 10, rows.data(), 40, rows.size()), VEXO_ERROR_ARGUMENT);
        EXPECT_EQ(vexo_decode_size(nullptr, VEXO_FORMAT_RGB8, 10, 10, rows.data(), 40, rows.size()), VEXO_ERROR_ARGUMENT);
    }
}

// A picture still in its Mac file opens as the first of its pictures that opens: the
// data fork of a MacBinary, BinHex or AppleSingle file, a resource file's PICT
// resources by ID. Each against vexo-convert's BMP of the bare picture.
TEST(VexoLibrary, OpensThePictureInsideAMacFile) {
    const std::string marblesPath = testsupport::CorpusFile("tm_MARBLES.PCT");  // with the 512-byte header
    const std::string gliderPath = testsupport::CorpusFile("gp_GliderPRO.rsrc_PICT1000.pict");  // a resource's bytes
    const std::string jpegPath = testsupport::CorpusFile("tm_J19.pict");
    if (marblesPath.empty()) GTEST_SKIP() << "corpus not found (set VEXO_CORPUS)";
    TempDir out;
    auto converted = [&](const std::string& path) {
        oracle::RgbImage image;
        EXPECT_TRUE(testsupport::ReadBmpFile(testsupport::ConvertToBmp(path, out.path()), image)) << path;
        return image;
    };
    const oracle::RgbImage marbles = converted(marblesPath), glider = converted(gliderPath), j19 = converted(jpegPath);
    const testsupport::Bytes marblesBytes = testsupport::ReadFileBytes(marblesPath);
    const testsupport::Bytes gliderBytes = testsupport::ReadFileBytes(gliderPath);
    const testsupport::Bytes jpegBytes = testsupport::ReadFileBytes(jpegPath);
    const testsupport::Bytes junk(3000, 0x5A);

    testsupport::TestMacFile typed;  // Finder type PICT, the picture in the data fork
    typed.dataFork = marblesBytes;
    testsupport::TestMacFile untyped;  // a data fork that is no picture, pictures as resources
    untyped.type = "TEXT";
    untyped.dataFork = {'h', 'i'};
    untyped.resourceFork = testsupport::WriteResourceFork(
        {{"PICT", 300, false, "", marblesBytes}, {"PICT", 129, false, "", gliderBytes}, {"snd ", 1, false, "", junk}});
    testsupport::TestMacFile damagedFirst;  // the first resource by ID is no picture
    damagedFirst.type = "rsrc";
    damagedFirst.resourceFork = testsupport::WriteResourceFork(
        {{"PICT", 200, false, "", jpegBytes}, {"PICT", 128, false, "", junk}});
    const std::string binHex = testsupport::WriteBinHex(typed);
    struct Case {
        const char* what;
        testsupport::Bytes bytes;
        const oracle::RgbImage* expected;
    };
    const Case cases[] = {
        {"MacBinary II", testsupport::WriteMacBinary(typed, 2), &marbles},
        {"MacBinary I", testsupport::WriteMacBinary(typed, 1), &marbles},
        {"MacBinary III", testsupport::WriteMacBinary(typed, 3), &marbles},
        {"BinHex", testsupport::Bytes(binHex.begin(), binHex.end()), &marbles},
        {"AppleSingle", testsupport::WriteAppleSingle(typed, false), &marbles},
        {"MacBinary, resources", testsupport::WriteMacBinary(untyped, 2), &glider},
        {"resource file", untyped.resourceFork, &glider},
        {"resource file, damaged first", damagedFirst.resourceFork, &j19},
    };
    for (const Case& c : cases) {
        Picture picture;
        int detail = -1;
        ASSERT_EQ(OpenBytes(c.bytes, picture, &detail), VEXO_OK) << c.what << ": detail " << detail;
        vexo_info info;
        ASSERT_EQ(vexo_get_info(picture.p, &info), VEXO_OK);
        ASSERT_EQ(info.width, static_cast<uint32_t>(c.expected->width)) << c.what;
        ASSERT_EQ(info.height, static_cast<uint32_t>(c.expected->height)) << c.what;
        const oracle::RgbImage image = Decode(picture.p);
        EXPECT_TRUE(image.rgb == c.expected->rgb) << c.what;
    }
    // A Mac file with no picture Vexo reads is refused, and so is one whose only
    // picture is damaged.
    testsupport::TestMacFile none;
    none.type = "PNTG";
    none.dataFork = junk;
    testsupport::TestMacFile onlyDamaged;
    onlyDamaged.resourceFork = testsupport::WriteResourceFork({{"PICT", 128, false, "", junk}});
    for (const testsupport::Bytes& bytes : {testsupport::WriteMacBinary(none, 2), testsupport::WriteMacBinary(onlyDamaged, 2),
                                            testsupport::WriteAppleSingle(none, false)}) {
        Picture picture;
        int detail = 0;
        EXPECT_EQ(OpenBytes(bytes, picture, &detail), VEXO_ERROR_NOT_PICT);
        EXPECT_EQ(picture.p, nullptr);
        EXPECT_GE(detail, 11);
    }
}

// A picture of JPEG bands that also draws: a reduced decode is of everything it
// draws, not of its bands alone. One band over the top 32 of 48 rows, and a black
// rectangle painted over the bottom 12 rows before the band's record.
TEST(VexoLibrary, APictureOfBandsThatAlsoDrawsReducesWithItsDrawing) {
    const testsupport::CompressedPict pict = testsupport::OneBandPhotoPict(64, 48, 32);
    // PaintRect top 36, left 0, bottom 48, right 64.
    const std::vector<uint8_t> bytes =
        testsupport::InsertedAt(pict.bytes, pict.recordOffsets[0], {0x00, 0x31, 0, 36, 0, 0, 0, 48, 0, 64});
    Picture picture;
    ASSERT_EQ(OpenBytes(bytes, picture), VEXO_OK);
    const oracle::RgbImage full = Decode(picture.p);
    ASSERT_EQ(full.width, 64);
    ASSERT_EQ(full.height, 48);
    ASSERT_EQ(full.Pixel(10, 40)[0], 0);  // the rectangle is in the full picture
    for (const auto& [boxWidth, boxHeight] : std::vector<std::pair<uint32_t, uint32_t>>{{32, 24}, {16, 12}, {8, 6}}) {
        const oracle::RgbImage reduced = Decode(picture.p, boxWidth, boxHeight);
        ASSERT_EQ(reduced.width, static_cast<int>(boxWidth));
        const oracle::Difference r = oracle::CompareRgb(reduced, testsupport::AreaAverage(full, reduced.width, reduced.height));
        EXPECT_LE(r.maxAbs, 1) << boxWidth << "x" << boxHeight;
    }
}

TEST(VexoLibrary, PixelMapsReduceToTheirAreaMeans) {
    const std::string path = testsupport::CorpusFile("tm_MARBLES.PCT");
    if (path.empty()) GTEST_SKIP() << "corpus not found (set VEXO_CORPUS)";
    Picture picture;
    ASSERT_EQ(OpenBytes(testsupport::ReadFileBytes(path), picture), VEXO_OK);
    const oracle::RgbImage full = Decode(picture.p);
    // Whole ratios (each output pixel exactly a box of source pixels) agree to the
    // rounding; other ratios split source pixels, which the library's boxes of whole
    // pixels do not: a mean below a level there.
    for (const auto& [boxWidth, boxHeight] : std::vector<std::pair<uint32_t, uint32_t>>{
             {static_cast<uint32_t>(full.width / 2), 10000}, {static_cast<uint32_t>(full.width / 4), 10000},
             {256, 256}, {100, 33}, {7, 300}}) {
        const oracle::RgbImage reduced = Decode(picture.p, boxWidth, boxHeight);
        int w = 0, h = 0;
        testsupport::FitInBox(full.width, full.height, static_cast<int>(boxWidth), static_cast<int>(boxHeight), w, h);
        ASSERT_EQ(reduced.width, w);
        ASSERT_EQ(reduced.height, h);
        const oracle::Difference r = oracle::CompareRgb(reduced, testsupport::AreaAverage(full, w, h));
        const bool whole = full.width % w == 0 && full.height % h == 0;
        if (whole) {
            EXPECT_LE(r.maxAbs, 1) << boxWidth << "x" << boxHeight;
        } else {
            EXPECT_LT(r.mean, 1.5) << boxWidth << "x" << boxHeight;
        }
    }
}

TEST(VexoLibrary, FitsTheFrameIntoTheBox) {
    const BandedPicture banded = MakeBandedPicture(400, {112, 112, 76}, oracle::Sampling::k444);
    Picture picture;
    ASSERT_EQ(OpenBytes(banded.file, picture), VEXO_OK);
    struct Case {
        uint32_t boxWidth, boxHeight, width, height;
    };
    // 400 x 300, worked by hand: never larger than the frame, aspect kept, a side of 0
    // is no limit, never below 1.
    const Case cases[] = {{0, 0, 400, 300},   {400, 300, 400, 300}, {1000, 1000, 400, 300}, {256, 256, 256, 192},
                          {100, 1000, 100, 75}, {1000, 60, 80, 60},   {0, 150, 200, 150},     {200, 0, 200, 150},
                          {1, 1, 1, 1},         {3, 1000, 3, 2},       {401, 299, 399, 299}};
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        ASSERT_EQ(vexo_fit_size(picture.p, c.boxWidth, c.boxHeight, &w, &h), VEXO_OK);
        EXPECT_EQ(w, c.width) << c.boxWidth << "x" << c.boxHeight;
        EXPECT_EQ(h, c.height) << c.boxWidth << "x" << c.boxHeight;
    }
}

TEST(VexoLibrary, RefusesWhatIsNoPictureAndWhatBreaksTheLimits) {
    Picture picture;
    int detail = -1;
    EXPECT_EQ(vexo_open_memory(nullptr, 10, nullptr, &picture.p, &detail), VEXO_ERROR_ARGUMENT);
    EXPECT_EQ(vexo_open_memory("x", 1, nullptr, nullptr, &detail), VEXO_ERROR_ARGUMENT);
    EXPECT_EQ(vexo_open_fd(-1, nullptr, &picture.p, &detail), VEXO_ERROR_ARGUMENT);
    EXPECT_EQ(picture.p, nullptr);
    // The scanner's numbers, as the converter shows them: 11 short, 12 no picture
    // header behind the 512 bytes.
    EXPECT_EQ(vexo_open_memory("", 0, nullptr, &picture.p, &detail), VEXO_ERROR_NOT_PICT);
    EXPECT_EQ(detail, 11);
    const std::vector<uint8_t> text(4000, 'a');
    EXPECT_EQ(OpenBytes(text, picture, &detail), VEXO_ERROR_NOT_PICT);
    EXPECT_EQ(detail, 12);
    EXPECT_EQ(picture.p, nullptr);

    // The pixel limit: the default holds 400 x 300; a limit of 119999 does not.
    const BandedPicture banded = MakeBandedPicture(400, {112, 112, 76}, oracle::Sampling::k420);
    EXPECT_EQ(OpenBytes(banded.file, picture, &detail, 119999), VEXO_ERROR_TOO_LARGE);
    EXPECT_EQ(detail, 17);
    EXPECT_EQ(picture.p, nullptr);
    ASSERT_EQ(OpenBytes(banded.file, picture, &detail, 120000), VEXO_OK);
    EXPECT_EQ(detail, 0);

    // Buffers and formats the decode cannot write into.
    std::vector<uint8_t> rows(400 * 300 * 4);
    EXPECT_EQ(vexo_decode(picture.p, VEXO_FORMAT_RGB8, 0, 0, rows.data(), 1199, rows.size()), VEXO_ERROR_ARGUMENT);
    EXPECT_EQ(vexo_decode(picture.p, VEXO_FORMAT_RGB8, 0, 0, rows.data(), 1200, 1200 * 299 + 1199),
              VEXO_ERROR_ARGUMENT);
    EXPECT_EQ(vexo_decode(picture.p, VEXO_FORMAT_RGB8, 0, 0, rows.data(), 1200, 1200 * 299 + 1200), VEXO_OK);
    // A stride whose 300 rows wrap around size_t claims no buffer, however large the
    // size given with it.
    EXPECT_EQ(vexo_decode(picture.p, VEXO_FORMAT_RGB8, 0, 0, rows.data(), SIZE_MAX / 299 + 1, SIZE_MAX),
              VEXO_ERROR_ARGUMENT);
    EXPECT_EQ(vexo_decode(picture.p, VEXO_FORMAT_RGBA8, 0, 0, rows.data(), 1200, rows.size()), VEXO_ERROR_ARGUMENT);
    EXPECT_EQ(vexo_decode(picture.p, 7, 0, 0, rows.data(), 1600, rows.size()),
              VEXO_ERROR_ARGUMENT);
    EXPECT_EQ(vexo_decode(picture.p, VEXO_FORMAT_RGB8, 0, 0, nullptr, 1200, rows.size()), VEXO_ERROR_ARGUMENT);
    EXPECT_EQ(vexo_decode(nullptr, VEXO_FORMAT_RGB8, 0, 0, rows.data(), 1200, rows.size()), VEXO_ERROR_ARGUMENT);
    vexo_info info;
    EXPECT_EQ(vexo_get_info(nullptr, &info), VEXO_ERROR_ARGUMENT);
    EXPECT_STREQ(vexo_warnings(nullptr), "");
    EXPECT_STRNE(vexo_status_text(VEXO_ERROR_CODEC), "");
    EXPECT_STREQ(vexo_status_text(99), "unknown status");
    vexo_close(nullptr);

    // A descriptor that cannot be read: a folder.
    const int dir = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    Picture fromFolder;
    EXPECT_EQ(vexo_open_fd(dir, nullptr, &fromFolder.p, &detail), VEXO_ERROR_READ);
    ::close(dir);
}

TEST(VexoLibrary, ReadsADescriptorFromItsPositionAndFromAPipe) {
    const BandedPicture banded = MakeBandedPicture(64, {32, 16}, oracle::Sampling::k444);
    TempDir dir;
    std::vector<uint8_t> withJunkInFront(100, 0xEE);
    withJunkInFront.insert(withJunkInFront.end(), banded.file.begin(), banded.file.end());
    testsupport::WriteFileBytes(dir.File("p.pct"), withJunkInFront);
    const int fd = ::open(dir.File("p.pct").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);
    Picture picture;
    ASSERT_EQ(vexo_open_fd(fd, nullptr, &picture.p, nullptr), VEXO_OK);
    ::close(fd);
    const oracle::RgbImage fromFile = Decode(picture.p);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::thread writer([&] {
        size_t done = 0;
        while (done < banded.file.size()) {
            const ssize_t n = ::write(pipeFds[1], banded.file.data() + done, banded.file.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(pipeFds[1]);
    });
    Picture fromPipe;
    const vexo_status status = vexo_open_fd(pipeFds[0], nullptr, &fromPipe.p, nullptr);
    writer.join();
    ::close(pipeFds[0]);
    ASSERT_EQ(status, VEXO_OK);
    EXPECT_TRUE(Decode(fromPipe.p).rgb == fromFile.rgb);
}

TEST(VexoLibrary, EveryPrefixOfRealPicturesIsRefusedOrDecodedWithAWarning) {
    const char* names[] = {"tm_J19.pict", "tm_VENUS.PCT", "tm_mire32.pict", "tm_16bit.pict", "tm_qt_png.pict",
                           "ms_intro8bitmask.pict"};
    int warned = 0;
    for (const char* name : names) {
        const std::string path = testsupport::CorpusFile(name);
        if (path.empty()) GTEST_SKIP() << "corpus not found (set VEXO_CORPUS)";
        const std::vector<uint8_t> whole = testsupport::ReadFileBytes(path);
        const size_t step = std::max<size_t>(1, whole.size() / 60);
        for (size_t n = 0; n < whole.size(); n += step) {
            // Exactly the prefix, in a block of its size, so a read beyond it is caught.
            std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            prefix.shrink_to_fit();
            Picture picture;
            const vexo_status status = OpenBytes(prefix, picture);
            ASSERT_TRUE(status == VEXO_OK || status == VEXO_ERROR_NOT_PICT || status == VEXO_ERROR_TOO_LARGE)
                << name << " " << n << ": " << vexo_status_text(status);
            if (status != VEXO_OK) continue;
            uint32_t w = 0, h = 0;
            vexo_fit_size(picture.p, 0, 0, &w, &h);
            std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 3);
            const vexo_status decoded = vexo_decode(picture.p, VEXO_FORMAT_RGB8, 0, 0, rows.data(), w * 3, rows.size());
            EXPECT_TRUE(decoded == VEXO_OK || decoded == VEXO_ERROR_NOT_PICT || decoded == VEXO_ERROR_CODEC)
                << name << " " << n << ": " << vexo_status_text(decoded);
            std::vector<uint8_t> small(48 * 48 * 3);
            vexo_fit_size(picture.p, 48, 48, &w, &h);
            vexo_decode(picture.p, VEXO_FORMAT_RGB8, 48, 48, small.data(), w * 3, small.size());
            if (std::string(vexo_warnings(picture.p)).find("ends early") != std::string::npos) ++warned;
        }
    }
    EXPECT_GT(warned, 20) << "pictures cut short say so";
}

int ThreadCount() {
    int count = 0;
    DIR* d = ::opendir("/proc/self/task");
    if (d == nullptr) return -1;
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++count;
    ::closedir(d);
    return count;
}

TEST(VexoLibrary, DecodesOnTheCallersThreadAndPicturesDoNotShareState) {
    // Thirteen bands, which the converter shares out over threads: the library starts
    // none. Two pictures decoded at once on two threads give what each gives alone.
    const BandedPicture a = MakeBandedPicture(320, std::vector<int>(13, 16), oracle::Sampling::k420);
    const BandedPicture b = MakeBandedPicture(200, {64, 64, 8}, oracle::Sampling::k422);
    Picture pa, pb;
    ASSERT_EQ(OpenBytes(a.file, pa), VEXO_OK);
    ASSERT_EQ(OpenBytes(b.file, pb), VEXO_OK);
    const int before = ThreadCount();
    const oracle::RgbImage aloneA = Decode(pa.p);
    const oracle::RgbImage aloneA64 = Decode(pa.p, 64, 64);
    EXPECT_EQ(ThreadCount(), before) << "a decode started threads";
    const oracle::RgbImage aloneB = Decode(pb.p);
    oracle::RgbImage togetherA, togetherB;
    std::thread ta([&] {
        for (int i = 0; i < 5; ++i) togetherA = Decode(pa.p, i % 2 == 0 ? 0 : 64, i % 2 == 0 ? 0 : 64);
    });
    std::thread tb([&] {
        for (int i = 0; i < 5; ++i) togetherB = Decode(pb.p);
    });
    ta.join();
    tb.join();
    EXPECT_TRUE(togetherA.rgb == aloneA.rgb);
    EXPECT_TRUE(togetherB.rgb == aloneB.rgb);
    EXPECT_TRUE(Decode(pa.p, 64, 64).rgb == aloneA64.rgb);
}

TEST(VexoLibrary, SniffsTheVersionOpcodeAt10Or522) {
    struct Case {
        size_t at;
        std::vector<uint8_t> bytes;
        size_t size;
        int expected;
    };
    const Case cases[] = {
        {10, {0x00, 0x11, 0x02, 0xFF}, 14, 1},   {522, {0x00, 0x11, 0x02, 0xFF}, 526, 1},
        {10, {0x11, 0x01}, 12, 1},               {522, {0x11, 0x01}, 524, 1},
        {10, {0x00, 0x11, 0x02, 0xFF}, 13, 0},   // cut inside the version
        {11, {0x00, 0x11, 0x02, 0xFF}, 600, 0},  // one byte off
        {10, {0x00, 0x11, 0x01, 0xFF}, 600, 0},  {600, {0x00, 0x11, 0x02, 0xFF}, 700, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(std::max(c.size, c.at + c.bytes.size()), 0x20);
        std::copy(c.bytes.begin(), c.bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_EQ(vexo_sniff(data.data(), c.size), c.expected) << "at " << c.at << " size " << c.size;
    }
    EXPECT_EQ(vexo_sniff(nullptr, 100), 0);
    const std::string corpus = testsupport::CorpusFile("tm_J19.pict");
    if (!corpus.empty()) {
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(corpus);
        EXPECT_EQ(vexo_sniff(bytes.data(), bytes.size()), 1);
    }
}

}  // namespace
