// The band decoder and the joiner against the reference implementation, byte for
// byte: bands that libjpeg-turbo encodes in every layout, with and without restart
// intervals and tables of their own, and the same bands damaged in every way the
// entropy decoder has a rule for (cut short, so that the reader runs into 1-bits past
// the end; an early EOI; stray restart markers; flipped bits; scans that read no
// bits; bytes after the data); and every compressed picture of the corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/bmp_image.h"
#include "pict/compressed_records.h"
#include "pict/pict_scan_steps.h"
#include "tests/jpeg/join_fixture.h"
#include "tests/reference/reference_compare.h"
#include "tests/support/test_paths.h"

namespace {

struct BandCase {
    const char* name;
    oracle::Sampling sampling;
    int width, height;
    int restartInterval;
    bool optimize;
    oracle::Pattern pattern;
};

const BandCase kBands[] = {
    {"420", oracle::Sampling::k420, 61, 37, 0, false, oracle::Pattern::kPhoto},
    {"420 restarts", oracle::Sampling::k420, 64, 48, 2, false, oracle::Pattern::kPhoto},
    {"420 own tables", oracle::Sampling::k420, 40, 40, 0, true, oracle::Pattern::kNoise},
    {"422", oracle::Sampling::k422, 35, 19, 0, false, oracle::Pattern::kSaturated},
    {"422 restart every MCU", oracle::Sampling::k422, 48, 16, 1, true, oracle::Pattern::kPhoto},
    {"444", oracle::Sampling::k444, 29, 23, 3, false, oracle::Pattern::kNoise},
    {"440", oracle::Sampling::k440, 24, 40, 0, false, oracle::Pattern::kPhoto},
    {"grey", oracle::Sampling::kGray, 45, 33, 0, true, oracle::Pattern::kGrey},
    {"grey restarts", oracle::Sampling::kGray, 64, 64, 5, false, oracle::Pattern::kNoise},
    {"411 (refused)", oracle::Sampling::k411, 32, 16, 0, false, oracle::Pattern::kPhoto},
    {"flat", oracle::Sampling::k420, 80, 32, 0, false, oracle::Pattern::kFlat},
};

std::vector<uint8_t> Encode(const BandCase& c, uint32_t seed = 1) {
    oracle::EncodeOptions options;
    options.sampling = c.sampling;
    options.quality = 88;
    options.restartInterval = c.restartInterval;
    options.optimize = c.optimize;
    return oracle::EncodeJpeg(oracle::MakeImage(c.width, c.height, c.pattern, seed), options);
}

// Offset of the first entropy-coded byte, and of the scan header's Ss byte.
size_t DataStart(const std::vector<uint8_t>& s, size_t* spectralStart = nullptr) {
    size_t pos = 2;
    while (pos + 4 <= s.size()) {
        const uint8_t code = s[pos + 1];
        const size_t length = (size_t{s[pos + 2]} << 8) | s[pos + 3];
        if (code == 0xDA) {
            if (spectralStart != nullptr) *spectralStart = pos + 4 + 1 + 2 * s[pos + 4];
            return pos + 2 + length;
        }
        pos += 2 + length;
    }
    return s.size();
}

struct Variant {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The band as encoded and damaged copies of it.
std::vector<Variant> Damaged(const std::vector<uint8_t>& band) {
    std::vector<Variant> out;
    out.push_back({"as encoded", band});
    size_t ss = 0;
    const size_t start = DataStart(band, &ss);
    const size_t dataLength = band.size() - 2 - start;
    uint32_t rng = 12345;
    auto next = [&rng] {
        rng = rng * 1103515245u + 12345u;
        return rng >> 8;
    };
    // Cut short anywhere in the data, with or without an EOI: the reader runs into
    // the end (1-bits past it) or meets the EOI early.
    for (int i = 0; i <= 8; ++i) {
        const size_t cut = start + dataLength * static_cast<size_t>(i) / 8;
        std::vector<uint8_t> v(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(cut));
        out.push_back({"cut at " + std::to_string(cut), v});
        v.push_back(0xFF);
        v.push_back(0xD9);
        out.push_back({"early EOI at " + std::to_string(cut), v});
    }
    out.push_back({"no EOI", std::vector<uint8_t>(band.begin(), band.end() - 2)});
    out.push_back({"cut inside the headers", std::vector<uint8_t>(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(start - 3))});
    for (int i = 0; i < 12 && dataLength > 0; ++i) {
        std::vector<uint8_t> v = band;
        v[start + next() % dataLength] ^= static_cast<uint8_t>(1u << (next() % 8));
        out.push_back({"bit flip " + std::to_string(i), v});
    }
    for (int i = 0; i < 12 && dataLength > 0; ++i) {
        std::vector<uint8_t> v = band;
        const size_t at = start + next() % dataLength;
        for (int k = 0; k < 4 && at + k < v.size() - 2; ++k) v[at + k] = static_cast<uint8_t>(next());
        out.push_back({"garbled bytes " + std::to_string(i), v});
    }
    static const uint8_t kMarkers[] = {0xD0, 0xD5, 0xD7, 0xC4, 0xDA, 0xD9, 0xE1, 0xFF, 0x00};
    for (uint8_t m : kMarkers) {
        for (int i = 0; i < 3 && dataLength > 0; ++i) {
            std::vector<uint8_t> v = band;
            const auto at = static_cast<std::ptrdiff_t>(start + next() % dataLength);
            v.insert(v.begin() + at, {0xFF, m});
            out.push_back({"marker FF " + std::to_string(m) + " inserted", v});
        }
    }
    // Scans that read no bits (Ss not 0, Se 0), no DC (Ss 1), no AC (Se 0), and a
    // spectral end past 63.
    const std::pair<uint8_t, uint8_t> spectra[] = {{1, 0}, {1, 63}, {0, 0}, {0, 200}, {5, 9}};
    for (const auto& [s0, s1] : spectra) {
        std::vector<uint8_t> v = band;
        v[ss] = s0;
        v[ss + 1] = s1;
        out.push_back({"spectral " + std::to_string(s0) + "-" + std::to_string(s1), v});
    }
    std::vector<uint8_t> tail = band;
    tail.insert(tail.end() - 2, {0x12, 0xFF, 0x00, 0xFF, 0xFF, 0xA5});
    out.push_back({"bytes after the data", tail});
    std::vector<uint8_t> ones(band.begin(), band.end() - 2);
    ones.insert(ones.end(), 40, 0xFF);
    out.push_back({"1-bits to the end", ones});
    return out;
}

TEST(ReferenceDifferential, DecodedBandsAreIdenticalValidAndDamaged) {
    int compared = 0;
    for (const BandCase& c : kBands) {
        for (const Variant& v : Damaged(Encode(c))) {
            // Each in a buffer of exactly its size, so that a read past it is seen.
            std::vector<uint8_t> exact = v.bytes;
            exact.shrink_to_fit();
            EXPECT_EQ(jpegref::CompareDecode(exact.data(), exact.size(), c.width, c.height), "")
                << c.name << ", " << v.name;
            // Placed in a larger picture, partly outside its rows and wider than it.
            BmpLayout layout;
            ASSERT_TRUE(BmpImageLayout(24, c.width - 3, c.height + 7, layout));
            const std::vector<uint8_t> image(static_cast<size_t>(layout.length), 0x5A);
            const std::vector<jpegref::BandCall> calls = {
                {exact.data(), static_cast<int32_t>(exact.size()), 54 + layout.stride * 9},
                {exact.data(), static_cast<int32_t>(exact.size() / 2), 54 - 2 * layout.stride},
            };
            EXPECT_EQ(jpegref::CompareDecodes(calls, image, c.width - 3, c.height + 7), "") << c.name << ", " << v.name;
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
}

// Pictures of three bands, joined: fitting bands (codes copied), bands with their own
// tables or restart intervals (re-encoded), and either kind with one band damaged.
TEST(ReferenceDifferential, JoinedPicturesAreIdenticalValidAndDamaged) {
    testsupport::TempDir dir;
    int compared = 0;
    for (const BandCase& c : kBands) {
        oracle::EncodeOptions options;
        options.sampling = c.sampling;
        options.quality = 85;
        options.restartInterval = c.restartInterval;
        options.optimize = c.optimize;
        const int bandHeight = 16;
        const oracle::RgbImage picture = oracle::MakeImage(c.width, 3 * bandHeight - 5, c.pattern, 7);
        const std::vector<testsupport::CompressedBand> bands =
            testsupport::EncodeBands(picture, {bandHeight, bandHeight, bandHeight - 5}, options);
        const std::vector<Variant> middle = Damaged(bands[1].jpeg);
        for (const Variant& v : middle) {
            std::vector<std::vector<uint8_t>> streams = {bands[0].jpeg, v.bytes, bands[2].jpeg};
            std::vector<ByteSpan> spans;
            for (auto& s : streams) {
                s.shrink_to_fit();
                spans.push_back(ByteSpan{s.data(), static_cast<int32_t>(s.size())});
            }
            EXPECT_EQ(jpegref::CompareJoins(AsBandList(spans), picture.width, picture.height, dir.path()), "")
                << c.name << ", middle band " << v.name;
            // The damaged band first: its headers are the output's.
            std::swap(spans[0], spans[1]);
            EXPECT_EQ(jpegref::CompareJoins(AsBandList(spans), picture.width, picture.height, dir.path()), "")
                << c.name << ", first band " << v.name;
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
}

// Every compressed picture of the corpus: its bands decoded into the picture as the
// PICT decoder places them, and the picture joined.
TEST(ReferenceDifferential, CorpusPicturesAreIdentical) {
    const std::string folder = testsupport::CorpusDir();
    if (folder.empty()) GTEST_SKIP() << "corpus folder not found (set VEXO_CORPUS): no corpus picture compared";
    testsupport::TempDir dir;
    int pictures = 0;
    for (const std::string& name : testsupport::ListFolder(folder)) {
        std::vector<uint8_t> file = testsupport::ReadFileBytes(folder + "/" + name);
        // A picture kept without the 512-byte Macintosh header (a resource) gets one.
        if (file.size() < 528 || file[526] != 0x0C || file[527] != 0x00) file.insert(file.begin(), 512, 0);
        PictScan found;
        if (UserNumber(ScanPict(file.data(), static_cast<int32_t>(file.size()), found)) != 0) continue;
        const int32_t offset = found.offset, length = found.length, width = found.width, height = found.height;
        const uint8_t* first = file.data() + offset;
        if (first[0] != 0x82 || first[1] != 0x00) continue;  // not a compressed picture
        BmpLayout layout;
        if (!BmpImageLayout(24, width, height, layout)) continue;
        std::vector<jpegref::BandCall> calls;
        CompressedRecordWalk walk(first, length);
        for (CompressedRecord r; walk.Next(r);) {
            const int64_t bandOffset = int64_t{layout.headerSize} + int64_t{layout.stride} * (height - r.bandBottom);
            calls.push_back({r.jpegData, r.dataSize, static_cast<int32_t>(bandOffset)});
        }
        const std::vector<uint8_t> image(static_cast<size_t>(layout.length), 0);
        EXPECT_EQ(jpegref::CompareDecodes(calls, image, width, height), "") << name;
        EXPECT_EQ(jpegref::CompareJoins(AsBandList(CollectBandSpans(first, length)), width, height, dir.path()), "")
            << name;
        ++pictures;
    }
    std::printf("note: %d compressed corpus pictures compared with the reference\n", pictures);
    EXPECT_GE(pictures, 6);
}

}  // namespace
