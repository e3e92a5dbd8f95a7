// The headers a baseline decoder accepts: real bands (libjpeg-turbo's own encodings
// in every layout, and the bands of real pictures) pass; each kind of damage that
// makes libjpeg-turbo refuse a stream makes the band decoder refuse it too, before it
// reads a table or writes a pixel. libjpeg-turbo is the judge throughout: a band we
// take is one it opens, and a damaged header we refuse is one it refuses (the few
// where we are stricter say so).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bmp_image.h"
#include "jpeg/band_decoder.h"
#include "pict/compressed_records.h"
#include "pict/pict_scan_steps.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

struct Segment {
    uint8_t marker;
    size_t at;      // offset of the FF
    size_t length;  // the length field's value
};

// The marker segments of a well-formed stream up to and including its scan header.
std::vector<Segment> Segments(const std::vector<uint8_t>& band) {
    std::vector<Segment> out;
    size_t p = 2;
    while (p + 4 <= band.size() && band[p] == 0xFF) {
        const size_t length = size_t{band[p + 2]} << 8 | band[p + 3];
        out.push_back({band[p + 1], p, length});
        if (band[p + 1] == 0xDA) break;
        p += 2 + length;
    }
    return out;
}

const Segment& First(const std::vector<Segment>& segments, uint8_t marker) {
    for (const Segment& s : segments)
        if (s.marker == marker) return s;
    ADD_FAILURE() << "no segment " << std::hex << int{marker};
    return segments.front();
}

std::vector<uint8_t> Band(oracle::Sampling sampling, bool optimize = false, int restart = 0) {
    oracle::EncodeOptions options;
    options.sampling = sampling;
    options.optimize = optimize;
    options.restartInterval = restart;
    return oracle::EncodeJpeg(oracle::MakeImage(48, 32, oracle::Pattern::kPhoto, 5), options);
}

// DecodeBand into a picture of the band's size, from a buffer of exactly the band's
// bytes; every pixel byte starts at 0xA5, so a refusal that writes anything shows.
struct Decoded {
    std::optional<JpegResult> result;  // none until decoded
    bool untouched = false;
};
Decoded DecodeAlone(const std::vector<uint8_t>& band, int width = 48, int height = 32) {
    std::vector<uint8_t> exact(band);
    exact.shrink_to_fit();
    BmpLayout layout;
    EXPECT_TRUE(BmpImageLayout(24, width, height, layout));
    std::vector<uint8_t> image(static_cast<size_t>(layout.length), 0xA5);
    auto dec = std::make_unique<JpegBandDecoder>();
    Decoded d;
    d.result = dec->DecodeBand(exact.data(), static_cast<int32_t>(exact.size()), image.data(), layout.length, 54,
                               width, height);
    d.untouched = std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0xA5; });
    return d;
}

bool Valid(const std::vector<uint8_t>& band) {
    std::vector<uint8_t> exact(band);
    exact.shrink_to_fit();
    return BaselineHeadersValid(exact.data(), static_cast<int32_t>(exact.size()));
}

void SetLength(std::vector<uint8_t>& b, const Segment& s, size_t length) {
    b[s.at + 2] = static_cast<uint8_t>(length >> 8);
    b[s.at + 3] = static_cast<uint8_t>(length);
}

struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const std::vector<Segment>&)> apply;
    bool libjpegRefuses;  // false: accepted by libjpeg-turbo, refused here on purpose (why in `what`)
};

// Every damage of the list, on a real band (4:2:0, libjpeg-turbo's standard
// tables: DC 0 and 1 and AC 0 and 1, each in a DHT segment of its own).
const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = {
        {"SOI and APP0 missing",
         [](auto& b, auto& s) { b.erase(b.begin(), b.begin() + static_cast<long>(First(s, 0xDB).at)); }, true},
        {"SOI missing", [](auto& b, auto&) { b.erase(b.begin(), b.begin() + 2); }, true},
        {"frame precision 255", [](auto& b, auto& s) { b[First(s, 0xC0).at + 4] = 255; }, true},
        {"frame precision 12", [](auto& b, auto& s) { b[First(s, 0xC0).at + 4] = 12; }, true},
        {"frame height 0",
         [](auto& b, auto& s) { b[First(s, 0xC0).at + 5] = b[First(s, 0xC0).at + 6] = 0; }, true},
        {"frame width 0", [](auto& b, auto& s) { b[First(s, 0xC0).at + 7] = b[First(s, 0xC0).at + 8] = 0; }, true},
        {"frame with 4 components in the space of 3", [](auto& b, auto& s) { b[First(s, 0xC0).at + 9] = 4; }, true},
        {"frame length one too long", [](auto& b, auto& s) { SetLength(b, First(s, 0xC0), First(s, 0xC0).length + 1); },
         true},
        {"frame sampling factor 0", [](auto& b, auto& s) { b[First(s, 0xC0).at + 11] = 0x02; }, true},
        {"frame quantisation table 4", [](auto& b, auto& s) { b[First(s, 0xC0).at + 12] = 4; }, true},
        {"frame quantisation table 2, never defined", [](auto& b, auto& s) { b[First(s, 0xC0).at + 15] = 2; }, true},
        {"second frame header (duplicate SOF)",
         [](auto& b, auto& s) {
             const Segment& sof = First(s, 0xC0);
             const std::vector<uint8_t> copy(b.begin() + static_cast<long>(sof.at),
                                             b.begin() + static_cast<long>(sof.at + 2 + sof.length));
             b.insert(b.begin() + static_cast<long>(sof.at), copy.begin(), copy.end());
         },
         true},
        {"scan header before any frame header",
         [](auto& b, auto& s) {
             const Segment& sof = First(s, 0xC0);
             b.erase(b.begin() + static_cast<long>(sof.at), b.begin() + static_cast<long>(sof.at + 2 + sof.length));
         },
         true},
        {"scan of 0 components", [](auto& b, auto& s) { b[First(s, 0xDA).at + 4] = 0; }, true},
        {"scan of 7 components", [](auto& b, auto& s) { b[First(s, 0xDA).at + 4] = 7; }, true},
        {"scan length one too short", [](auto& b, auto& s) { SetLength(b, First(s, 0xDA), First(s, 0xDA).length - 1); },
         true},
        {"scan names a component the frame lacks", [](auto& b, auto& s) { b[First(s, 0xDA).at + 5] = 9; }, true},
        {"scan DC table 5", [](auto& b, auto& s) { b[First(s, 0xDA).at + 6] = 0x50; }, true},
        {"scan AC table 4", [](auto& b, auto& s) { b[First(s, 0xDA).at + 8] = 0x14; }, true},
        {"scan AC table 3 never defined", [](auto& b, auto& s) { b[First(s, 0xDA).at + 8] = 0x13; }, true},
        {"no DHT segment (stricter: libjpeg-turbo takes its standard tables, as for motion JPEG)",
         [](auto& b, auto&) {
             const std::vector<Segment> all = Segments(b);
             for (auto it = all.rbegin(); it != all.rend(); ++it) {
                 if (it->marker == 0xC4)  // from the last, so the offsets before stay right
                     b.erase(b.begin() + static_cast<long>(it->at), b.begin() + static_cast<long>(it->at + 2 + it->length));
             }
         },
         false},
        {"DQT table number 5", [](auto& b, auto& s) { b[First(s, 0xDB).at + 4] = 0x05; }, true},
        {"DQT precision 2", [](auto& b, auto& s) { b[First(s, 0xDB).at + 4] = 0x20; }, true},
        {"DQT length one too long", [](auto& b, auto& s) { SetLength(b, First(s, 0xDB), First(s, 0xDB).length + 1); },
         true},
        {"DQT length one too short", [](auto& b, auto& s) { SetLength(b, First(s, 0xDB), First(s, 0xDB).length - 1); },
         true},
        {"DHT table number 4", [](auto& b, auto& s) { b[First(s, 0xC4).at + 4] = 0x04; }, true},
        {"DHT table class 2", [](auto& b, auto& s) { b[First(s, 0xC4).at + 4] = 0x20; }, true},
        // The standard DC table has 0, 1 and 5 codes of 1, 2 and 3 bits; the same six
        // symbols as 1, 0, 5 over-subscribe 3 bits, as 2, 0, 4 use the all-ones 1.
        {"DHT over-subscribed",
         [](auto& b, auto& s) { b[First(s, 0xC4).at + 5] = 1; b[First(s, 0xC4).at + 6] = 0; }, true},
        {"DHT with the all-ones code",
         [](auto& b, auto& s) {
             b[First(s, 0xC4).at + 5] = 2;
             b[First(s, 0xC4).at + 6] = 0;
             b[First(s, 0xC4).at + 7] = 4;
         },
         true},
        {"DHT incomplete: counts promise more symbols than the segment holds",
         [](auto& b, auto& s) { b[First(s, 0xC4).at + 20] += 1; }, true},
        {"DHT DC symbol 16", [](auto& b, auto& s) { b[First(s, 0xC4).at + 21] = 16; }, true},
        {"DHT length one too long", [](auto& b, auto& s) { SetLength(b, First(s, 0xC4), First(s, 0xC4).length + 1); },
         true},
        {"DRI of length 3", [](auto& b, auto& s) {
             const std::vector<uint8_t> dri = {0xFF, 0xDD, 0x00, 0x03, 0x00};
             b.insert(b.begin() + static_cast<long>(First(s, 0xDA).at), dri.begin(), dri.end());
         },
         true},
        {"segment length 0 (stricter: libjpeg-turbo reads on after the length bytes)",
         [](auto& b, auto& s) {
             const std::vector<uint8_t> bogus = {0xFF, 0xE1, 0x00, 0x00};
             b.insert(b.begin() + static_cast<long>(First(s, 0xDA).at), bogus.begin(), bogus.end());
         },
         false},
        {"segment length past the band's end", [](auto& b, auto& s) { SetLength(b, First(s, 0xDA), 0xFFFF); }, true},
        {"marker of an unknown kind (FF C8)", [](auto& b, auto& s) { b[First(s, 0xE0).at + 1] = 0xC8; }, true},
        {"stray bytes between segments (stricter: libjpeg-turbo skips them with a warning)",
         [](auto& b, auto& s) {
             const std::vector<uint8_t> stray = {0x12, 0x34};
             b.insert(b.begin() + static_cast<long>(First(s, 0xDA).at), stray.begin(), stray.end());
         },
         false},
        {"end of image before the scan header",
         [](auto& b, auto& s) { b.resize(First(s, 0xDA).at); b.push_back(0xFF); b.push_back(0xD9); }, true},
        {"data ending inside the scan header", [](auto& b, auto& s) { b.resize(First(s, 0xDA).at + 8); }, true},
    };
    return damages;
}

TEST(HeaderCheck, RealBandsOfEveryLayoutPass) {
    struct Case {
        const char* what;
        std::vector<uint8_t> band;
    };
    std::vector<Case> cases = {
        {"4:2:0", Band(oracle::Sampling::k420)},
        {"4:2:2", Band(oracle::Sampling::k422)},
        {"4:4:0", Band(oracle::Sampling::k440)},
        {"4:4:4 with optimised tables", Band(oracle::Sampling::k444, true)},
        {"grey with restart markers", Band(oracle::Sampling::kGray, false, 2)},
    };
    // Accepted variations: no APP0 at all, an APP1 and a COM segment, 16-bit tables.
    std::vector<uint8_t> noApp0 = Band(oracle::Sampling::k420);
    const Segment app0 = First(Segments(noApp0), 0xE0);
    noApp0.erase(noApp0.begin() + static_cast<long>(app0.at), noApp0.begin() + static_cast<long>(app0.at + 2 + app0.length));
    cases.push_back({"without APP0", noApp0});
    std::vector<uint8_t> extras = Band(oracle::Sampling::k420);
    const std::vector<uint8_t> more = {0xFF, 0xE1, 0x00, 0x06, 'E', 'x', 'i', 'f', 0xFF, 0xFE, 0x00, 0x03, 'x'};
    extras.insert(extras.begin() + 2, more.begin(), more.end());
    cases.push_back({"with APP1 and COM", extras});

    // The bands of real pictures.
    for (const char* name : {"tm_J19.pict", "tm_qt_jpeg.pict", "ms_Iconographer2.5_PICT128.pict"}) {
        const std::string path = testsupport::CorpusFile(name);
        if (path.empty()) continue;
        std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
        if (file.size() < 528 || file[526] != 0x0C || file[527] != 0x00) file.insert(file.begin(), 512, 0);
        PictScan scan;
        ASSERT_EQ(UserNumber(ScanPict(file.data(), static_cast<int32_t>(file.size()), scan)), 0) << name;
        for (const ByteSpan& span : CollectBandSpans(file.data() + scan.offset, scan.length))
            cases.push_back({name, std::vector<uint8_t>(span.data, span.data + span.size)});
    }
    for (const Case& c : cases) {
        const oracle::DecodeResult judged = oracle::DecodeJpeg(c.band);
        ASSERT_TRUE(judged.ok) << c.what << ": " << judged.message;
        EXPECT_TRUE(Valid(c.band)) << c.what;
        JpegBandDecoder dec{};
        EXPECT_TRUE(BandHoldsData(dec, c.band.data(), static_cast<int32_t>(c.band.size()))) << c.what;
    }
}

// The first band of a real picture, or an empty vector when the corpus lacks it.
std::vector<uint8_t> CorpusBand(const char* name) {
    const std::string path = testsupport::CorpusFile(name);
    if (path.empty()) return {};
    std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
    if (file.size() < 528 || file[526] != 0x0C || file[527] != 0x00) file.insert(file.begin(), 512, 0);
    PictScan scan;
    if (UserNumber(ScanPict(file.data(), static_cast<int32_t>(file.size()), scan)) != 0) return {};
    const std::vector<ByteSpan> spans = CollectBandSpans(file.data() + scan.offset, scan.length);
    if (spans.empty()) return {};
    return std::vector<uint8_t>(spans[0].data, spans[0].data + spans[0].size);
}

void ExpectEachDamageRefused(const std::vector<uint8_t>& band, int width, int height, const std::string& source) {
    const std::vector<Segment> segments = Segments(band);
    ASSERT_EQ(DecodeAlone(band, width, height).result, kJpegOk) << source;
    for (const Damage& d : Damages()) {
        std::vector<uint8_t> damaged = band;
        d.apply(damaged, segments);
        const std::string what = source + ": " + d.what;
        const oracle::DecodeResult judged = oracle::DecodeJpeg(damaged);
        EXPECT_EQ(!judged.ok, d.libjpegRefuses) << what << ": " << judged.message;
        EXPECT_FALSE(Valid(damaged)) << what;
        const Decoded decoded = DecodeAlone(damaged, width, height);
        EXPECT_EQ(decoded.result, kJpegRefused) << what;
        EXPECT_TRUE(decoded.untouched) << what << ": a refused band writes nothing";
        JpegBandDecoder dec{};
        EXPECT_FALSE(BandHoldsData(dec, damaged.data(), static_cast<int32_t>(damaged.size()))) << what;
    }
}

TEST(HeaderCheck, EachDamagedHeaderIsRefusedAsLibjpegRefusesIt) {
    const std::vector<uint8_t> band = Band(oracle::Sampling::k420);
    ASSERT_EQ(First(Segments(band), 0xC4).length, 31u) << "the first DHT is the standard DC table alone";
    ExpectEachDamageRefused(band, 48, 32, "libjpeg-turbo's band");
    // A real QuickTime band: one DHT segment holds all four tables, DC table 0 first.
    const std::vector<uint8_t> real = CorpusBand("tm_qt_mire.pict");
    if (real.empty()) GTEST_SKIP() << "corpus file tm_qt_mire.pict not found";
    ExpectEachDamageRefused(real, 64, 64, "tm_qt_mire.pict");
}

// Every cut of a real band inside its headers is refused, and the check never reads
// past the bytes it is given (the address sanitizer watches the exact buffers).
TEST(HeaderCheck, EveryCutInsideTheHeadersIsRefused) {
    const std::vector<uint8_t> band = Band(oracle::Sampling::k422);
    const Segment sos = First(Segments(band), 0xDA);
    for (size_t cut = 0; cut < sos.at + 2 + sos.length; ++cut) {
        const std::vector<uint8_t> head(band.begin(), band.begin() + static_cast<long>(cut));
        EXPECT_FALSE(Valid(head)) << cut;
    }
    EXPECT_TRUE(Valid(std::vector<uint8_t>(band.begin(), band.begin() + static_cast<long>(sos.at + 2 + sos.length))));
    EXPECT_FALSE(BaselineHeadersValid(nullptr, 0));
}

}  // namespace
