// Bands decoded on several threads give the very bytes of the decode one band after
// another (a limit of 1), which is the definition of the right output: for bands side
// by side, overlapping, hidden by later ones, clipped by the picture, refused,
// damaged, cut in their first MCU or scanned from a coefficient other than 0, for
// random mixtures of all of these, and for every corpus picture. Where bands do not
// overlap, libjpeg-turbo's decode of each band is the independent check as well.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/buffer_pool.h"
#include "bmp/bmp_file.h"
#include "base/thread_pool.h"
#include "pict/band_threads.h"
#include "pict/compressed_records.h"
#include "pict/decode_pict.h"
#include "pict/read_pict_file.h"
#include "pict/pict_scanner.h"
#include "platform/file.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

constexpr int kWidth = 88;  // not a whole number of MCUs
constexpr int kHeight = 96;

// A pool of `threads` threads for one scope, and the decode context that hands it down.
class ThreadLimit {
public:
    explicit ThreadLimit(int threads) : m_pool(threads) { context.threads = &m_pool; }

private:
    CThreadPool m_pool;

public:
    DecodeContext context;
};

// A picture scanned and decoded under a thread limit, with everything DecodePict says.
struct Decoded {
    ScanResult scan = kScanOk;
    int32_t offset = 0, length = 0, width = 0, height = 0;
    int32_t bands = -1;     // records walked
    int32_t withData = -1;  // bands the decoder accepted
    std::vector<uint8_t> bmp;
};

// A picture file written to a temporary folder and scanned, its data held until the
// end of the scope.
struct ScannedFile {
    explicit ScannedFile(const std::vector<uint8_t>& file) {
        testsupport::WriteFileBytes(dir.File("picture.pict"), file);
        CFile input(dir.File("picture.pict"), CFile::modeRead | CFile::typeBinary);
        result = ReadPictFile(input, data, capacity, scan);
    }
    ~ScannedFile() { FreeBuffer(nullptr, data, capacity); }
    ScannedFile(const ScannedFile&) = delete;
    ScannedFile& operator=(const ScannedFile&) = delete;

    testsupport::TempDir dir;
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    PictScan scan;
    ScanResult result = kScanOk;
};

Decoded DecodeWithThreads(const std::vector<uint8_t>& file, int threads) {
    ThreadLimit limit(threads);
    ScannedFile scanned(file);
    const PictScan& scan = scanned.scan;
    uint8_t* const data = scanned.data;
    Decoded out;
    out.scan = scanned.result;
    if (out.scan == kScanOk) {
        out.offset = scan.offset;
        out.length = scan.length;
        out.width = scan.width;
        out.height = scan.height;
        CImage image;
        const PictDecode decoded = DecodePict(data, scan, image, limit.context);
        out.bands = decoded.bandCount;
        out.withData = decoded.bandsWithData;
        out.bmp = BmpFileBytes(image);
    }
    return out;
}

enum class Damage { none, garbage, truncate, cutFirstMcu, scanFromOne, flipBytes };

struct BandSpec {
    int top;
    int rows;
    oracle::Sampling sampling = oracle::Sampling::k420;
    Damage damage = Damage::none;
    int restartInterval = 0;
};

// Offset of the byte after the scan header, or 0.
size_t ScanDataStart(const std::vector<uint8_t>& jpeg) {
    for (size_t i = 2; i + 4 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]);
    }
    return 0;
}

std::vector<uint8_t> BuildPicture(const std::vector<BandSpec>& specs, uint32_t seed) {
    const oracle::RgbImage image = oracle::MakeImage(kWidth, 2 * kHeight, oracle::Pattern::kPhoto, seed);
    std::mt19937 random(seed);
    testsupport::CompressedPictSpec pict;
    pict.width = kWidth;
    pict.height = kHeight;
    for (const BandSpec& spec : specs) {
        oracle::EncodeOptions options;
        options.sampling = spec.sampling;
        options.restartInterval = spec.restartInterval;
        const int sourceTop = std::clamp(spec.top, 0, 2 * kHeight - spec.rows);
        testsupport::CompressedBand band =
            testsupport::EncodeBands(testsupport::CropRows(image, sourceTop, spec.rows), {spec.rows}, options)[0];
        band.top = static_cast<int16_t>(spec.top);
        std::vector<uint8_t>& jpeg = band.jpeg;
        const size_t scan = ScanDataStart(jpeg);
        switch (spec.damage) {
        case Damage::none: break;
        case Damage::garbage:
            for (uint8_t& b : jpeg) b = static_cast<uint8_t>(random());
            break;
        case Damage::truncate: jpeg.resize(scan + (jpeg.size() - scan) * 3 / 5); break;
        case Damage::cutFirstMcu:
            // Two bytes of scan data and nothing more: the data runs out inside the
            // first block, and the rest of that MCU is what the band before left.
            jpeg.resize(scan + 2);
            break;
        case Damage::scanFromOne:
            // Ss of the scan header (after Ns and two bytes per component): blocks are
            // then never cleared.
            jpeg[scan - 3] = 1;
            break;
        case Damage::flipBytes:
            for (int k = 0; k < 6; ++k) {
                const size_t at = scan + random() % (jpeg.size() - scan);
                jpeg[at] = static_cast<uint8_t>(jpeg[at] ^ (1u << (random() % 8)));
            }
            break;
        }
        pict.bands.push_back(std::move(band));
    }
    return testsupport::BuildCompressedPict(pict).bytes;
}

void ExpectSameAsOneThread(const std::vector<uint8_t>& file, const std::string& what) {
    const Decoded expected = DecodeWithThreads(file, 1);
    ASSERT_EQ(expected.scan, kScanOk) << what;
    ASSERT_FALSE(expected.bmp.empty()) << what;
    for (int threads : {2, 3, 8}) {
        const Decoded got = DecodeWithThreads(file, threads);
        EXPECT_EQ(got.bands, expected.bands) << what << ", " << threads << " threads";
        EXPECT_EQ(got.withData, expected.withData) << what << ", " << threads << " threads";
        ASSERT_EQ(got.bmp.size(), expected.bmp.size()) << what;
        size_t differing = 0, first = 0;
        for (size_t i = got.bmp.size(); i-- > 0;) {
            if (got.bmp[i] != expected.bmp[i]) ++differing, first = i;
        }
        EXPECT_EQ(differing, 0u) << what << ", " << threads << " threads: first differing byte " << first << " (row "
                                 << (first >= 54 ? (first - 54) / BmpStride24(kWidth) : 0) << " from the bottom)";
    }
}

struct PlacementCase {
    const char* name;
    std::vector<BandSpec> bands;
};

using S = oracle::Sampling;

const PlacementCase kPlacements[] = {
    {"side by side", {{0, 24}, {24, 24}, {48, 24}, {72, 24}}},
    {"one band", {{8, 80}}},
    {"one band with rows and one hidden", {{0, 32}, {0, 96}}},
    {"each overlapping the next", {{0, 32}, {24, 32}, {48, 32}, {72, 24}}},
    {"a later band inside an earlier one", {{0, 64}, {16, 16}, {64, 32}, {40, 8, S::kGray}}},
    {"a later band hiding an earlier one", {{16, 16}, {0, 48}, {48, 48}}},
    {"bands beyond the picture", {{-8, 24}, {16, 32}, {80, 32}, {-40, 16}, {120, 16}}},
    {"refused and truncated bands", {{0, 32}, {24, 32, S::k420, Damage::garbage}, {40, 32, S::k420, Damage::truncate}, {64, 32}}},
    {"first MCU cut after a grey band", {{0, 32, S::kGray}, {16, 32, S::k420, Damage::cutFirstMcu}, {48, 48}}},
    {"first MCU cut after a full-colour band", {{0, 40, S::k444}, {40, 16, S::k422, Damage::cutFirstMcu}, {56, 40}}},
    {"scan from coefficient 1", {{0, 32}, {24, 32, S::k420, Damage::scanFromOne}, {56, 40}}},
    {"restart marker after every MCU", {{0, 48, S::k420, Damage::none, 1}, {40, 56, S::k444, Damage::none, 1}}},
    {"mixed samplings overlapping", {{0, 40, S::k422}, {32, 32, S::k444}, {56, 24, S::k440}, {72, 24, S::kGray}}},
    {"flipped bits in overlapping bands", {{0, 40, S::k420, Damage::flipBytes}, {32, 40, S::k422, Damage::flipBytes}, {64, 32, S::k420, Damage::flipBytes}}},
};

TEST(BandThreads, PlacementsGiveTheBytesOfOneThread) {
    uint32_t seed = 11;
    for (const PlacementCase& c : kPlacements) ExpectSameAsOneThread(BuildPicture(c.bands, seed++), c.name);
}

TEST(BandThreads, RandomMixturesGiveTheBytesOfOneThread) {
    std::mt19937 random(20261220);
    const S samplings[] = {S::k420, S::k422, S::k444, S::k440, S::kGray};
    for (int picture = 0; picture < 120; ++picture) {
        std::vector<BandSpec> bands;
        const int count = 2 + static_cast<int>(random() % 6);
        for (int b = 0; b < count; ++b) {
            BandSpec spec{static_cast<int>(random() % 128) - 16, 8 * (1 + static_cast<int>(random() % 6))};
            spec.sampling = samplings[random() % 5];
            const unsigned d = random() % 20;
            spec.damage = d < 12 ? Damage::none
                          : d < 14 ? Damage::truncate
                          : d < 16 ? Damage::flipBytes
                          : d < 17 ? Damage::garbage
                          : d < 18 ? Damage::cutFirstMcu
                                   : Damage::scanFromOne;
            if (random() % 8 == 0) spec.restartInterval = 1 + static_cast<int>(random() % 3);
            bands.push_back(spec);
        }
        ExpectSameAsOneThread(BuildPicture(bands, static_cast<uint32_t>(picture)), "random picture " + std::to_string(picture));
        if (testing::Test::HasFailure()) break;
    }
}

// The threads really take the clean pictures, and a picture whose band reads blocks
// left by the band before goes back to one band after another.
TEST(BandThreads, CleanPicturesAreSharedOutCarriedBlocksAreNot) {
    struct Case {
        size_t placement;
        bool onThreads;
    };
    const Case cases[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, true}, {5, true}, {6, true}, {8, false}, {10, false}};
    ThreadLimit limit(4);
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = BuildPicture(kPlacements[c.placement].bands, 5);
        const Decoded scanned = DecodeWithThreads(file, 1);
        ASSERT_EQ(scanned.scan, kScanOk);
        // Pixel bytes that no band writes must come out black, whatever was there.
        CImage picture;
        ASSERT_TRUE(picture.Reset(PixelFormat::kBgr24, kWidth, kHeight));
        std::memset(picture.Pixels(), 0xCD, static_cast<size_t>(picture.PixelBytes()));
        BandCounts counts{-1, -1};
        EXPECT_EQ(DecodeBandsOnThreads(BandPicture{file.data() + scanned.offset, scanned.length, &picture},
                                       limit.context, counts),
                  c.onThreads)
            << kPlacements[c.placement].name;
        if (c.onThreads) {
            EXPECT_EQ(counts.walked, static_cast<int32_t>(kPlacements[c.placement].bands.size()));
            EXPECT_EQ(counts.decoded, counts.walked) << "every band of these is whole";
            // The whole decode adds the resolution the picture records to the headers.
            std::vector<uint8_t> image = BmpFileBytes(picture);
            std::copy(scanned.bmp.begin() + 38, scanned.bmp.begin() + 46, image.begin() + 38);
            EXPECT_EQ(image, scanned.bmp) << kPlacements[c.placement].name;
        } else {
            EXPECT_EQ(counts.walked, -1) << "counts left to the decode one band after another";
            EXPECT_EQ(counts.decoded, -1);
        }
    }
}

// What a decode tells a CFinishedBytes: each range copied at the moment it is
// reported, so that a byte changed after it was called final shows.
class RecordedBytes final : public CFinishedBytes {
public:
    explicit RecordedBytes(bool needsImage) : m_needsImage(needsImage) {}
    void Finished(int64_t begin, int64_t end, const uint8_t* bytes) override {
        std::lock_guard<std::mutex> guard(m_lock);
        ranges.push_back({begin, end, std::vector<uint8_t>(bytes, bytes + (end - begin))});
    }
    void Withdraw() override {
        std::lock_guard<std::mutex> guard(m_lock);
        ranges.clear();
        ++withdrawn;
    }
    bool NeedsImage() const override { return m_needsImage; }
    void Decoding() override { ++decodingCalls; }
    struct Range {
        int64_t begin, end;
        std::vector<uint8_t> bytes;
    };
    std::vector<Range> ranges;
    int withdrawn = 0;
    std::atomic<int> decodingCalls{0};

private:
    const bool m_needsImage;
    std::mutex m_lock;
};

// The picture decoded on `threads` threads into `image`, each range of its bytes
// reported final to `recorded`.
PictDecode DecodeReporting(const std::vector<uint8_t>& file, int threads, CImage& image, RecordedBytes& recorded) {
    ThreadLimit limit(threads);
    ScannedFile scanned(file);
    EXPECT_EQ(scanned.result, kScanOk);
    if (scanned.result != kScanOk) return PictDecode{};
    return DecodePict(scanned.data, scanned.scan, image, limit.context, &recorded);
}

// The bitmap file of an image whose pixel block is `pixels` (of the image's size).
std::vector<uint8_t> FileWithPixels(const CImage& image, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> file = BmpFileBytes(image);
    const size_t header = static_cast<size_t>(BmpPixelOffset(image));
    std::copy(pixels.begin(), pixels.end(), file.begin() + static_cast<std::ptrdiff_t>(header));
    return file;
}

// Bytes reported final really are: never written again, in ranges that do not
// overlap, which are the whole pixel block whenever the bands went to the threads; a
// picture sent back to the sequential decode withdraws them. The image (or, for a
// receiver that does not need it, the image with the reported bytes laid over it) is
// the one the sequential decode gives, on one thread and several alike.
TEST(BandThreads, BytesReportedFinalAreFinal) {
    const size_t onThreads[] = {0, 3, 4, 5, 6};    // placements the threads take
    const size_t sentBack[] = {8, 10};             // carried blocks: sequential after all
    uint32_t seed = 40;
    for (const PlacementCase& c : kPlacements) {
        const std::vector<uint8_t> file = BuildPicture(c.bands, seed++);
        const Decoded expected = DecodeWithThreads(file, 1);
        ASSERT_EQ(expected.scan, kScanOk) << c.name;
        const size_t index = static_cast<size_t>(&c - kPlacements);
        for (int threads : {1, 4}) {
            for (bool needsImage : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads" +
                             (needsImage ? "" : ", image not needed"));
                // A buffer full of a pattern, so that a byte the decode leaves alone shows.
                // A block full of a pattern, so that a byte the decode leaves alone shows.
                CImage picture;
                ASSERT_TRUE(picture.Reset(PixelFormat::kBgr24, expected.width, expected.height));
                std::memset(picture.Pixels(), 0xCD, static_cast<size_t>(picture.PixelBytes()));
                RecordedBytes recorded(needsImage);
                const PictDecode decoded = DecodeReporting(file, threads, picture, recorded);
                ASSERT_EQ(BmpFileSize(picture), static_cast<int32_t>(expected.bmp.size()));
                EXPECT_EQ(decoded.bandCount, expected.bands);
                EXPECT_EQ(decoded.bandsWithData, expected.withData);
                const uint8_t* image = picture.Pixels();
                const int32_t pixelBytes = picture.PixelBytes();

                std::sort(recorded.ranges.begin(), recorded.ranges.end(),
                          [](const auto& a, const auto& b) { return a.begin < b.begin; });
                std::vector<uint8_t> assembled(image, image + pixelBytes);
                // From the first pixel byte on, each range where the one before ended.
                int64_t at = 0;
                for (const RecordedBytes::Range& r : recorded.ranges) {
                    EXPECT_EQ(r.begin, at) << "ranges overlapping, or a gap";
                    ASSERT_LE(r.end, pixelBytes);
                    if (needsImage) {
                        EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), image + r.begin))
                            << "bytes at " << r.begin << " changed after they were called final";
                    }
                    std::copy(r.bytes.begin(), r.bytes.end(), assembled.begin() + r.begin);
                    at = std::max(at, r.end);
                }
                if (!recorded.ranges.empty()) {
                    EXPECT_EQ(at, pixelBytes) << "every pixel byte reported";
                }
                EXPECT_TRUE(FileWithPixels(picture, assembled) == expected.bmp);
                if (needsImage || recorded.ranges.empty()) {
                    EXPECT_TRUE(BmpFileBytes(picture) == expected.bmp);
                }
                if (!needsImage && index == 0) {
                    // Bands side by side went to buffers of their own: the image's pixel
                    // bytes were never written.
                    EXPECT_EQ(std::count(image, image + pixelBytes, uint8_t{0xCD}), pixelBytes);
                }
                const bool shared = std::find(std::begin(onThreads), std::end(onThreads), index) != std::end(onThreads);
                const bool back = std::find(std::begin(sentBack), std::end(sentBack), index) != std::end(sentBack);
                if (shared) {
                    EXPECT_FALSE(recorded.ranges.empty());
                    EXPECT_EQ(recorded.withdrawn, 0);
                    EXPECT_EQ(recorded.decodingCalls.load(), 1) << "told once that the bands are under way";
                }
                if (back) {
                    EXPECT_TRUE(recorded.ranges.empty());
                    EXPECT_EQ(recorded.withdrawn, 1);
                }
            }
        }
    }
}

// Independent check: bands side by side, decoded on 8 threads, against libjpeg-turbo's
// decode of each band (accurate integer IDCT: at most 2 levels apart).
TEST(BandThreads, SideBySideBandsMatchLibjpeg) {
    const std::vector<uint8_t> file = BuildPicture(kPlacements[0].bands, 3);
    const Decoded pict = DecodeWithThreads(file, 8);
    ASSERT_EQ(pict.scan, kScanOk);
    const int bands = picttest::CompareBandsWithOracle(
        file.data() + pict.offset, pict.length, pict.bmp, kWidth, kHeight, [](int band, const oracle::Difference& d) {
            EXPECT_EQ(d.pixelsCompared, int64_t{kWidth} * 24) << "band " << band;
            EXPECT_LE(d.maxAbs, 2) << "band " << band;
            EXPECT_LT(d.mean, 0.6) << "band " << band;
        });
    EXPECT_EQ(bands, 4);
}

// More bands than go to the threads at once (they are shared out in groups): 150 bands
// of 8 rows, the same bytes on one thread and several, with a receiver of the final
// bytes or without; and with a band in a later group that reads blocks the band before
// left, the picture goes back to the sequential decode after the first groups were
// reported, and the receiver has them withdrawn.
TEST(BandThreads, ManyBandsInSeveralGroupsGiveTheBytesOfOneThread) {
    constexpr int kBandRows = 8, kCount = 150, kWide = 24;
    const oracle::RgbImage image = oracle::MakeImage(kWide, kBandRows * kCount, oracle::Pattern::kPhoto, 77);
    for (bool carried : {false, true}) {
        testsupport::CompressedPictSpec pict;
        pict.width = kWide;
        pict.height = kBandRows * kCount;
        pict.bands = testsupport::EncodeBands(image, std::vector<int>(kCount, kBandRows), oracle::EncodeOptions{});
        if (carried) {
            std::vector<uint8_t>& jpeg = pict.bands[130].jpeg;
            jpeg.resize(ScanDataStart(jpeg) + 2);  // its first MCU is the band before's
        }
        const std::vector<uint8_t> file = testsupport::BuildCompressedPict(pict).bytes;
        const Decoded expected = DecodeWithThreads(file, 1);
        ASSERT_EQ(expected.scan, kScanOk);
        ASSERT_EQ(expected.bands, kCount);
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(carried ? "a carried band, " : "") + std::to_string(threads) + " threads");
            if (threads > 1) {
                const Decoded got = DecodeWithThreads(file, threads);
                EXPECT_TRUE(got.bmp == expected.bmp);
            }
            CImage picture;
            RecordedBytes recorded(false);
            DecodeReporting(file, threads, picture, recorded);
            ASSERT_EQ(BmpFileSize(picture), static_cast<int32_t>(expected.bmp.size()));
            std::vector<uint8_t> assembled(picture.Pixels(), picture.Pixels() + picture.PixelBytes());
            for (const RecordedBytes::Range& r : recorded.ranges)
                std::copy(r.bytes.begin(), r.bytes.end(), assembled.begin() + r.begin);
            EXPECT_TRUE(FileWithPixels(picture, assembled) == expected.bmp);
            EXPECT_EQ(recorded.withdrawn, carried ? 1 : 0);
            EXPECT_EQ(recorded.ranges.empty(), carried);
        }
    }
}

TEST(BandThreads, CorpusPicturesGiveTheBytesOfOneThread) {
    const std::string folder = testsupport::CorpusDir();
    if (folder.empty()) GTEST_SKIP() << "THE CORPUS FOLDER IS NOT THERE (set VEXO_CORPUS): corpus pictures not compared";
    int compressed = 0;
    for (const std::string& name : testsupport::ListFolder(folder)) {
        if (name.find('.') == std::string::npos || name == "SOURCES.md") continue;
        const std::vector<uint8_t> file = testsupport::ReadFileBytes(folder + "/" + name);
        const Decoded one = DecodeWithThreads(file, 1);
        if (one.scan != kScanOk) continue;
        if (one.bands > 0) ++compressed;
        const Decoded many = DecodeWithThreads(file, 8);
        EXPECT_EQ(many.bands, one.bands) << name;
        EXPECT_EQ(many.withData, one.withData) << name;
        EXPECT_TRUE(many.bmp == one.bmp) << name;
        // Pictures of bands side by side: each band against libjpeg-turbo as well.
        if (one.bands == 0) continue;
        CompressedRecordWalk walk(file.data() + one.offset, one.length);
        CompressedRecord record;
        while (walk.Next(record)) {
            const oracle::DecodeResult ref = oracle::DecodeJpeg(record.jpegData, static_cast<size_t>(record.dataSize));
            if (!ref.ok) continue;
            const oracle::Difference d = oracle::CompareBmp24(many.bmp.data(), many.width, many.height, ref.image,
                                                              record.bandTop);
            EXPECT_LE(d.maxAbs, 2) << name;
        }
    }
    EXPECT_GE(compressed, 3) << "the corpus holds three compressed pictures";
}

}  // namespace

// A decode told to stop before it begins decodes no band, on threads or not, with or
// without a receiver of final rows: the picture comes back whole in size and black,
// and nothing it was told stands. (A stop is taken between bands; this is the stop
// before the first.)
TEST(BandThreads, AStopBeforeTheFirstBandLeavesThePictureBlack) {
    const std::vector<uint8_t> file = BuildPicture({{0, 24}, {24, 24}, {48, 24}, {72, 24}}, 9);
    const Decoded whole = DecodeWithThreads(file, 1);
    ASSERT_EQ(whole.scan, kScanOk);
    ASSERT_EQ(whole.bands, 4);
    const size_t pixels = 54;  // the 24-bit headers before the first row
    ASSERT_TRUE(std::any_of(whole.bmp.begin() + pixels, whole.bmp.end(), [](uint8_t b) { return b != 0; }))
        << "the bands draw something when not stopped";
    for (int threads : {1, 4}) {
        for (bool told : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " threads" + (told ? ", rows told" : ""));
            ThreadLimit limit(threads);
            const std::atomic<bool> stop{true};
            limit.context.cancel = &stop;
            ScannedFile scanned(file);
            ASSERT_EQ(scanned.result, kScanOk);
            CImage image;
            RecordedBytes recorded(true);
            const PictDecode decoded =
                DecodePict(scanned.data, scanned.scan, image, limit.context, told ? &recorded : nullptr);
            const std::vector<uint8_t> bmp = BmpFileBytes(image);
            ASSERT_EQ(bmp.size(), whole.bmp.size());
            EXPECT_EQ(decoded.bandCount, 0);
            EXPECT_EQ(decoded.bandsWithData, 0);
            EXPECT_TRUE(std::equal(bmp.begin(), bmp.begin() + pixels, whole.bmp.begin()))
                << "the headers are the picture's";
            EXPECT_TRUE(std::all_of(bmp.begin() + pixels, bmp.end(), [](uint8_t b) { return b == 0; }));
            EXPECT_TRUE(recorded.ranges.empty());

            // The band decoder itself says it did not decode them, and counts nothing.
            CImage bands;
            ASSERT_TRUE(bands.Reset(PixelFormat::kBgr24, kWidth, kHeight));
            std::memset(bands.Pixels(), 0xCD, static_cast<size_t>(bands.PixelBytes()));
            BandCounts counts{-1, -1};
            RecordedBytes again(true);
            EXPECT_FALSE(DecodeBandsOnThreads(
                BandPicture{scanned.data + scanned.scan.offset, scanned.scan.length, &bands},
                limit.context, counts, told ? &again : nullptr));
            EXPECT_EQ(counts.walked, -1);
            EXPECT_EQ(counts.decoded, -1);
            EXPECT_TRUE(again.ranges.empty()) << "what was told is withdrawn";
        }
    }
}
