// The per-band join as bytes: the bit writer's stuffing and completion, the layout
// of a joined stream, restart numbering, and what a failed band leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "jpeg/jpeg_bit_writer.h"
#include "jpeg/jpeg_join.h"
#include "tests/reference/reference_band_decoder.h"
#include "tests/jpeg/join_fixture.h"

namespace {

using jointest::CreateOutput;
using jointest::JoinBandByBand;
using jointest::MarkersFrom;
using jointest::SplitStream;

// The bytes the bit writer produces for a sequence of (value, count) writes and a
// final completion with 1-bits.
struct BitsCase {
    const char* name;
    std::vector<std::pair<uint32_t, int>> writes;
    bool complete;
    std::vector<uint8_t> expected;
};

std::vector<uint8_t> WriteBits(const BitsCase& c) {
    testsupport::TempDir dir;
    const std::string path = dir.File("bits.bin");
    {
        CFile file = CreateOutput(path);
        JpegBandDecoder dec{};
        dec.outFile = &file;
        for (const auto& [value, count] : c.writes) dec.PutBits(value, count);
        if (c.complete) dec.PutBits(0x7F, 7);
        file.Close();
    }
    return testsupport::ReadFileBytes(path);
}

TEST(JoinBitWriter, PacksStuffsAndCompletes) {
    const std::vector<BitsCase> cases = {
        {"whole bytes need no padding", {{0xA, 4}, {0x5, 4}, {0x3C, 8}}, true, {0xA5, 0x3C}},
        {"three bits pending get five 1-bits", {{0x5, 3}}, true, {0xBF}},
        {"a code of eight 1-bits is stuffed", {{0xFF, 8}}, false, {0xFF, 0x00}},
        {"magnitude bits across a byte make 0xFF", {{0x7, 3}, {0x1F, 5}, {0x1, 1}}, true, {0xFF, 0x00, 0xFF, 0x00}},
        {"padding alone makes 0xFF", {{0x1, 1}}, true, {0xFF, 0x00}},
        {"a 16-bit code over two and a half bytes", {{0x0, 4}, {0xFFFF, 16}}, true, {0x0F, 0xFF, 0x00, 0xFF, 0x00}},
        {"nothing pending: completion writes nothing", {}, true, {}},
        {"fewer than eight bits are not written without completion", {{0x3, 2}}, false, {}},
    };
    for (const BitsCase& c : cases) {
        EXPECT_EQ(WriteBits(c), c.expected) << c.name;
    }
}

// Long runs of writes through one writer (the joiner's loops keep one for a whole
// band) give the reference writer's bytes, which it puts out one at a time: runs
// rich in 1-bits, so that 0xFF bytes fall at every place of the writer's word.
TEST(JoinBitWriter, LongRunsGiveTheReferenceWritersBytes) {
    testsupport::TempDir dir;
    std::mt19937 rng(4099);
    int stuffed = 0;
    for (int run = 0; run < 60; ++run) {
        const std::string oursPath = dir.File("ours.bin");
        const std::string refPath = dir.File("ref.bin");
        {
            CFile ours = CreateOutput(oursPath);
            CFile ref = CreateOutput(refPath);
            JpegBandDecoder dec{};
            dec.outFile = &ours;
            auto reference = std::make_unique<jpegref::ReferenceBandDecoder>();
            reference->outFile = &ref;
            reference->outBitCount = 0;
            reference->outBitBuffer = 0;
            JpegBitWriter writer(dec);
            const int writes = static_cast<int>(rng() % 3000);
            for (int i = 0; i < writes; ++i) {
                const int count = 1 + static_cast<int>(rng() % 31);
                // Mostly all ones, else random bits.
                const uint32_t bits = rng() % 3 != 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
                const uint32_t value = bits & ((1u << count) - 1);
                writer.PutUpTo31(value, count);
                if (count > 16) reference->PutBits(value >> 16, count - 16);
                reference->PutBits(value, count > 16 ? 16 : count);
            }
            writer.CompleteByte();
            writer.WriteBack(dec);
            reference->PutBits(0x7F, 7);
            ours.Close();
            ref.Close();
        }
        const std::vector<uint8_t> got = testsupport::ReadFileBytes(oursPath);
        ASSERT_EQ(got, testsupport::ReadFileBytes(refPath)) << "run " << run;
        for (size_t i = 0; i + 1 < got.size(); ++i) stuffed += got[i] == 0xFF && got[i + 1] == 0x00;
    }
    EXPECT_GT(stuffed, 1000);
}

std::vector<uint8_t> EncodeBand(int width, int height, oracle::Sampling sampling, uint32_t seed,
                                oracle::Pattern pattern = oracle::Pattern::kPhoto) {
    oracle::EncodeOptions options;
    options.sampling = sampling;
    options.quality = 85;
    return oracle::EncodeJpeg(oracle::MakeImage(width, height, pattern, seed), options);
}

TEST(JoinBandLayout, TwoBandsByteByByte) {
    // A 640 x 32 picture of two 640 x 16 bands with 2x2 luminance sampling: band 0's
    // headers with the picture's height (00 20) and width (02 80), the restart
    // interval of one band (40 MCUs) right after the frame header, band 0's data,
    // FF D0, band 1's data, FF D9. libjpeg-turbo's data is already canonical, so the
    // re-packed data is its data byte for byte.
    const std::vector<uint8_t> band0 = EncodeBand(640, 16, oracle::Sampling::k420, 1);
    const std::vector<uint8_t> band1 = EncodeBand(640, 16, oracle::Sampling::k420, 2);
    const auto p0 = SplitStream(band0);
    const auto p1 = SplitStream(band1);
    ASSERT_GT(p0.sofSize, 0u);

    std::vector<uint8_t> expected(p0.headers.begin(), p0.headers.begin() + p0.sofOffset + p0.sofSize);
    expected[p0.sofOffset + 5] = 0x00;
    expected[p0.sofOffset + 6] = 0x20;
    expected[p0.sofOffset + 7] = 0x02;
    expected[p0.sofOffset + 8] = 0x80;
    const std::vector<uint8_t> dri = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x28};
    expected.insert(expected.end(), dri.begin(), dri.end());
    expected.insert(expected.end(), p0.headers.begin() + p0.sofOffset + p0.sofSize, p0.headers.end());
    expected.insert(expected.end(), p0.data.begin(), p0.data.end());
    expected.push_back(0xFF);
    expected.push_back(0xD0);
    expected.insert(expected.end(), p1.data.begin(), p1.data.end());
    expected.push_back(0xFF);
    expected.push_back(0xD9);

    std::vector<JpegResult> results;
    const std::vector<uint8_t> joined = JoinBandByBand({band0, band1}, 640, 32, &results);
    EXPECT_EQ(results, (std::vector<JpegResult>{kJpegOk, kJpegOk}));
    EXPECT_EQ(joined, expected);

    // The same picture joined as a whole takes the copy path: the same bytes.
    auto bands = testsupport::EncodeBands(oracle::MakeImage(640, 32, oracle::Pattern::kPhoto, 3), {16, 16},
                                          oracle::EncodeOptions{});
    const auto pict = jointest::BuildPict(640, 32, bands);
    const auto whole = jointest::JoinWhole(pict, 640, 32);
    EXPECT_EQ(whole.result, kJoinOk);
    EXPECT_EQ(whole.bytes, JoinBandByBand({bands[0].jpeg, bands[1].jpeg}, 640, 32));
}

TEST(JoinBandLayout, OneBandHasNoRestartMarker) {
    const std::vector<uint8_t> band = EncodeBand(48, 24, oracle::Sampling::k444, 4);
    const auto parts = SplitStream(band);
    const std::vector<uint8_t> joined = JoinBandByBand({band}, 48, 24);
    // The inserted segment holds the band's 6 x 3 MCUs.
    const std::vector<uint8_t> dri = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x12};
    EXPECT_NE(std::search(joined.begin(), joined.end(), dri.begin(), dri.end()), joined.end());
    const auto markers = MarkersFrom(joined, parts.headers.size() + dri.size());
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].second, 0xD9);
    EXPECT_EQ(markers[0].first, joined.size() - 2);
}

TEST(JoinBandLayout, RestartMarkersCountOnPastEight) {
    // Eleven bands: FF D0 before the second band, FF D7 before the ninth, FF D0 again
    // before the tenth, FF D1 before the eleventh.
    std::vector<std::vector<uint8_t>> bands;
    for (int i = 0; i < 11; ++i) bands.push_back(EncodeBand(32, 8, oracle::Sampling::kGray, 10 + i));
    const std::vector<uint8_t> joined = JoinBandByBand(bands, 32, 88);
    const size_t dataStart = SplitStream(bands[0]).headers.size() + 6;
    std::vector<uint8_t> seen;
    for (const auto& m : MarkersFrom(joined, dataStart)) seen.push_back(m.second);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD0, 0xD1, 0xD9}));
    const auto decoded = oracle::DecodeJpeg(joined);
    EXPECT_TRUE(decoded.ok) << decoded.message;
    EXPECT_EQ(decoded.warnings, 0) << decoded.message;
    EXPECT_EQ(decoded.image.height, 88);
}

TEST(JoinBandLayout, FailedBandLeavesAnEmptyIntervalAndDestroysNothing) {
    // Band 1 has no scan header. Its restart marker stays and the next band does not
    // step back over it: the stream holds an empty interval that decoders fill, and
    // band 2 lands in its own rows, exactly.
    const std::vector<uint8_t> band0 = EncodeBand(64, 16, oracle::Sampling::k420, 21);
    const std::vector<uint8_t> band2 = EncodeBand(64, 16, oracle::Sampling::k420, 23);
    const std::vector<uint8_t> broken = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'x', 'y', 0xFF, 0xD9};
    std::vector<JpegResult> results;
    const std::vector<uint8_t> joined = JoinBandByBand({band0, broken, band2}, 64, 48, &results);
    EXPECT_EQ(results, (std::vector<JpegResult>{kJpegOk, kJpegRefused, kJpegOk}));

    // Band 0's data is whole: its last bytes are followed by FF D0 FF D1.
    const auto p0 = SplitStream(band0);
    const size_t data0 = p0.headers.size() + 6;
    ASSERT_GE(joined.size(), data0 + p0.data.size() + 4);
    EXPECT_TRUE(std::equal(p0.data.begin(), p0.data.end(), joined.begin() + static_cast<std::ptrdiff_t>(data0)));
    const size_t after = data0 + p0.data.size();
    EXPECT_EQ(std::vector<uint8_t>(joined.begin() + after, joined.begin() + after + 4),
              (std::vector<uint8_t>{0xFF, 0xD0, 0xFF, 0xD1}));
    EXPECT_EQ(joined[joined.size() - 2], 0xFF);
    EXPECT_EQ(joined[joined.size() - 1], 0xD9);

    const auto decoded = oracle::DecodeJpeg(joined);
    ASSERT_TRUE(decoded.ok) << decoded.message;
    ASSERT_EQ(decoded.image.height, 48);
    const auto expected0 = oracle::DecodeJpeg(band0);
    const auto expected2 = oracle::DecodeJpeg(band2);
    EXPECT_EQ(oracle::CompareRgb(testsupport::CropRows(decoded.image, 0, 16), expected0.image).maxAbs, 0);
    EXPECT_EQ(oracle::CompareRgb(testsupport::CropRows(decoded.image, 32, 16), expected2.image).maxAbs, 0);
    // libjpeg-turbo says the interval was empty, once.
    EXPECT_EQ(decoded.warnings, 1) << decoded.message;
}

TEST(JoinBandLayout, FailedLastBandStillEndsWithEndOfImage) {
    const std::vector<uint8_t> band0 = EncodeBand(32, 16, oracle::Sampling::k422, 31);
    const std::vector<uint8_t> progressiveLike = {0xFF, 0xD8, 0xFF, 0xD9};
    const std::vector<uint8_t> joined = JoinBandByBand({band0, progressiveLike}, 32, 32);
    ASSERT_GE(joined.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(joined.end() - 4, joined.end()), (std::vector<uint8_t>{0xFF, 0xD0, 0xFF, 0xD9}));
    const auto decoded = oracle::DecodeJpeg(joined);
    EXPECT_TRUE(decoded.ok) << decoded.message;
    EXPECT_EQ(oracle::CompareRgb(testsupport::CropRows(decoded.image, 0, 16), oracle::DecodeJpeg(band0).image).maxAbs,
              0);
}

TEST(JoinBandLayout, HeadersDropOtherSegmentsAndUseThePictureSize) {
    // APP1 and DRI segments of band 0 never reach the output; the frame header gets
    // the picture's size (its low 16 bits).
    std::vector<uint8_t> band = EncodeBand(16, 16, oracle::Sampling::k420, 41);
    const std::vector<uint8_t> extra = {0xFF, 0xE1, 0x00, 0x06, 'E', 'x', 'i', 'f', 0xFF, 0xDD, 0x00, 0x04, 0x00, 0x07};
    band.insert(band.begin() + 2, extra.begin(), extra.end());
    const std::vector<uint8_t> joined = JoinBandByBand({band}, 70000, 65536 + 16);
    EXPECT_EQ(std::search(joined.begin(), joined.end(), extra.begin(), extra.begin() + 4), joined.end());
    const std::vector<uint8_t> ownDri = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x07};
    EXPECT_EQ(std::search(joined.begin(), joined.end(), ownDri.begin(), ownDri.end()), joined.end());
    const auto parts = SplitStream(band);
    const size_t sof = parts.sofOffset - extra.size();  // where the frame header lands in the output
    ASSERT_GT(joined.size(), sof + 9);
    EXPECT_EQ(joined[sof + 5], 0x00);  // 65552 -> 0x0010
    EXPECT_EQ(joined[sof + 6], 0x10);
    EXPECT_EQ(joined[sof + 7], 0x11);  // 70000 -> 0x1170
    EXPECT_EQ(joined[sof + 8], 0x70);
}

TEST(JoinBandLayout, ASegmentLengthBelowTwoRefusesTheBand) {
    // A DHT marker with length 0 and stray bytes after it: no decoder reads such a
    // header, so the band is refused before anything of it is read or written (a lone
    // FF C4 in the output once made the output's next table unreadable).
    std::vector<uint8_t> band = EncodeBand(32, 16, oracle::Sampling::k420, 45);
    const std::vector<uint8_t> junk = {0xFF, 0xC4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00};
    band.insert(band.begin() + 2, junk.begin(), junk.end());
    EXPECT_FALSE(oracle::DecodeJpeg(band).ok) << "libjpeg-turbo refuses the band too";
    std::vector<JpegResult> results;
    const std::vector<uint8_t> joined = JoinBandByBand({band}, 32, 16, &results);
    EXPECT_EQ(results, (std::vector<JpegResult>{kJpegRefused}));
    EXPECT_EQ(joined, (std::vector<uint8_t>{0xFF, 0xD9}));  // the band join's closing marker alone
    const auto pict = jointest::BuildPict(32, 16, {testsupport::CompressedBand{band, 0, 16, 32}});
    const auto whole = jointest::JoinWhole(pict, 32, 16);
    EXPECT_EQ(whole.result, kJoinWroteMulti);
    EXPECT_TRUE(whole.bytes.empty()) << "a band without data is left out of bands written as stored";
}

TEST(JoinBandLayout, ProgressiveFirstBandWritesNothing) {
    // SOF2: not a frame the band decoder decodes, so the band is refused before any of
    // its headers go out. The whole-picture join leaves it out of the bands it writes
    // as stored: the picture has no band with data.
    std::vector<uint8_t> band = EncodeBand(32, 16, oracle::Sampling::k420, 47);
    const auto parts = SplitStream(band);
    band[parts.sofOffset + 1] = 0xC2;
    std::vector<JpegResult> results;
    const std::vector<uint8_t> joined = JoinBandByBand({band}, 32, 16, &results);
    EXPECT_EQ(results, (std::vector<JpegResult>{kJpegRefused}));
    EXPECT_EQ(joined, (std::vector<uint8_t>{0xFF, 0xD9}));

    const auto pict = jointest::BuildPict(32, 16, {testsupport::CompressedBand{band, 0, 16, 32}});
    const auto whole = jointest::JoinWhole(pict, 32, 16);
    EXPECT_EQ(whole.result, kJoinWroteMulti);
    EXPECT_TRUE(whole.bytes.empty());
}

TEST(JoinBandLayout, ShortOrTruncatedDataIsNeverReadPastItsEnd) {
    // Every prefix of a band: the copy stops at the data's end (each prefix is its own
    // exactly sized buffer, so a read past it is caught by the sanitizer build) and
    // writes no more than the data holds, plus the markers and padding it adds.
    const std::vector<uint8_t> band = EncodeBand(40, 24, oracle::Sampling::k420, 51);
    for (size_t n = 0; n <= band.size(); n += (n < 700 ? 1 : 37)) {
        const std::vector<uint8_t> prefix(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(n));
        const std::vector<uint8_t> joined = JoinBandByBand({prefix, prefix}, 40, 48);
        EXPECT_LE(joined.size(), 2 * (n + n / 2) + 32) << "prefix of " << n << " bytes";
        ASSERT_GE(joined.size(), 2u);
        EXPECT_EQ(joined[joined.size() - 1], 0xD9);
    }
}

}  // namespace
