// Whole pictures joined into one stream, judged by libjpeg-turbo: every joined
// output must decode without a single warning to exactly the pixels libjpeg-turbo
// decodes from the bands one by one (fancy upsampling off), and jpegtran must take
// it. Pictures that cannot be joined without decoding come out as the stored bands.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "base/thread_pool.h"
#include "jpeg/jpeg_join.h"
#include "jpeg/jpeg_join_plan.h"
#include "tests/jpeg/join_fixture.h"

namespace {

using oracle::Pattern;
using oracle::Sampling;
using testsupport::CompressedBand;

struct BandSpec {
    int height;
    bool optimize = false;
    int restartInterval = 0;
    Pattern pattern = Pattern::kPhoto;  // kPhoto: rows of the picture; others: an image of their own
    int quality = 90;
    Sampling sampling = Sampling::k420;
    int width = 0;  // 0: the picture's
};

struct PictureCase {
    std::string name;
    Sampling sampling;
    int width;
    Pattern pattern;
    std::vector<BandSpec> bands;
};

const char* SamplingName(Sampling s) {
    switch (s) {
    case Sampling::k420: return "420";
    case Sampling::k422: return "422";
    case Sampling::k444: return "444";
    case Sampling::kGray: return "grey";
    case Sampling::k440: return "440";
    case Sampling::k411: return "411";
    }
    return "?";
}

int McuHeight(Sampling s) { return s == Sampling::k420 || s == Sampling::k440 ? 16 : 8; }

std::vector<CompressedBand> MakeBands(Sampling sampling, int width, Pattern pattern, std::vector<BandSpec> specs,
                                      bool specsSetSampling = false) {
    int total = 0;
    for (const auto& s : specs) total += s.height;
    const oracle::RgbImage picture = oracle::MakeImage(width, total, pattern, 7);
    std::vector<CompressedBand> bands;
    int top = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
        const BandSpec& s = specs[i];
        const int w = s.width != 0 ? s.width : width;
        oracle::RgbImage rows = s.pattern == Pattern::kPhoto && w == width
                                    ? testsupport::CropRows(picture, top, s.height)
                                    : oracle::MakeImage(w, s.height, s.pattern, static_cast<uint32_t>(100 + i));
        oracle::EncodeOptions options;
        options.sampling = specsSetSampling ? s.sampling : sampling;
        options.quality = s.quality;
        options.optimize = s.optimize;
        options.restartInterval = s.restartInterval;
        CompressedBand band;
        band.jpeg = oracle::EncodeJpeg(rows, options);
        band.top = static_cast<int16_t>(top);
        band.height = static_cast<int16_t>(s.height);
        band.width = static_cast<int16_t>(w);
        bands.push_back(band);
        top += s.height;
    }
    return bands;
}

int TotalHeight(const std::vector<CompressedBand>& bands) {
    int h = 0;
    for (const auto& b : bands) h += b.height;
    return h;
}

bool JpegtranAccepts(const std::vector<uint8_t>& stream, std::string& why) {
    if (!testsupport::HaveProgram("jpegtran")) return true;
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("in.jpg"), stream);
    const int status = testsupport::RunCommand("jpegtran -copy none -outfile '" + dir.File("out.jpg") + "' '" +
                                               dir.File("in.jpg") + "' 2> '" + dir.File("err.txt") + "'");
    const auto err = testsupport::ReadFileBytes(dir.File("err.txt"));
    why = std::string(err.begin(), err.end());
    return status == 0 && err.empty();
}

// The evidence for one joined picture.
void ExpectJoinedExactly(const std::vector<CompressedBand>& bands, int width, const std::string& name) {
    const int height = TotalHeight(bands);
    const auto pict = jointest::BuildPict(width, height, bands);
    const auto joined = jointest::JoinWhole(pict, width, height);
    ASSERT_EQ(joined.result, kJoinOk) << name;
    const oracle::DecodeResult decoded = oracle::DecodeJpeg(joined.bytes);
    ASSERT_TRUE(decoded.ok) << name << ": " << decoded.message;
    EXPECT_EQ(decoded.warnings, 0) << name << ": " << decoded.message;
    ASSERT_EQ(decoded.image.width, width) << name;
    ASSERT_EQ(decoded.image.height, height) << name;
    const oracle::RgbImage expected = jointest::StackBandDecodes(bands, width);
    const oracle::Difference diff = oracle::CompareRgb(decoded.image, expected);
    EXPECT_EQ(diff.maxAbs, 0) << name << " (mean " << diff.mean << ")";
    std::string why;
    EXPECT_TRUE(JpegtranAccepts(joined.bytes, why)) << name << ": " << why;
}

std::vector<PictureCase> EvidenceCases() {
    std::vector<PictureCase> cases;
    for (Sampling s : {Sampling::k420, Sampling::k422, Sampling::k444, Sampling::kGray}) {
        const std::string tag = SamplingName(s);
        const int mh = McuHeight(s);
        cases.push_back({tag + " one band", s, 100, Pattern::kPhoto, {{3 * mh - 3}}});
        cases.push_back({tag + " two bands", s, 100, Pattern::kPhoto, {{2 * mh}, {2 * mh - 5}}});
        cases.push_back({tag + " three bands ending in flat areas", s, 72, Pattern::kFlat, {{mh}, {mh}, {mh}}});
        cases.push_back({tag + " thirteen bands", s, 40, Pattern::kPhoto, std::vector<BandSpec>(13, BandSpec{mh})});
        cases.push_back({tag + " bands made with optimised tables", s, 64, Pattern::kPhoto,
                         {{2 * mh, true}, {mh, true}, {mh, true, 0, Pattern::kNoise}}});
        cases.push_back({tag + " bands with restart intervals of their own", s, 88, Pattern::kPhoto,
                         {{2 * mh, false, 2}, {2 * mh, false, 3}, {mh, false, 5}}});
        cases.push_back({tag + " last band taller than the others", s, 56, Pattern::kPhoto, {{mh}, {mh}, {3 * mh + 2}}});
        cases.push_back({tag + " bands of whole rows but other heights", s, 48, Pattern::kPhoto,
                         {{2 * mh}, {mh}, {3 * mh}, {mh + 1}}});
        cases.push_back({tag + " flat band 0 with optimised tables, noisy band after it", s, 32, Pattern::kPhoto,
                         {{mh, true, 0, Pattern::kFlat}, {mh, false, 0, Pattern::kNoise}}});
    }
    return cases;
}

TEST(JoinPicture, DecodesToTheBandsExactly) {
    for (const PictureCase& c : EvidenceCases()) {
        ExpectJoinedExactly(MakeBands(c.sampling, c.width, c.pattern, c.bands), c.width, c.name);
    }
}

// The bands of a copied join are checked ahead on several threads, each on a record
// of its own: the stream is the one a join on one thread writes, whatever bands are
// checked where (one thread, two, more than there are bands).
TEST(JoinPicture, SeveralThreadsWriteTheBytesOfOne) {
    for (const PictureCase& c : EvidenceCases()) {
        const auto bands = MakeBands(c.sampling, c.width, c.pattern, c.bands);
        const int height = TotalHeight(bands);
        const auto pict = jointest::BuildPict(c.width, height, bands);
        CThreadPool one(1);
        const auto alone = jointest::JoinWhole(pict, c.width, height, &one);
        for (int threads : {2, 4, 16}) {
            CThreadPool pool(threads);
            const auto shared = jointest::JoinWhole(pict, c.width, height, &pool);
            EXPECT_EQ(shared.result, alone.result) << c.name << ", " << threads << " threads";
            EXPECT_EQ(shared.bytes, alone.bytes) << c.name << ", " << threads << " threads";
        }
    }
}

// Where the threads' run of copied bands ends early (a band cut short, which sends
// the picture to the re-encoder; a band whose codes go out one by one) the join goes
// on from that band itself: the stream is still the one a join on one thread writes,
// and the reference joiner's, wherever that band is.
TEST(JoinPicture, ABandTheCopyCannotTakeEndsTheThreadsRunWhereverItIs) {
    const int mh = McuHeight(Sampling::k420);
    const auto clean = MakeBands(Sampling::k420, 40, Pattern::kPhoto, std::vector<BandSpec>(13, BandSpec{mh}));
    const int height = TotalHeight(clean);
    // The first byte of the band's scan data and the offset of its closing FF D9.
    const auto scanOf = [](const std::vector<uint8_t>& jpeg) {
        size_t at = 2;
        while (at + 4 <= jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA)) {
            at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
        }
        const size_t data = at + 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
        return std::pair<size_t, size_t>{data, jpeg.size() - 2};
    };
    struct Damage {
        std::string name;
        void (*apply)(std::vector<uint8_t>& jpeg, size_t data, size_t end);
    };
    const Damage damages[] = {
        {"scan cut to half", [](std::vector<uint8_t>& j, size_t data, size_t end) {
             j.erase(j.begin() + static_cast<std::ptrdiff_t>(data + (end - data) / 2),
                     j.begin() + static_cast<std::ptrdiff_t>(end));
         }},
        {"restart marker inside the scan", [](std::vector<uint8_t>& j, size_t data, size_t end) {
             size_t at = data + (end - data) / 2;
             while (j[at - 1] == 0xFF) ++at;
             const uint8_t marker[2] = {0xFF, 0xD3};
             j.insert(j.begin() + static_cast<std::ptrdiff_t>(at), marker, marker + 2);
         }},
    };
    for (const Damage& damage : damages) {
        for (size_t band : {size_t{0}, size_t{1}, size_t{6}, size_t{12}}) {
            auto bands = clean;
            const auto [data, end] = scanOf(bands[band].jpeg);
            damage.apply(bands[band].jpeg, data, end);
            const auto pict = jointest::BuildPict(40, height, bands);
            const auto alone = jointest::JoinWhole(pict, 40, height);
            EXPECT_EQ(alone.result, kJoinOk) << damage.name << " in band " << band;
            for (int threads : {2, 4, 16}) {
                CThreadPool pool(threads);
                const auto shared = jointest::JoinWhole(pict, 40, height, &pool);
                EXPECT_EQ(shared.result, alone.result) << damage.name << " in band " << band << ", " << threads;
                EXPECT_EQ(shared.bytes, alone.bytes) << damage.name << " in band " << band << ", " << threads;
            }
        }
    }
}

// Re-encoded bands are counted and written on the threads, a few bands ahead of the
// file at most: with fewer threads than bands, with a band whose headers fail among
// them (its interval written as mid-grey MCUs) and with a last band that ends early,
// the stream is the one a join on one thread writes, and the reference joiner's.
TEST(JoinPicture, ReencodedBandsOnSeveralThreadsWriteTheBytesOfOne) {
    for (Sampling s : {Sampling::k420, Sampling::kGray}) {
        const int mh = McuHeight(s);
        auto bands = MakeBands(s, 48, Pattern::kPhoto, std::vector<BandSpec>(13, BandSpec{mh, true}));
        const int height = TotalHeight(bands);
        for (int variant = 0; variant < 3; ++variant) {
            auto damaged = bands;
            if (variant == 1) damaged[5].jpeg.resize(4);                        // SOI and two bytes: no headers
            if (variant == 2) damaged[12].jpeg.resize(damaged[12].jpeg.size() / 2);  // cut inside its scan
            const auto pict = jointest::BuildPict(48, height, damaged);
            const auto alone = jointest::JoinWhole(pict, 48, height);
            EXPECT_EQ(alone.result, kJoinOk) << SamplingName(s) << " variant " << variant;
            for (int threads : {2, 3, 16}) {
                CThreadPool pool(threads);
                const auto shared = jointest::JoinWhole(pict, 48, height, &pool);
                EXPECT_EQ(shared.result, alone.result) << SamplingName(s) << " variant " << variant << ", " << threads;
                EXPECT_EQ(shared.bytes, alone.bytes) << SamplingName(s) << " variant " << variant << ", " << threads;
            }
        }
    }
}

// Runs the plan and the re-encoder by hand, so a test can see the choices.
struct ManualJoin {
    JoinPlan plan;
    std::vector<uint8_t> reencoded;
};

void JoinByReencoding(const testsupport::CompressedPict& pict, int width, int height, ManualJoin& out) {
    testsupport::TempDir dir;
    const std::string path = dir.File("re.jpg");
    {
        CFile file = jointest::CreateOutput(path);
        JpegBandDecoder dec{};
        const uint8_t* first = pict.bytes.data() + pict.recordOffsets.at(0);
        const auto length = static_cast<int32_t>(pict.pictLength);
        const std::vector<ByteSpan> spans = CollectBandSpans(first, length);
        const BandList bands = AsBandList(spans);
        PlanJoin(dec, bands, width, height, out.plan);
        ReencodeBands(dec, bands, width, height, out.plan, nullptr);
        ChooseOutputTables(out.plan);
        ClearJoinTables(dec);
        ReencodeBands(dec, bands, width, height, out.plan, &file);
        file.Close();
    }
    out.reencoded = testsupport::ReadFileBytes(path);
}

TEST(JoinPicture, FittingBandsTakeTheCopyPathAndTheReencoderAgreesByteForByte) {
    for (Sampling s : {Sampling::k420, Sampling::k422, Sampling::k444, Sampling::kGray}) {
        const int mh = McuHeight(s);
        const auto bands = MakeBands(s, 80, Pattern::kFlat, {{mh}, {mh}, {mh}, {mh - 3}});
        const int height = TotalHeight(bands);
        const auto pict = jointest::BuildPict(80, height, bands);
        const auto whole = jointest::JoinWhole(pict, 80, height);
        ManualJoin manual;
        JoinByReencoding(pict, 80, height, manual);
        EXPECT_TRUE(manual.plan.fastPath) << SamplingName(s);
        EXPECT_FALSE(manual.plan.ownTables) << SamplingName(s);
        std::vector<std::vector<uint8_t>> streams;
        for (const auto& b : bands) streams.push_back(b.jpeg);
        EXPECT_EQ(whole.bytes, jointest::JoinBandByBand(streams, 80, height)) << SamplingName(s);
        EXPECT_EQ(whole.bytes, manual.reencoded) << SamplingName(s);
    }
}

TEST(JoinPicture, MissingSymbolsGetOptimalTables) {
    // Band 0 is flat and optimised: its tables hold only the few symbols it needs, so
    // the noisy band after it cannot be written with them.
    const auto bands = MakeBands(Sampling::k420, 48, Pattern::kPhoto,
                                 {{16, true, 0, Pattern::kFlat}, {16, false, 0, Pattern::kNoise}});
    const auto pict = jointest::BuildPict(48, 32, bands);
    ManualJoin manual;
    JoinByReencoding(pict, 48, 32, manual);
    EXPECT_FALSE(manual.plan.fastPath);
    EXPECT_TRUE(manual.plan.ownTables);
    EXPECT_EQ(manual.reencoded, jointest::JoinWhole(pict, 48, 32).bytes);
    const auto decoded = oracle::DecodeJpeg(manual.reencoded);
    EXPECT_EQ(decoded.warnings, 0) << decoded.message;
    EXPECT_EQ(oracle::CompareRgb(decoded.image, jointest::StackBandDecodes(bands, 48)).maxAbs, 0);
}

TEST(JoinPicture, PicturesThatCannotBeJoinedAreWrittenAsStored) {
    struct MultiCase {
        const char* name;
        Sampling sampling;
        std::vector<BandSpec> bands;
        bool specsSetSampling;
    };
    const std::vector<MultiCase> cases = {
        {"other quantisation tables", Sampling::k420, {{16}, {16, false, 0, Pattern::kPhoto, 60}}, false},
        {"other width", Sampling::k420, {{16}, {16, false, 0, Pattern::kPhoto, 90, Sampling::k420, 96}}, false},
        {"other components",
         Sampling::k420,
         {{16, false, 0, Pattern::kPhoto, 90, Sampling::k420}, {16, false, 0, Pattern::kPhoto, 90, Sampling::kGray}},
         true},
        {"other sampling",
         Sampling::k420,
         {{16, false, 0, Pattern::kPhoto, 90, Sampling::k420}, {16, false, 0, Pattern::kPhoto, 90, Sampling::k422}},
         true},
        {"a band above the last not of whole MCU rows", Sampling::k420, {{12}, {16}}, false},
    };
    for (const MultiCase& c : cases) {
        const auto bands = MakeBands(c.sampling, 64, Pattern::kPhoto, c.bands, c.specsSetSampling);
        const int height = TotalHeight(bands);
        const auto joined = jointest::JoinWhole(jointest::BuildPict(64, height, bands), 64, height);
        EXPECT_EQ(joined.result, kJoinWroteMulti) << c.name;
        std::vector<uint8_t> stored;
        for (const auto& b : bands) stored.insert(stored.end(), b.jpeg.begin(), b.jpeg.end());
        EXPECT_EQ(joined.bytes, stored) << c.name;
    }
}

TEST(JoinPicture, FailedBandKeepsTheBandsBelowInTheirRows) {
    // The middle band has no usable headers, in a picture whose bands could be copied
    // and in one that is re-encoded. The joined stream fills its rows with mid-grey
    // MCUs, so libjpeg-turbo reads it without a warning; the bands above and below
    // decode exactly, in place, and the file ends with FF D9.
    for (bool optimise : {false, true}) {
        auto bands = MakeBands(Sampling::k420, 64, Pattern::kPhoto, {{16, optimise}, {16, optimise}, {16, optimise}});
        const std::vector<uint8_t> good1 = bands[1].jpeg;
        bands[1].jpeg = {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x02, 0xFF, 0xD9};  // a frame header, and nothing usable
        const auto pict = jointest::BuildPict(64, 48, bands);
        const auto joined = jointest::JoinWhole(pict, 64, 48);
        const char* name = optimise ? "re-encoded" : "copied";
        EXPECT_EQ(joined.result, kJoinOk) << name;
        ASSERT_GE(joined.bytes.size(), 2u);
        EXPECT_EQ(joined.bytes[joined.bytes.size() - 2], 0xFF) << name;
        EXPECT_EQ(joined.bytes.back(), 0xD9) << name;
        const auto decoded = oracle::DecodeJpeg(joined.bytes);
        ASSERT_TRUE(decoded.ok) << name << ": " << decoded.message;
        EXPECT_EQ(decoded.warnings, 0) << name << ": " << decoded.message;
        ASSERT_EQ(decoded.image.height, 48);
        const auto band0 = oracle::DecodeJpeg(bands[0].jpeg).image;
        const auto band2 = oracle::DecodeJpeg(bands[2].jpeg).image;
        EXPECT_EQ(oracle::CompareRgb(testsupport::CropRows(decoded.image, 0, 16), band0).maxAbs, 0) << name;
        EXPECT_EQ(oracle::CompareRgb(testsupport::CropRows(decoded.image, 32, 16), band2).maxAbs, 0) << name;
        const auto middle = testsupport::CropRows(decoded.image, 16, 16);
        EXPECT_EQ(std::count(middle.rgb.begin(), middle.rgb.end(), uint8_t{128}), static_cast<long>(middle.rgb.size()))
            << name;
        (void)good1;
    }
}

TEST(JoinPicture, PictureTallerThanItsBandsEndsEarlyAndShorterOneDropsTheRest) {
    // The frame keeps the picture's size. Bands that cover more than it lose their
    // MCUs below it (no warning, exact above); bands that cover less have the rest
    // filled with mid-grey MCUs (no warning either), with what they hold exact.
    const auto bands = MakeBands(Sampling::k444, 40, Pattern::kPhoto, {{8}, {8}, {8}});
    {
        const auto pict = jointest::BuildPict(40, 16, bands);
        const auto joined = jointest::JoinWhole(pict, 40, 16);
        EXPECT_EQ(joined.result, kJoinOk);
        const auto decoded = oracle::DecodeJpeg(joined.bytes);
        EXPECT_EQ(decoded.warnings, 0) << decoded.message;
        ASSERT_EQ(decoded.image.height, 16);
        EXPECT_EQ(oracle::CompareRgb(decoded.image, testsupport::CropRows(jointest::StackBandDecodes(bands, 40), 0, 16))
                      .maxAbs,
                  0);
    }
    {
        const auto pict = jointest::BuildPict(40, 40, bands);
        const auto joined = jointest::JoinWhole(pict, 40, 40);
        EXPECT_EQ(joined.result, kJoinOk);
        const auto decoded = oracle::DecodeJpeg(joined.bytes);
        ASSERT_TRUE(decoded.ok) << decoded.message;
        EXPECT_EQ(decoded.warnings, 0) << decoded.message;
        ASSERT_EQ(decoded.image.height, 40);
        EXPECT_EQ(oracle::CompareRgb(testsupport::CropRows(decoded.image, 0, 24), jointest::StackBandDecodes(bands, 40))
                      .maxAbs,
                  0);
        const auto below = testsupport::CropRows(decoded.image, 24, 16);
        EXPECT_EQ(std::count(below.rgb.begin(), below.rgb.end(), uint8_t{128}), static_cast<long>(below.rgb.size()));
    }
}

TEST(JoinPicture, ABandWhoseScanEndsEarlyIsFilledEvenWhereCodesCouldBeCopied) {
    // Bands that could be copied code for code, the middle one's scan cut to half its
    // data (its record still consistent). The MCUs it lacks are filled with mid-grey,
    // so libjpeg-turbo reads the stream without a warning; the bands around it
    // decode exactly, in place.
    auto bands = MakeBands(Sampling::k420, 64, Pattern::kPhoto, {{16}, {16}, {16}});
    std::vector<uint8_t>& cut = bands[1].jpeg;
    size_t scan = 0;
    for (size_t i = 0; i + 3 < cut.size(); ++i) {
        if (cut[i] == 0xFF && cut[i + 1] == 0xDA) {
            scan = i + 2 + (size_t{cut[i + 2]} << 8 | cut[i + 3]);
            break;
        }
    }
    ASSERT_GT(scan, 0u);
    ASSERT_GT(cut.size(), scan + 40);
    cut.resize(scan + (cut.size() - 2 - scan) / 2);
    cut.push_back(0xFF);
    cut.push_back(0xD9);
    const auto joined = jointest::JoinWhole(jointest::BuildPict(64, 48, bands), 64, 48);
    EXPECT_EQ(joined.result, kJoinOk);
    const auto decoded = oracle::DecodeJpeg(joined.bytes);
    ASSERT_TRUE(decoded.ok) << decoded.message;
    EXPECT_EQ(decoded.warnings, 0) << decoded.message;
    ASSERT_EQ(decoded.image.height, 48);
    EXPECT_EQ(oracle::CompareRgb(testsupport::CropRows(decoded.image, 0, 16), oracle::DecodeJpeg(bands[0].jpeg).image)
                  .maxAbs,
              0);
    EXPECT_EQ(oracle::CompareRgb(testsupport::CropRows(decoded.image, 32, 16), oracle::DecodeJpeg(bands[2].jpeg).image)
                  .maxAbs,
              0);
    // The cut band is one row of four 16 x 16 MCUs; its last MCU is beyond the half
    // of its data that is left: mid-grey.
    for (int y = 16; y < 32; ++y) {
        for (int x = 48; x < 64; ++x) {
            const uint8_t* px = decoded.image.Pixel(x, y);
            EXPECT_TRUE(px[0] == 128 && px[1] == 128 && px[2] == 128) << x << "," << y;
        }
    }
}

TEST(JoinPicture, NoFrameTallerThanDecodersAcceptIsWritten) {
    // libjpeg refuses frames of more than 65500 rows. The tallest accepted picture is
    // joined (its rows below the band mid-grey) and decodes in full; a taller one has
    // its band written as stored, a stream of its own size that decodes.
    const auto bands = MakeBands(Sampling::k420, 16, Pattern::kPhoto, {{16}});
    const auto pict = jointest::BuildPict(16, 16, bands);
    const auto tallest = jointest::JoinWhole(pict, 16, 65500);
    EXPECT_EQ(tallest.result, kJoinOk);
    const auto decoded = oracle::DecodeJpeg(tallest.bytes);
    ASSERT_TRUE(decoded.ok) << decoded.message;
    EXPECT_EQ(decoded.warnings, 0) << decoded.message;
    EXPECT_EQ(decoded.image.height, 65500);
    for (const int height : {65501, 65535}) {
        const auto joined = jointest::JoinWhole(pict, 16, height);
        EXPECT_EQ(joined.result, kJoinWroteMulti) << height;
        EXPECT_EQ(joined.bytes, bands[0].jpeg) << height;
    }
}

TEST(JoinPicture, TwoJoinsAtOnceDoNotDisturbEachOther) {
    // Restart numbering lives with each output stream: interleaving the bands of two
    // pictures gives each the bytes it gets alone.
    const auto a = MakeBands(Sampling::kGray, 24, Pattern::kPhoto, std::vector<BandSpec>(10, BandSpec{8}));
    const auto b = MakeBands(Sampling::k422, 32, Pattern::kPhoto, std::vector<BandSpec>(3, BandSpec{8}));
    std::vector<std::vector<uint8_t>> sa, sb;
    for (const auto& x : a) sa.push_back(x.jpeg);
    for (const auto& x : b) sb.push_back(x.jpeg);
    const auto aloneA = jointest::JoinBandByBand(sa, 24, 80);
    const auto aloneB = jointest::JoinBandByBand(sb, 32, 24);
    testsupport::TempDir dir;
    {
        CFile fa = jointest::CreateOutput(dir.File("a.jpg"));
        CFile fb = jointest::CreateOutput(dir.File("b.jpg"));
        JpegBandDecoder da{};
        JpegBandDecoder db{};
        for (size_t i = 0; i < sa.size(); ++i) {
            da.JoinBand(sa[i].data(), static_cast<int32_t>(sa[i].size()), fa, static_cast<int32_t>(i), 24, 80);
            if (i < sb.size()) {
                db.JoinBand(sb[i].data(), static_cast<int32_t>(sb[i].size()), fb, static_cast<int32_t>(i), 32, 24);
            }
        }
        FinishJoin(da, fa);
        FinishJoin(db, fb);
        fa.Close();
        fb.Close();
    }
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a.jpg")), aloneA);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b.jpg")), aloneB);
}

// A join whose output cannot be written (a file open only for reading) raises the
// file's error, and the record it used joins bands one by one afterwards exactly as
// a fresh one does: nothing the failed join set up is left in it.
TEST(JoinPicture, AFailedWriteLeavesTheRecordAsFreshForTheNextJoin) {
    const auto bands = MakeBands(Sampling::k420, 64, Pattern::kPhoto, std::vector<BandSpec>(3, BandSpec{16}));
    std::vector<std::vector<uint8_t>> streams;
    std::vector<ByteSpan> spans;
    for (const auto& b : bands) streams.push_back(b.jpeg);
    for (const auto& s : streams) spans.push_back(ByteSpan{s.data(), static_cast<int32_t>(s.size())});
    const std::vector<uint8_t> expected = jointest::JoinBandByBand(streams, 64, 48);

    testsupport::TempDir dir;
    const std::string readOnlyPath = dir.File("read-only.jpg");
    testsupport::WriteFileBytes(readOnlyPath, {1, 2, 3});
    JpegBandDecoder dec{};
    {
        CFile readOnly(readOnlyPath, CFile::modeRead | CFile::typeBinary);
        EXPECT_THROW(JoinPicture(dec, AsBandList(spans), readOnly, 64, 48), CFileException);
    }
    const std::string path = dir.File("after.jpg");
    {
        CFile file = jointest::CreateOutput(path);
        for (size_t i = 0; i < streams.size(); ++i) {
            EXPECT_EQ(dec.JoinBand(streams[i].data(), static_cast<int32_t>(streams[i].size()), file,
                                   static_cast<int32_t>(i), 64, 48),
                      kJpegOk);
        }
        FinishJoin(dec, file);
        file.Close();
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), expected);
}

}  // namespace
