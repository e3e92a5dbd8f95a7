// Every corpus file through scan + decode. The expectations come from the measured
// facts of the corpus (SOURCES.md: file size, frame, pixel-map bounds and depth,
// number of compressed records); where ImageMagick opens a file, its pixels are the
// independent check, and every known difference of its reading is named.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/bmp_image.h"
#include "pict/compressed_records.h"
#include "pict/pict_scan_steps.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/test_paths.h"

namespace {

// How a file compares with ImageMagick's reading of it.
enum class Magick {
    kNotCompared,  // ImageMagick does not open it, or reads it wrongly (see the table's notes)
    kExact,        // every pixel equal
    // Every pixel equal, of the picture's columns: ImageMagick draws the whole of a
    // pixel map whose source rectangle leaves padding columns on the right.
    kExactLeftColumns,
    kWhereDrawn,   // equal wherever ImageMagick drew something (it leaves uncovered areas black)
    kJpeg,         // JPEG bands: its decoder smooths chroma differently; mean difference bounded
};

struct CorpusCase {
    const char* file;
    int32_t size;
    ScanResult scan;
    int32_t bits = 0;  // the rest only for scan 0: the deepest source depth (24 for QuickTime)
    int32_t width = 0;
    int32_t height = 0;
    int32_t bands = 0;  // JPEG bands
    Magick magick = Magick::kNotCompared;
    double meanLevels = 0;  // kJpeg: the largest mean absolute difference allowed, in levels
};

// Sizes as the facts imply them: a single pixel map drawn whole over the frame is its
// bounds, one whose source rectangle is part of its bounds is that part (padding
// columns are not part of the picture); strips and images placed in a larger frame
// give the frame at the images' own resolution; a QuickTime picture is its frame. Refused: the three pictures with no
// bitmap at all (15) and the MacPaint file (12).
const CorpusCase kCorpus[] = {
    // QuickTime pictures.
    {"tm_J19.pict", 58396, kScanOk, 24, 640, 480, 3, Magick::kJpeg, 1.0},
    {"tm_qt_jpeg.pict", 38072, kScanOk, 24, 500, 662, 1},
    // A test chart of sharp colour edges: chroma upsampling differs by up to 96 levels there.
    {"tm_qt_mire.pict", 2566, kScanOk, 24, 64, 64, 1, Magick::kJpeg, 8.5},
    {"tm_qt_png.pict", 271494, kScanOk, 24, 500, 662},
    {"tm_u2.pict", 77166, kScanOk, 24, 160, 159},
    {"ms_art_icon2_PICT27684.pict", 1610, kScanOk, 24, 76, 76},  // Apple Video
    {"ms_Iconographer2.5_PICT128.pict", 51556, kScanOk, 24, 456, 300, 2},
    {"ms_iconographer1j.jpeg_PICT31549.pict", 7476, kScanOk, 24, 112, 73, 1},
    {"ms_iCONOKRAFT_PICT209.pict", 3140, kScanOk, 24, 164, 79, 1},
    // Direct pixel maps.
    // Maps of 270 columns whose source is the first 269 (at 96 dpi).
    {"tm_16bit.pict", 144064, kScanOk, 16, 269, 269, 0, Magick::kExactLeftColumns},
    {"tm_32bit.pict", 200412, kScanOk, 32, 269, 269, 0, Magick::kExactLeftColumns},
    {"tm_mire16.pict", 1060, kScanOk, 16, 64, 64, 0, Magick::kExact},
    {"tm_mire32.pict", 1362, kScanOk, 32, 64, 64},
    {"tm_FLAG_B24.PCT", 4130, kScanOk, 32, 124, 124, 0, Magick::kExact},
    {"tm_TRU256.PCT", 5628, kScanOk, 32, 256, 64, 0, Magick::kExact},
    {"tm_food.pct", 83930, kScanOk, 32, 146, 194},  // four planes, alpha first
    {"tm_test.pct", 178306, kScanOk, 32, 300, 200, 0, Magick::kExact},
    {"tm_MARBLES.PCT", 3743422, kScanOk, 32, 1419, 1001, 0, Magick::kExact},
    // Four strips of 598 pixels shown 1746 units wide in 360 dpi coordinates: 598 x 350.
    {"tm_P564B1400.pict", 128200, kScanOk, 32, 598, 350},
    // A mask region and a frame away from the origin, which ImageMagick draws wrongly.
    {"tm_CatDV==2.0=1=.pict", 33974, kScanOk, 32, 375, 165},
    {"ms_correct.pct", 107102, kScanOk, 32, 540, 407, 0, Magick::kExact},
    // ImageMagick ignores the mask region; here the region is the whole frame.
    {"ms_Show_Colors_Palette.pct", 67782, kScanOk, 32, 439, 305, 0, Magick::kExact},
    {"et_PICT.pict", 150, kScanOk, 32, 8, 8},
    {"gp_TheAsylumPro_PICT3001.pict", 106358, kScanOk, 16, 512, 322},
    {"ms_icnsEditorClassF_PICT2050.pict", 29726, kScanOk, 32, 137, 169},
    {"ms_MyPictureMillions_PICT2558.pict", 9192, kScanOk, 32, 80, 43},
    {"ms_DStudioGuide_PICT2002.pict", 37702, kScanOk, 16, 206, 342},
    {"ms_IconaRanger_PICT128.pict", 82994, kScanOk, 16, 384, 192},
    {"ms_CP_IconEdit_PICT1001.pict", 12866, kScanOk, 32, 288, 72},
    // Indexed pixel maps.
    {"tm_1.pict", 354800, kScanOk, 8, 622, 437},  // 44 strips; ImageMagick makes it 640 x 440
    {"tm_VENUS.PCT", 35088, kScanOk, 8, 300, 150, 0, Magick::kExact},
    {"ms_intro8bitmask.pict", 5284, kScanOk, 8, 120, 97, 0, Magick::kExact},
    // One image in a larger frame, with lines, shapes and text drawn over it: drawn in RGB.
    {"tm_demo.pict", 27526, kScanOk, 24, 435, 264, 0, Magick::kWhereDrawn},
    {"gp_GliderPRO.rsrc_PICT1000.pict", 108482, kScanOk, 8, 640, 460},
    {"gp_GliderPRO.rsrc_PICT2001.pict", 89338, kScanOk, 8, 512, 322},
    {"gp_GliderPRO.rsrc_PICT3968.pict", 3000, kScanOk, 8, 35, 57},
    {"gp_GliderPRO.rsrc_PICT1997.pict", 13296, kScanOk, 8, 1536, 20},
    {"gp_CastleotheAir_PICT10002.pict", 2626, kScanOk, 8, 4, 110},
    {"gp_CDDemoHouse_PICT10090.pict", 4508, kScanOk, 8, 43, 113},  // the first 43 of 50 columns
    {"ms___RES1000__.pict", 13346, kScanOk, 8, 217, 141},
    {"ms_ToolPaletteF_PICT660.pict", 2586, kScanOk, 8, 13, 10},
    {"ms_MyPicture256Color_PICT15445.pict", 4424, kScanOk, 8, 80, 43},
    {"ms_MyPicture16Color_PICT14151.pict", 1402, kScanOk, 4, 80, 43},
    {"ms_icnsEditorClassF_PICT2053.pict", 390, kScanOk, 2, 33, 17},
    {"ms_IconMachine_PICT201.pict", 294, kScanOk, 4, 21, 2},
    {"ms_ZonkersIcons_PICT129.pict", 216, kScanOk, 1, 7, 9},
    {"gp_GliderPRO.rsrc_PICT1003.pict", 282, kScanOk, 1, 32, 32},
    // Version-1 pictures (1-bit BitMaps, which ImageMagick draws black).
    {"tm_FC10.PCT", 80809, kScanOk, 1, 2265, 2593},
    {"gp_GliderPRO.rsrc_PICT1009.pict", 329, kScanOk, 1, 76, 28},
    {"gp_GliderPRO.rsrc_PICT4999.pict", 4102, kScanOk, 1, 48, 668},
    {"gp_FunHouse_PICT10012.pict", 1700, kScanOk, 1, 62, 76},  // a mask region: the frame
    // Pictures that only draw: the frame's size, in RGB.
    {"tm_8.pict", 956, kScanOk, 24, 300, 300},
    {"ms_LisezMoiActions_PICT256.pict", 9072, kScanOk, 24, 453, 256},
    {"ms_NeoIconFat_PICT30000.pict", 38, kScanOk, 24, 640, 480},
    // Refused.
    {"tm_porsches.mac", 16512, kScanNoHeaderOpcode},
};

class Corpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, ScanAndDecodeGiveTheMeasuredFacts) {
    const CorpusCase& c = GetParam();
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "the corpus folder is not there";
    const std::string path = testsupport::CorpusFile(c.file);
    if (path.empty()) GTEST_SKIP() << c.file << " is not in the corpus";

    const picttest::DecodedPicture d = picttest::ScanAndDecodeFile(path);
    EXPECT_EQ(d.fileSize, c.size);
    ASSERT_EQ(d.scan, c.scan);
    if (c.scan != kScanOk) return;

    EXPECT_EQ(d.bits, c.bits);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.bands, c.bands);

    // A complete BMP of the picture's size, 8 bits with a palette or 24 bits.
    ASSERT_GE(d.bmp.size(), 54u);
    EXPECT_EQ(picttest::BmpWidth(d.bmp), c.width);
    EXPECT_EQ(picttest::BmpHeight(d.bmp), c.height);
    const int32_t bmpBits = picttest::BmpBits(d.bmp);
    ASSERT_TRUE(bmpBits == 8 || bmpBits == 24);
    BmpLayout layout;
    ASSERT_TRUE(BmpImageLayout(bmpBits, c.width, c.height, layout));
    ASSERT_EQ(static_cast<int32_t>(d.bmp.size()), layout.length);
    EXPECT_EQ(LoadLE32(d.bmp.data() + 2), static_cast<uint32_t>(layout.length));
}

TEST_P(Corpus, PixelsMatchImageMagick) {
    const CorpusCase& c = GetParam();
    if (c.magick == Magick::kNotCompared) return;  // see the table's notes
    if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string path = testsupport::CorpusFile(c.file);
    if (path.empty()) GTEST_SKIP() << c.file << " is not in the corpus";

    // ImageMagick draws the images alone, and so is the picture compared: without the
    // lines, shapes and text drawn over them.
    const picttest::DecodedPicture d = picttest::ScanAndDecodeFile(path, DecodePict);
    ASSERT_EQ(d.scan, kScanOk);

    testsupport::TempDir dir;
    // Indexed pictures hold 16-bit colours (compared by their high bytes), direct
    // ones 5- or 8-bit samples.
    const std::string depth = c.bits <= 8 || picttest::BmpBits(d.bmp) == 8 ? "16" : "8";
    ASSERT_EQ(testsupport::RunCommand("convert '" + path + "' -depth " + depth + " '" + dir.File("x.ppm") + "'"), 0);
    picttest::Rgb reference;
    ASSERT_TRUE(picttest::ReadPpm(dir.File("x.ppm"), reference));

    const picttest::Rgb decoded = picttest::BmpToRgb(d.bmp);
    if (c.magick == Magick::kExactLeftColumns) {
        ASSERT_GT(reference.width, decoded.width) << "ImageMagick no longer draws the padding columns";
        picttest::Rgb left;
        left.width = decoded.width;
        left.height = reference.height;
        for (int y = 0; y < reference.height; ++y)
            left.rgb.insert(left.rgb.end(), reference.At(0, y), reference.At(decoded.width, y));
        reference = left;
    }
    ASSERT_EQ(decoded.width, reference.width);
    ASSERT_EQ(decoded.height, reference.height);
    size_t wrong = 0, compared = 0;
    double absolute = 0;
    for (size_t px = 0; px + 2 < reference.rgb.size(); px += 3) {
        const uint8_t* r = &reference.rgb[px];
        if (c.magick == Magick::kWhereDrawn && r[0] == 0 && r[1] == 0 && r[2] == 0) continue;
        ++compared;
        for (int k = 0; k < 3; ++k) {
            wrong += r[k] != decoded.rgb[px + k];
            absolute += std::abs(int(r[k]) - int(decoded.rgb[px + k]));
        }
    }
    ASSERT_GT(compared, 0u);
    if (c.magick == Magick::kJpeg) {
        EXPECT_LE(absolute / (3.0 * compared), c.meanLevels) << "mean difference from ImageMagick's pixels";
    } else {
        EXPECT_EQ(wrong, 0u) << "bytes differing from ImageMagick's pixels";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(kCorpus), [](const testing::TestParamInfo<CorpusCase>& info) {
    std::string name;
    for (const char* p = info.param.file; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Every file of the corpus folder has its row: a new file gets its facts written down.
TEST(Corpus, EveryFileOfTheFolderIsListed) {
    const std::string folder = testsupport::CorpusDir();
    if (folder.empty()) GTEST_SKIP() << "the corpus folder is not there";
    for (const std::string& name : testsupport::ListFolder(folder)) {
        if (name == "SOURCES.md") continue;
        bool listed = false;
        for (const CorpusCase& c : kCorpus) listed = listed || name == c.file;
        EXPECT_TRUE(listed) << name;
    }
}

// The 4-bit, 8-bit and 32-bit versions of one picture: the same picture, told apart
// only by their colours' precision. A decoding off by a row, a column or a table entry
// differs by far more than the quantisation of 16 or 256 colours.
TEST(Corpus, ThreeDepthsOfOnePictureAgree) {
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "the corpus folder is not there";
    const std::string millions = testsupport::CorpusFile("ms_MyPictureMillions_PICT2558.pict");
    if (millions.empty()) GTEST_SKIP() << "the 32-bit version is not in the corpus";
    const picttest::Rgb reference = picttest::BmpToRgb(picttest::ScanAndDecodeFile(millions).bmp);
    struct Version {
        const char* file;
        double meanLevels;  // measured 19.1 (16 colours) and 10.9 (256 colours)
    } const versions[] = {{"ms_MyPicture16Color_PICT14151.pict", 24}, {"ms_MyPicture256Color_PICT15445.pict", 13}};
    for (const Version& v : versions) {
        const std::string path = testsupport::CorpusFile(v.file);
        if (path.empty()) {
            ADD_FAILURE() << v.file << " is missing";
            continue;
        }
        const picttest::Rgb decoded = picttest::BmpToRgb(picttest::ScanAndDecodeFile(path).bmp);
        ASSERT_EQ(decoded.width, reference.width) << v.file;
        ASSERT_EQ(decoded.height, reference.height) << v.file;
        double absolute = 0;
        for (size_t i = 0; i < reference.rgb.size(); ++i) absolute += std::abs(int(reference.rgb[i]) - int(decoded.rgb[i]));
        EXPECT_LE(absolute / static_cast<double>(reference.rgb.size()), v.meanLevels) << v.file;
    }
}

// The bands are the QuickTime records the scan's walk finds, and they lie where real
// files put them: each record 532 bytes beyond the previous one's length field (the
// 526 bytes of placeholder between records), its JPEG data after the 74 fixed bytes
// and an 86-byte image description.
TEST(Corpus, QuickTimeRecordsByLengthAgreeWithTheFixedStep) {
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "the corpus folder is not there";
    int pictures = 0;
    for (const CorpusCase& c : kCorpus) {
        if (c.bands == 0) continue;
        const std::string path = testsupport::CorpusFile(c.file);
        if (path.empty()) continue;
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
        PictScan scan;
        ASSERT_EQ(ScanPict(file.data(), static_cast<int32_t>(file.size()), scan), kScanOk);
        std::vector<const PictImageRecord*> found;
        for (const PictImageRecord& r : scan.records)
            if (r.kind == ImageRecordKind::kQuickTime) found.push_back(&r);
        CompressedRecordWalk walk(file.data() + scan.offset, scan.length);
        CompressedRecord record;
        size_t i = 0;
        for (; walk.Next(record); ++i) {
            ASSERT_LT(i, found.size());
            EXPECT_EQ(record.record - file.data(), found[i]->offset);
            EXPECT_EQ(record.jpegData - file.data(), found[i]->quickTime.dataOffset);
            EXPECT_EQ(record.dataSize, found[i]->quickTime.dataSize);
            EXPECT_EQ(record.bandTop, found[i]->quickTime.bandTop);
            EXPECT_EQ(record.jpegData - record.record, 160);
            if (i > 0) {
                const uint8_t* previous = file.data() + found[i - 1]->offset;
                const uint32_t length = (uint32_t{previous[2]} << 24) | (uint32_t{previous[3]} << 16) |
                                        (uint32_t{previous[4]} << 8) | previous[5];
                EXPECT_EQ(record.record - previous, int64_t{length} + 532);
            }
        }
        EXPECT_EQ(i, found.size());
        EXPECT_EQ(static_cast<int32_t>(i), c.bands);
        ++pictures;
    }
    EXPECT_GT(pictures, 0);
}

}  // namespace
