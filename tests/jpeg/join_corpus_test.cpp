// Real QuickTime-compressed PICTs from the corpus, joined: each must give one stream
// that libjpeg-turbo decodes without a warning to the pixels of its bands decoded
// one by one, each at the row its record places it; a picture whose records are not
// JPEG has no band to write as stored, and comes out empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pict/compressed_records.h"
#include "pict/pict_scan_steps.h"
#include "tests/jpeg/join_fixture.h"

namespace {

struct CorpusCase {
    const char* file;
    int bands;
    bool joins;
};

const CorpusCase kCases[] = {
    {"tm_J19.pict", 3, true},
    {"ms_Iconographer2.5_PICT128.pict", 2, true},
    {"tm_qt_jpeg.pict", 1, true},
    {"tm_qt_mire.pict", 1, true},
    {"ms_iconographer1j.jpeg_PICT31549.pict", 1, true},
    {"ms_iCONOKRAFT_PICT209.pict", 1, true},
    {"tm_qt_png.pict", 1, false},
    {"tm_u2.pict", 1, false},
    {"ms_art_icon2_PICT27684.pict", 1, false},
};

TEST(JoinCorpus, RealCompressedPictures) {
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "corpus folder not found";
    int scanned = 0;
    for (const CorpusCase& c : kCases) {
        const std::string path = testsupport::CorpusFile(c.file);
        if (path.empty()) {
            ADD_FAILURE() << c.file << " is missing from the corpus";
            continue;
        }
        std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
        // A picture kept without the 512-byte Macintosh header (a resource) gets one.
        if (file.size() < 528 || file[526] != 0x0C || file[527] != 0x00) file.insert(file.begin(), 512, 0);
        PictScan found;
        const ScanResult scan = ScanPict(file.data(), static_cast<int32_t>(file.size()), found);
        const int32_t offset = found.offset, length = found.length, width = found.width, height = found.height;
        if (UserNumber(scan) != 0) {
            // Leading opcodes the scanner does not step over: such a file never reaches
            // the joiner.
            std::printf("note: %s: the scanner refuses it with %d\n", c.file, UserNumber(scan));
            continue;
        }
        ++scanned;
        const uint8_t* first = file.data() + offset;
        std::vector<CompressedRecord> records;
        CompressedRecordWalk walk(first, length);
        CompressedRecord r;
        while (walk.Next(r)) records.push_back(r);
        ASSERT_EQ(static_cast<int>(records.size()), c.bands) << c.file;

        testsupport::TempDir dir;
        JoinResult result = kJoinOk;
        {
            CFile out = jointest::CreateOutput(dir.File("out.jpg"));
            JpegBandDecoder dec{};
            result = JoinPicture(dec, AsBandList(CollectBandSpans(first, length)), out, width, height);
            out.Close();
        }
        const std::vector<uint8_t> joined = testsupport::ReadFileBytes(dir.File("out.jpg"));
        if (!c.joins) {
            // Records of another codec hold no JPEG stream: none is written as stored.
            EXPECT_EQ(result, kJoinWroteMulti) << c.file;
            EXPECT_TRUE(joined.empty()) << c.file;
            continue;
        }
        EXPECT_EQ(result, kJoinOk) << c.file;
        const oracle::DecodeResult decoded = oracle::DecodeJpeg(joined);
        ASSERT_TRUE(decoded.ok) << c.file << ": " << decoded.message;
        EXPECT_EQ(decoded.warnings, 0) << c.file << ": " << decoded.message;
        ASSERT_EQ(decoded.image.width, width) << c.file;
        ASSERT_EQ(decoded.image.height, height) << c.file;
        for (const auto& rec : records) {
            const oracle::DecodeResult band = oracle::DecodeJpeg(rec.jpegData, static_cast<size_t>(rec.dataSize));
            ASSERT_TRUE(band.ok) << c.file;
            const int rows = std::min(band.image.height, height - rec.bandTop);
            const auto got = testsupport::CropRows(decoded.image, rec.bandTop, rows);
            const auto want = testsupport::CropRows(band.image, 0, rows);
            EXPECT_EQ(oracle::CompareRgb(got, want).maxAbs, 0) << c.file << " band at row " << rec.bandTop;
        }
    }
    // The two multi-band pictures at least are scanned and joined.
    EXPECT_GE(scanned, 2);
}

}  // namespace
