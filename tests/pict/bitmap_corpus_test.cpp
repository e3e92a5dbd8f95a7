// Bitmap records of real pictures: every kind and depth the corpus holds, decoded as
// records and compared with ImageMagick's pixels where ImageMagick draws the record
// as the picture (it reads 1-, 2- and 4-bit tables, BitsRect rows and 0x91/0x99
// records, ignoring their masks). The three ms_MyPicture files, one picture at 4, 8
// and 32 bits, are the evidence that 4-bit rows line up with their twins.
//
// The record is found by a small search: the first bitmap opcode at an even offset
// of the picture whose record parses whole with the size SOURCES.md gives.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/plain_image.h"
#include "base/byte_reader.h"
#include "pict/bitmap_record.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::PlainImage;

using picttest::DecodeBitmapRecord;

struct CorpusRecord {
    const char* file;
    uint16_t opcode;
    int32_t depth;  // pixel size (1 for BitMaps)
    int32_t width;
    int32_t height;
    RowPacking packing;
    bool magick;  // ImageMagick draws this record as the whole picture
};

const CorpusRecord kRecords[] = {
    {"gp_CastleotheAir_PICT10002.pict", 0x0090, 8, 4, 110, RowPacking::kUnpacked, true},
    {"gp_GliderPRO.rsrc_PICT1003.pict", 0x0090, 1, 32, 32, RowPacking::kUnpacked, true},
    {"gp_GliderPRO.rsrc_PICT1000.pict", 0x0098, 8, 640, 460, RowPacking::kPackBits, true},
    {"gp_GliderPRO.rsrc_PICT1997.pict", 0x0098, 8, 1536, 20, RowPacking::kPackBits, true},
    {"gp_GliderPRO.rsrc_PICT3968.pict", 0x0099, 8, 35, 57, RowPacking::kPackBits, true},
    {"gp_TheAsylumPro_PICT3001.pict", 0x009A, 16, 512, 322, RowPacking::kWordRuns, true},
    {"ms_DStudioGuide_PICT2002.pict", 0x009A, 16, 206, 342, RowPacking::kWordRuns, true},
    {"ms_IconaRanger_PICT128.pict", 0x009B, 16, 384, 192, RowPacking::kWordRuns, true},
    {"ms_CP_IconEdit_PICT1001.pict", 0x009B, 32, 288, 72, RowPacking::kPlanes, false},
    {"ms_MyPicture16Color_PICT14151.pict", 0x0098, 4, 80, 43, RowPacking::kPackBits, true},
    {"ms_MyPicture256Color_PICT15445.pict", 0x0098, 8, 80, 43, RowPacking::kPackBits, true},
    {"ms_MyPictureMillions_PICT2558.pict", 0x009A, 32, 80, 43, RowPacking::kPlanes, true},
    {"ms_IconMachine_PICT201.pict", 0x0098, 4, 21, 2, RowPacking::kPackBits, false},  // frame at (15,5)
    {"ms_icnsEditorClassF_PICT2053.pict", 0x0098, 2, 33, 17, RowPacking::kPackBits, true},
    {"ms_ZonkersIcons_PICT129.pict", 0x0091, 1, 7, 9, RowPacking::kUnpacked, true},
    {"ms_intro8bitmask.pict", 0x0098, 8, 120, 97, RowPacking::kPackBits, true},
    {"tm_16bit.pict", 0x009A, 16, 270, 269, RowPacking::kWordRuns, true},
    {"tm_32bit.pict", 0x009A, 32, 270, 269, RowPacking::kPlanes, true},
    {"tm_FLAG_B24.PCT", 0x009A, 32, 124, 124, RowPacking::kPlanes, true},
    {"tm_TRU256.PCT", 0x009A, 32, 256, 64, RowPacking::kPlanes, true},
    {"tm_VENUS.PCT", 0x0098, 8, 300, 150, RowPacking::kPackBits, true},
    {"tm_mire16.pict", 0x009A, 16, 64, 64, RowPacking::kWordRuns, true},
    {"tm_test.pct", 0x009A, 32, 300, 200, RowPacking::kPlanes, true},
    // Four planes, alpha first (ImageMagick does not open these).
    {"tm_food.pct", 0x009A, 32, 146, 194, RowPacking::kPlanes, false},
    {"et_PICT.pict", 0x009A, 32, 8, 8, RowPacking::kPlanes, false},
};

// Where the picture starts: behind the 512-byte header, or at the start of the file.
size_t PictureStart(const std::vector<uint8_t>& file) {
    static const uint8_t kVersion2[] = {0x00, 0x11, 0x02, 0xFF};
    if (file.size() >= 14 && std::equal(kVersion2, kVersion2 + 4, file.begin() + 10)) return 0;
    return 512;
}

struct FoundRecord {
    size_t offset = 0;  // the byte after the opcode
    BitmapRecord record;
};

bool FindRecord(const std::vector<uint8_t>& file, const CorpusRecord& c, FoundRecord& found) {
    BitmapKind kind;
    if (!BitmapKindOf(c.opcode, 2, kind)) return false;
    for (size_t at = PictureStart(file) + 10; at + 2 < file.size(); at += 2) {
        if (((file[at] << 8) | file[at + 1]) != c.opcode) continue;
        const size_t body = at + 2;
        BitmapRecord rec;
        if (ParseBitmapRecord(ByteReader(file.data() + body, file.size() - body), kind, rec) != BitmapParse::kOk)
            continue;
        if (rec.bounds.Width() != c.width || rec.bounds.Height() != c.height) continue;
        found.offset = body;
        found.record = rec;
        return true;
    }
    return false;
}

picttest::Rgb ToRgb(const PlainImage& im) {
    picttest::Rgb out;
    out.width = im.width;
    out.height = im.height;
    out.rgb.resize(static_cast<size_t>(im.width) * im.height * 3);
    for (size_t i = 0; i < static_cast<size_t>(im.width) * im.height; ++i) {
        const uint8_t* px = im.bytesPerPixel == 1 ? im.palette[im.pixels[i]] : &im.pixels[i * 3];
        std::copy(px, px + 3, out.rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
    }
    return out;
}

bool DecodeCorpusRecord(const CorpusRecord& c, std::vector<uint8_t>& file, FoundRecord& found, PlainImage& image) {
    const std::string path = testsupport::CorpusFile(c.file);
    if (path.empty()) return false;
    file = testsupport::ReadFileBytes(path);
    if (!FindRecord(file, c, found)) {
        ADD_FAILURE() << "no " << std::hex << c.opcode << " record of " << std::dec << c.width << " x " << c.height;
        return false;
    }
    const ByteReader record(file.data() + found.offset, file.size() - found.offset);
    EXPECT_EQ(DecodeBitmapRecord(record, found.record, int64_t{1} << 28, image, nullptr), BitmapDecode::kDecoded);
    return true;
}

class CorpusRecords : public ::testing::TestWithParam<CorpusRecord> {};

TEST_P(CorpusRecords, ParseAsRecordedAndMatchImageMagick) {
    const CorpusRecord& c = GetParam();
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "the corpus folder is not there";
    if (testsupport::CorpusFile(c.file).empty()) GTEST_SKIP() << c.file << " is not in the corpus";
    std::vector<uint8_t> file;
    FoundRecord found;
    PlainImage image;
    ASSERT_TRUE(DecodeCorpusRecord(c, file, found, image));
    EXPECT_EQ(found.record.pixelSize, c.depth);
    EXPECT_EQ(found.record.packing, c.packing);
    // The record ends where the next opcode (or the end of the picture) begins.
    EXPECT_LE(found.offset + found.record.length, file.size());
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);

    if (!c.magick) return;
    if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempDir dir;
    // ImageMagick reads pictures behind the 512-byte header only.
    std::vector<uint8_t> withHeader = file;
    if (PictureStart(file) == 0) withHeader.insert(withHeader.begin(), 512, 0);
    testsupport::WriteFileBytes(dir.File("x.pict"), withHeader);
    // Tables hold 16-bit colours, compared by their high bytes; direct pixels 5 or 8 bits.
    const std::string depth = image.bytesPerPixel == 1 ? "16" : "8";
    ASSERT_EQ(testsupport::RunCommand("convert '" + dir.File("x.pict") + "' -depth " + depth + " '" +
                                      dir.File("x.ppm") + "'"),
              0);
    picttest::Rgb reference;
    ASSERT_TRUE(picttest::ReadPpm(dir.File("x.ppm"), reference));
    picttest::ExpectSamePixels(ToRgb(image), reference);
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusRecords, ::testing::ValuesIn(kRecords),
                         [](const ::testing::TestParamInfo<CorpusRecord>& info) {
                             std::string name;
                             for (const char* p = info.param.file; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// One picture at 4, 8 and 32 bits. The indexed ones are reductions of it to their
// tables (dithered), so they are compared by alignment: laid on the 32-bit picture
// as decoded, they match it better than shifted by a pixel in any direction (a row
// read from the wrong position, pixels taken in the wrong order or half a byte off
// would line up elsewhere), and most of their pixels hold the table colour nearest
// the 32-bit pixel.
TEST(CorpusTwins, MyPictureAtFourEightAndThirtyTwoBits) {
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "the corpus folder is not there";
    const CorpusRecord* twins[3] = {};
    for (const CorpusRecord& c : kRecords) {
        const std::string name = c.file;
        if (name.rfind("ms_MyPicture", 0) != 0) continue;
        twins[c.depth == 4 ? 0 : c.depth == 8 ? 1 : 2] = &c;
    }
    PlainImage images[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(twins[i], nullptr);
        if (testsupport::CorpusFile(twins[i]->file).empty()) GTEST_SKIP() << twins[i]->file << " is not in the corpus";
        std::vector<uint8_t> file;
        FoundRecord found;
        ASSERT_TRUE(DecodeCorpusRecord(*twins[i], file, found, images[i]));
    }
    const PlainImage& full = images[2];
    const int w = full.width;
    const int h = full.height;
    auto distance = [](const uint8_t* a, const uint8_t* b) {
        int64_t d = 0;
        for (int k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
        return d;
    };
    for (int i = 0; i < 2; ++i) {
        const PlainImage& im = images[i];
        ASSERT_EQ(im.width, w);
        ASSERT_EQ(im.height, h);
        ASSERT_EQ(im.bytesPerPixel, 1);
        auto colourAt = [&](int x, int y) {
            x = std::clamp(x, 0, w - 1);
            y = std::clamp(y, 0, h - 1);
            return im.palette[im.pixels[static_cast<size_t>(y * w + x)]];
        };
        auto mismatch = [&](int dx, int dy) {
            int64_t total = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) total += distance(colourAt(x + dx, y + dy), full.Row(y) + 3 * x);
            return total;
        };
        const int64_t aligned = mismatch(0, 0);
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
            EXPECT_LT(aligned, mismatch(dx, dy)) << twins[i]->file << " shifted by " << dx << "," << dy;

        int nearest = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* target = full.Row(y) + 3 * x;
                const int64_t mine = distance(colourAt(x, y), target);
                bool best = true;
                for (int k = 0; k < im.paletteSize && best; ++k) best = distance(im.palette[k], target) >= mine;
                nearest += best;
            }
        EXPECT_GT(nearest, w * h / 2) << twins[i]->file << ": pixels holding the nearest table colour";
    }
}

}  // namespace
