// Compressed pictures with one damaged band, through the per-file conversion in all
// three forms (joined, bands as stored, bitmap). A band whose headers no decoder
// accepts is a band without data: mid-grey in the joined stream, left out of the
// bands as stored with a warning naming it, black in the bitmap; every .jpg written
// opens in libjpeg-turbo and starts with SOI. A band whose data ends early (a record
// whose data size says too little, a file cut inside the band) gives the rows its
// data holds, with the warning "picture data ends early: N of M rows", where N comes
// from libjpeg-turbo: its decode of the cut stream agrees with its decode of the
// whole one down to the MCU row in which the data ends.
#include "convert/convert_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "convert/convert_file.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::CompressedPictSpec;
using testsupport::ReadFileBytes;

constexpr int kMaxLevels = 2;  // our decoder against libjpeg-turbo's accurate integer IDCT

struct Converted {
    testsupport::TempDir tmp;
    converttest::RecordingHost host;
    ConversionSummary summary;
    std::vector<uint8_t> output;
    Converted(const std::vector<uint8_t>& pict, const std::map<std::string, std::string>& profile, const char* name) {
        testsupport::RunCommand("mkdir -p '" + tmp.File("out") + "'");
        host.options.dest = tmp.File("out");
        host.profile = profile;
        testsupport::WriteFileBytes(tmp.File("photo.pct"), pict);
        summary = ConvertFiles(host, {tmp.File("photo.pct")});
        const std::string path = tmp.File("out/") + name;
        if (testsupport::FileExists(path)) output = ReadFileBytes(path);
    }
};

const std::map<std::string, std::string> kSingle{};
const std::map<std::string, std::string> kMulti{{"Option/jpeg", "multi"}};
const std::map<std::string, std::string> kBitmap{{"Option/ext", "bmp"}};

size_t FindMarker(const std::vector<uint8_t>& band, uint8_t marker) {
    for (size_t i = 2; i + 1 < band.size(); ++i)
        if (band[i] == 0xFF && band[i + 1] == marker) return i;
    ADD_FAILURE() << "no marker " << int{marker};
    return 0;
}

// Offset of the first byte after the scan header: where the entropy-coded data starts.
size_t ScanDataStart(const std::vector<uint8_t>& band) {
    const size_t sos = FindMarker(band, 0xDA);
    return sos + 2 + (size_t{band[sos + 2]} << 8 | band[sos + 3]);
}

void AddToLength(std::vector<uint8_t>& band, size_t at, int delta) {
    const int length = (band[at + 2] << 8 | band[at + 3]) + delta;
    band[at + 2] = static_cast<uint8_t>(length >> 8);
    band[at + 3] = static_cast<uint8_t>(length);
}

struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
};

// Damaged headers of libjpeg-turbo's own bands (standard tables; the first DHT
// segment holds DC table 0 alone: 0, 1 and 5 codes of 1, 2 and 3 bits). Each is
// refused by libjpeg-turbo (checked below on the band alone).
const Damage kDamages[] = {
    {"SOI and APP0 missing", [](auto& b) { b.erase(b.begin(), b.begin() + static_cast<long>(FindMarker(b, 0xDB))); }},
    {"frame precision 255", [](auto& b) { b[FindMarker(b, 0xC0) + 4] = 255; }},
    {"scan of 7 components", [](auto& b) { b[FindMarker(b, 0xDA) + 4] = 7; }},
    {"scan DC table 5", [](auto& b) { b[FindMarker(b, 0xDA) + 6] = 0x50; }},
    {"frame quantisation table 4", [](auto& b) { b[FindMarker(b, 0xC0) + 12] = 4; }},
    {"DHT over-subscribed",
     [](auto& b) {
         const size_t dht = FindMarker(b, 0xC4);
         b[dht + 5] = 1;
         b[dht + 6] = 0;
     }},
    {"DHT incomplete", [](auto& b) { b[FindMarker(b, 0xC4) + 20] += 1; }},
    {"DQT length one too long", [](auto& b) { AddToLength(b, FindMarker(b, 0xDB), 1); }},
};

// The rows [top, top + rows) of a 24-bit bottom-up BMP of the given width, as a
// top-down RGB image, for comparisons with libjpeg-turbo's decodes.
oracle::RgbImage BmpRows(const std::vector<uint8_t>& bmp, int width, int height, int top, int rows) {
    oracle::RgbImage out;
    out.width = width;
    out.height = rows;
    const size_t stride = static_cast<size_t>(BmpStride24(width));
    for (int y = top; y < top + rows; ++y) {
        const uint8_t* row = bmp.data() + 54 + stride * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) out.rgb.insert(out.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    return out;
}

int MaxDifference(const oracle::RgbImage& a, const oracle::RgbImage& b) { return oracle::CompareRgb(a, b).maxAbs; }

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(DamagedBands, ABandWithBadHeadersIsABandWithoutDataInEveryForm) {
    const oracle::RgbImage image = oracle::MakeImage(48, 48, oracle::Pattern::kPhoto, 11);
    for (const Damage& d : kDamages) {
        for (const size_t damaged : {size_t{0}, size_t{1}}) {
            const std::string what = std::string(d.what) + ", band " + std::to_string(damaged + 1);
            CompressedPictSpec spec{48, 48, testsupport::EncodeBands(image, {16, 16, 16}, {})};
            const std::vector<std::vector<uint8_t>> good = {spec.bands[0].jpeg, spec.bands[1].jpeg, spec.bands[2].jpeg};
            d.apply(spec.bands[damaged].jpeg);
            ASSERT_FALSE(oracle::DecodeJpeg(spec.bands[damaged].jpeg).ok) << what << ": libjpeg-turbo opens it";
            const std::vector<uint8_t> pict = testsupport::BuildCompressedPict(spec).bytes;
            const std::string leftOut = BandLeftOutMessage(static_cast<int32_t>(damaged), 3);
            const std::string rows = DataEndsEarlyMessage(32, 48);

            // Bands as stored: the two good ones, the damaged one left out and named.
            const Converted multi(pict, kMulti, "photo.jpg");
            EXPECT_EQ(multi.summary.filesOutput, 1) << what;
            std::vector<uint8_t> want;
            for (size_t b = 0; b < 3; ++b)
                if (b != damaged) want.insert(want.end(), good[b].begin(), good[b].end());
            EXPECT_EQ(multi.output, want) << what;
            EXPECT_TRUE(Contains(multi.host.warnings, leftOut)) << what;
            EXPECT_TRUE(Contains(multi.host.warnings, rows)) << what;
            EXPECT_TRUE(oracle::DecodeJpeg(multi.output).ok) << what;

            // Joined: band 0's headers make the stream, so with band 0 damaged the bands
            // go out as stored, as in multi; otherwise the damaged band's rows are grey.
            const Converted single(pict, kSingle, "photo.jpg");
            EXPECT_EQ(single.summary.filesOutput, 1) << what;
            ASSERT_GE(single.output.size(), 2u) << what;
            EXPECT_EQ(single.output[0], 0xFF) << what;
            EXPECT_EQ(single.output[1], 0xD8) << what;
            const oracle::DecodeResult joined = oracle::DecodeJpeg(single.output);
            ASSERT_TRUE(joined.ok) << what << ": " << joined.message;
            EXPECT_TRUE(Contains(single.host.warnings, rows)) << what;
            if (damaged == 0) {
                EXPECT_EQ(single.output, want) << what;
                EXPECT_TRUE(Contains(single.host.warnings, kJoinWroteMultiMessage)) << what;  // a notice
                EXPECT_TRUE(Contains(single.host.warnings, leftOut)) << what;
            } else {
                EXPECT_EQ(joined.warnings, 0) << what << ": " << joined.message;
                ASSERT_EQ(joined.image.height, 48) << what;
                for (const size_t b : {size_t{0}, size_t{2}}) {
                    const int top = static_cast<int>(16 * b);
                    EXPECT_LE(MaxDifference(testsupport::CropRows(joined.image, top, 16),
                                            oracle::DecodeJpeg(good[b]).image),
                              kMaxLevels)
                        << what << ", band " << b + 1;
                }
                const oracle::RgbImage grey = testsupport::CropRows(joined.image, 16, 16);
                EXPECT_TRUE(std::all_of(grey.rgb.begin(), grey.rgb.end(), [](uint8_t v) { return v >= 126 && v <= 130; }))
                    << what;
                EXPECT_FALSE(Contains(single.host.warnings, leftOut)) << what << ": nothing is left out of a join";
            }

            // Bitmap: the damaged band's rows black, the others decoded.
            const Converted bitmap(pict, kBitmap, "photo.bmp");
            EXPECT_EQ(bitmap.summary.filesOutput, 1) << what;
            ASSERT_EQ(bitmap.output.size(), 54 + 144u * 48) << what;
            EXPECT_TRUE(Contains(bitmap.host.warnings, rows)) << what;
            EXPECT_FALSE(Contains(bitmap.host.warnings, leftOut)) << what;
            for (size_t b = 0; b < 3; ++b) {
                const oracle::RgbImage got = BmpRows(bitmap.output, 48, 48, static_cast<int>(16 * b), 16);
                if (b == damaged) {
                    EXPECT_TRUE(std::all_of(got.rgb.begin(), got.rgb.end(), [](uint8_t v) { return v == 0; })) << what;
                } else {
                    EXPECT_LE(MaxDifference(got, oracle::DecodeJpeg(good[b]).image), kMaxLevels) << what;
                }
            }
        }
    }
}

// The rows of a band whose stream is cut to `cut` bytes that libjpeg-turbo decodes
// as it decodes the whole stream, in whole MCU rows of mcuHeight: the rows its data
// holds.
int RowsBeforeTheCut(const std::vector<uint8_t>& band, size_t cut, int mcuHeight) {
    const oracle::DecodeResult whole = oracle::DecodeJpeg(band);
    const oracle::DecodeResult part = oracle::DecodeJpeg(std::vector<uint8_t>(band.begin(), band.begin() + static_cast<long>(cut)));
    EXPECT_TRUE(whole.ok && part.ok) << part.message;
    EXPECT_GT(part.warnings, 0) << "libjpeg-turbo sees the data end early";
    int y = 0;
    while (y < whole.image.height &&
           std::equal(whole.image.rgb.begin() + static_cast<long>(3 * whole.image.width * y),
                      whole.image.rgb.begin() + static_cast<long>(3 * whole.image.width * (y + 1)),
                      part.image.rgb.begin() + static_cast<long>(3 * whole.image.width * y)))
        ++y;
    return y / mcuHeight * mcuHeight;
}

TEST(DamagedBands, ABandWhoseDataEndsEarlyGivesTheRowsItHolds) {
    // 48 x 96 in two 4:2:0 bands of 64 and 32 rows: MCU rows of 16.
    const oracle::RgbImage image = oracle::MakeImage(48, 96, oracle::Pattern::kPhoto, 12);
    const CompressedPictSpec whole{48, 96, testsupport::EncodeBands(image, {64, 32}, {})};
    struct Case {
        const char* what;
        size_t band;     // the band whose data ends early
        double keep;     // of its entropy-coded data
        bool cutFile;    // the file ends there; otherwise the record's data size says so
    } const cases[] = {
        {"first band's data size 40% into its data", 0, 0.4, false},
        {"first band's data size 75% into its data", 0, 0.75, false},
        {"file cut 55% into the last band's data", 1, 0.55, true},
    };
    for (const Case& c : cases) {
        CompressedPictSpec spec = whole;
        const std::vector<uint8_t>& band = whole.bands[c.band].jpeg;
        const size_t start = ScanDataStart(band);
        const size_t cut = start + static_cast<size_t>(static_cast<double>(band.size() - 2 - start) * c.keep);
        const int bandTop = c.band == 0 ? 0 : 64;
        const int held = RowsBeforeTheCut(band, cut, 16);
        const int bandRows = c.band == 0 ? 64 : 32;
        ASSERT_GT(held, 0) << c.what;
        ASSERT_LT(held, bandRows) << c.what;
        std::vector<uint8_t> pict;
        if (c.cutFile) {
            const testsupport::CompressedPict built = testsupport::BuildCompressedPict(spec);
            pict.assign(built.bytes.begin(), built.bytes.begin() + static_cast<long>(built.recordOffsets[c.band] + 160 + cut));
        } else {
            spec.bands[c.band].dataSizeField = static_cast<int64_t>(cut);
            pict = testsupport::BuildCompressedPict(spec).bytes;
        }
        const std::string warning = DataEndsEarlyMessage(96 - bandRows + held, 96);
        const oracle::RgbImage expected = testsupport::CropRows(oracle::DecodeJpeg(band).image, 0, held);
        const size_t other = 1 - c.band;
        const oracle::RgbImage otherRows = oracle::DecodeJpeg(whole.bands[other].jpeg).image;
        const int otherTop = other == 0 ? 0 : 64;

        const Converted bitmap(pict, kBitmap, "photo.bmp");
        EXPECT_EQ(bitmap.summary.filesOutput, 1) << c.what;
        EXPECT_EQ(bitmap.host.warnings, std::vector<std::string>{warning}) << c.what;
        ASSERT_EQ(bitmap.output.size(), 54 + 144u * 96) << c.what;
        EXPECT_LE(MaxDifference(BmpRows(bitmap.output, 48, 96, bandTop, held), expected), kMaxLevels) << c.what;
        EXPECT_LE(MaxDifference(BmpRows(bitmap.output, 48, 96, otherTop, otherRows.height), otherRows), kMaxLevels)
            << c.what;

        const Converted single(pict, kSingle, "photo.jpg");
        EXPECT_EQ(single.summary.filesOutput, 1) << c.what;
        EXPECT_EQ(single.host.warnings, std::vector<std::string>{warning}) << c.what;
        const oracle::DecodeResult joined = oracle::DecodeJpeg(single.output);
        ASSERT_TRUE(joined.ok) << c.what << ": " << joined.message;
        ASSERT_EQ(joined.image.height, 96) << c.what;
        EXPECT_LE(MaxDifference(testsupport::CropRows(joined.image, bandTop, held), expected), kMaxLevels) << c.what;
        EXPECT_LE(MaxDifference(testsupport::CropRows(joined.image, otherTop, otherRows.height), otherRows), kMaxLevels)
            << c.what;

        // As stored: the short stream as the record holds it, closed by FF D9, and the
        // other band as it is.
        const Converted multi(pict, kMulti, "photo.jpg");
        EXPECT_EQ(multi.summary.filesOutput, 1) << c.what;
        EXPECT_EQ(multi.host.warnings, std::vector<std::string>{warning}) << c.what;
        std::vector<uint8_t> shortStream(band.begin(), band.begin() + static_cast<long>(cut));
        shortStream.insert(shortStream.end(), {0xFF, 0xD9});
        std::vector<uint8_t> want;
        for (size_t b = 0; b < 2; ++b) {
            const std::vector<uint8_t>& stream = b == c.band ? shortStream : whole.bands[b].jpeg;
            want.insert(want.end(), stream.begin(), stream.end());
        }
        EXPECT_EQ(multi.output, want) << c.what;
        const oracle::DecodeResult first = oracle::DecodeJpeg(shortStream);
        EXPECT_TRUE(first.ok) << c.what << ": " << first.message;
        EXPECT_TRUE(oracle::DecodeJpeg(multi.output).ok) << c.what;
    }
}

}  // namespace
