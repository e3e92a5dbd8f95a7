// Compressed pictures through the per-file conversion: the profile's "ext" and
// "jpeg" in any letter case, "multi" output against the bands as stored, and
// records whose fields point outside the file.
#include "convert/convert_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "convert/convert_file.h"
#include "base/bmp_image.h"
#include "tests/convert/convert_test_util.h"
#include "tests/jpeg/join_fixture.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using converttest::RecordingHost;
using testsupport::CompressedBand;
using testsupport::CompressedPict;
using testsupport::CompressedPictSpec;
using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

struct Picture {
    CompressedPictSpec spec;
    CompressedPict pict;
};

// A 48x40 picture in three bands of 16, 16 and 8 rows.
Picture ThreeBands() {
    Picture p;
    const oracle::RgbImage image = oracle::MakeImage(48, 40, oracle::Pattern::kPhoto, 7);
    p.spec.width = 48;
    p.spec.height = 40;
    p.spec.bands = testsupport::EncodeBands(image, {16, 16, 8}, oracle::EncodeOptions{});
    p.pict = testsupport::BuildCompressedPict(p.spec);
    return p;
}

std::vector<uint8_t> BandsBackToBack(const CompressedPictSpec& spec, size_t count) {
    std::vector<uint8_t> all;
    for (size_t i = 0; i < count && i < spec.bands.size(); ++i)
        all.insert(all.end(), spec.bands[i].jpeg.begin(), spec.bands[i].jpeg.end());
    return all;
}

struct Conversion {
    TempDir tmp;
    RecordingHost host;
    ConversionSummary summary;
    std::string out;
    Conversion(const std::vector<uint8_t>& pict, const std::map<std::string, std::string>& profile,
        bool autoTrim = false) {
        testsupport::RunCommand("mkdir -p '" + tmp.File("out") + "'");
        out = tmp.File("out");
        host.options.dest = out;
        host.options.autoTrim = autoTrim;
        host.profile = profile;
        WriteFileBytes(tmp.File("photo.pct"), pict);
        summary = ConvertFiles(host, {tmp.File("photo.pct")});
    }
};

TEST(ConvertJpeg, MultiHoldsTheBandsAsStoredInAnyLetterCase) {
    const Picture p = ThreeBands();
    const std::vector<uint8_t> want = BandsBackToBack(p.spec, 3);
    for (const char* mode : {"multi", "MULTI", "Multi"}) {
        for (const char* ext : {"", "jpg", "JPG", "png"}) {  // "" leaves the key out
            std::map<std::string, std::string> profile{{"Option/jpeg", mode}};
            if (*ext) profile["Option/ext"] = ext;
            Conversion run(p.pict.bytes, profile);
            ASSERT_TRUE(FileExists(run.out + "/photo.jpg")) << mode << " " << ext;
            EXPECT_EQ(ReadFileBytes(run.out + "/photo.jpg"), want) << mode << " " << ext;
            EXPECT_TRUE(run.host.messages.empty());
            EXPECT_EQ(run.summary.filesOutput, 1);
        }
    }
}

TEST(ConvertJpeg, SingleOrAnyOtherValueJoinsTheBandsIntoOneStream) {
    const Picture p = ThreeBands();
    for (const char* mode : {"", "single", "SINGLE", "joined"}) {  // "" leaves the key out
        std::map<std::string, std::string> profile;
        if (*mode) profile["Option/jpeg"] = mode;
        Conversion run(p.pict.bytes, profile);
        const std::vector<uint8_t> out = ReadFileBytes(run.out + "/photo.jpg");
        EXPECT_TRUE(run.host.messages.empty()) << mode;
        EXPECT_NE(out, BandsBackToBack(p.spec, 3)) << mode;
        const oracle::DecodeResult decoded = oracle::DecodeJpeg(out);
        EXPECT_TRUE(decoded.ok) << mode << ": " << decoded.message;
        EXPECT_EQ(decoded.warnings, 0) << mode << ": " << decoded.message;
        EXPECT_EQ(decoded.image.width, 48) << mode;
        EXPECT_EQ(decoded.image.height, 40) << mode;
    }
}

// Bands the joiner cannot join without decoding (here: different quantisation
// tables) are written back to back; the message says so and the walk goes on.
TEST(ConvertJpeg, BandsThatCannotBeJoinedAreWrittenBackToBackWithAMessage) {
    const oracle::RgbImage image = oracle::MakeImage(48, 32, oracle::Pattern::kPhoto, 5);
    CompressedPictSpec spec;
    spec.width = 48;
    spec.height = 32;
    oracle::EncodeOptions fine, coarse;
    fine.quality = 95;
    coarse.quality = 40;
    spec.bands = testsupport::EncodeBands(testsupport::CropRows(image, 0, 16), {16}, fine);
    std::vector<CompressedBand> second = testsupport::EncodeBands(testsupport::CropRows(image, 16, 16), {16}, coarse);
    second[0].top = 16;
    spec.bands.push_back(second[0]);

    TempDir tmp;
    RecordingHost host;
    testsupport::RunCommand("mkdir -p '" + tmp.File("out") + "'");
    host.options.dest = tmp.File("out");
    WriteFileBytes(tmp.File("mixed.pct"), testsupport::BuildCompressedPict(spec).bytes);
    WriteFileBytes(tmp.File("next.pct"), converttest::SmallIndexedPict());
    const ConversionSummary summary = ConvertFiles(host, {tmp.File("mixed.pct"), tmp.File("next.pct")});
    // A notice, not an error: the output is written all the same.
    EXPECT_EQ(host.messages, std::vector<std::string>{});
    EXPECT_EQ(host.warnings, std::vector<std::string>{kJoinWroteMultiMessage});
    EXPECT_EQ(UserNumber(summary.stopResult), 0);
    EXPECT_EQ(summary.filesOutput, 2);
    EXPECT_EQ(ReadFileBytes(tmp.File("out/mixed.jpg")), BandsBackToBack(spec, 2));
    EXPECT_TRUE(FileExists(tmp.File("out/next.bmp")));
}

TEST(ConvertJpeg, ExtBmpInAnyLetterCaseDecodesToATwentyFourBitBitmap) {
    const Picture p = ThreeBands();
    const std::vector<uint8_t> decoded = converttest::DecodedBmp(p.pict.bytes);
    ASSERT_FALSE(decoded.empty());
    for (const char* ext : {"bmp", "BMP", "bMp"}) {
        Conversion run(p.pict.bytes, {{"Option/ext", ext}, {"Option/jpeg", "multi"}});
        ASSERT_FALSE(FileExists(run.out + "/photo.jpg"));
        const std::vector<uint8_t> bmp = ReadFileBytes(run.out + "/photo.bmp");
        EXPECT_EQ(bmp, decoded) << ext;
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(LoadLE16(bmp.data() + 28), 24);
        EXPECT_EQ(LoadLE32(bmp.data() + 18), 48u);
        EXPECT_EQ(LoadLE32(bmp.data() + 22), 40u);
    }
}

TEST(ConvertJpeg, AutoTrimAppliesToDecodedCompressedPictures) {
    // White everywhere but a dark-red block: the 24-bit output is cropped to it.
    oracle::RgbImage image;
    image.width = 32;
    image.height = 16;
    image.rgb.assign(32 * 16 * 3, 255);
    for (int y = 4; y < 12; ++y)
        for (int x = 8; x < 24; ++x) {
            uint8_t* px = image.Pixel(x, y);
            px[0] = 120, px[1] = 20, px[2] = 20;
        }
    CompressedPictSpec spec;
    spec.width = 32;
    spec.height = 16;
    oracle::EncodeOptions options;
    options.sampling = oracle::Sampling::k444;
    options.quality = 100;
    spec.bands = testsupport::EncodeBands(image, {16}, options);
    Conversion run(testsupport::BuildCompressedPict(spec).bytes, {{"Option/ext", "bmp"}}, /*autoTrim=*/true);
    const std::vector<uint8_t> bmp = ReadFileBytes(run.out + "/photo.bmp");
    ASSERT_GE(bmp.size(), 54u);
    const uint32_t width = LoadLE32(bmp.data() + 18), height = LoadLE32(bmp.data() + 22);
    // JPEG ringing may leave a pixel or two beside the block; far less than the picture.
    EXPECT_GE(width, 16u);
    EXPECT_LE(width, 20u);
    EXPECT_GE(height, 8u);
    EXPECT_LE(height, 12u);
    EXPECT_EQ(bmp.size(), 54 + BmpStride24(width) * height);
}

// A record whose data size runs past the file data ends the walk: its band is taken
// with the data the file holds (here all of its stream, followed by the rest of the
// file, which a stream written as stored does not keep), no record after it is
// followed, the file counts as converted and the rows left without data are named.
// A record whose length field points past the file ends the walk after its band.
TEST(ConvertJpeg, ARecordPointingOutsideTheDataEndsTheWalkWithWhatTheFileHolds) {
    struct Case {
        const char* what;
        size_t damagedBand;
        int64_t dataSizeField;
        int64_t recordLengthField;
        size_t bandsKept;
    } const cases[] = {
        {"second band's size far too large", 1, 0x7FFFFFF0, -1, 2},
        {"third band's size just past the end", 2, -2, -1, 3},  // -2: computed below
        {"first band's size beyond 2 GB", 0, 0xFFFFFFFFll, -1, 1},
        {"second band's length field beyond the file", 1, -1, 0x7FFFFFF0, 2},
    };
    for (const Case& c : cases) {
        Picture p = ThreeBands();
        CompressedBand& band = p.spec.bands[c.damagedBand];
        if (c.dataSizeField == -2) {
            // Data size one byte more than remains after the record head.
            const CompressedPict whole = testsupport::BuildCompressedPict(p.spec);
            band.dataSizeField = static_cast<int64_t>(whole.bytes.size() - whole.recordOffsets[c.damagedBand] - 160 + 1);
        } else {
            band.dataSizeField = c.dataSizeField;
        }
        band.recordLengthField = c.recordLengthField;
        const CompressedPict damaged = testsupport::BuildCompressedPict(p.spec);
        Conversion run(damaged.bytes, {{"Option/jpeg", "multi"}});
        Conversion joined(damaged.bytes, {});
        EXPECT_EQ(UserNumber(run.summary.stopResult), 0) << c.what;
        EXPECT_EQ(UserNumber(joined.summary.stopResult), 0) << c.what;
        if (c.bandsKept == 0) {
            for (const Conversion* r : {&run, &joined}) {
                EXPECT_EQ(r->summary.filesOutput, 0) << c.what;
                EXPECT_EQ(r->summary.filesInvalid, 1) << c.what;
                EXPECT_EQ(r->host.messages, std::vector<std::string>{kNoPictureDataMessage}) << c.what;
                EXPECT_TRUE(testsupport::ListFolder(r->out).empty()) << c.what;
            }
            continue;
        }
        EXPECT_EQ(run.summary.filesOutput, 1) << c.what;
        EXPECT_TRUE(run.host.messages.empty()) << c.what;
        ASSERT_TRUE(FileExists(run.out + "/photo.jpg")) << c.what;
        EXPECT_EQ(ReadFileBytes(run.out + "/photo.jpg"), BandsBackToBack(p.spec, c.bandsKept)) << c.what;
        // 16 rows a band above the last, which has 8; the picture has 40.
        const int32_t rows = static_cast<int32_t>(std::min<size_t>(16 * c.bandsKept, 40));
        const std::vector<std::string> warning =
            rows < 40 ? std::vector<std::string>{DataEndsEarlyMessage(rows, 40)} : std::vector<std::string>{};
        EXPECT_EQ(run.host.warnings, warning) << c.what;
        // Joined, the same records end the join's walk; the file is still converted,
        // and the rows without data are filled so that the stream is whole.
        EXPECT_EQ(joined.summary.filesOutput, 1) << c.what;
        EXPECT_EQ(joined.host.warnings, warning) << c.what;
        const oracle::DecodeResult decoded = oracle::DecodeJpeg(ReadFileBytes(joined.out + "/photo.jpg"));
        EXPECT_TRUE(decoded.ok) << c.what << ": " << decoded.message;
        EXPECT_EQ(decoded.warnings, 0) << c.what << ": " << decoded.message;
        EXPECT_EQ(decoded.image.height, 40) << c.what;
    }
}

TEST(ConvertJpeg, RealCompressedPicturesInMultiModeCarryTheirStoredStreams) {
    const std::string path = testsupport::CorpusFile("tm_J19.pict");
    if (path.empty()) GTEST_SKIP() << "corpus file tm_J19.pict not found";
    const std::vector<uint8_t> file = ReadFileBytes(path);
    Conversion run(file, {{"Option/jpeg", "multi"}});
    const std::vector<uint8_t> out = ReadFileBytes(run.out + "/photo.jpg");
    // Three baseline streams (SOI ... EOI), each found verbatim in the file, each
    // decoded by libjpeg-turbo without a warning, 640 wide, 192 + 192 + 96 rows.
    const int heights[] = {192, 192, 96};
    size_t start = 0;
    for (int band = 0; band < 3; ++band) {
        ASSERT_LT(start + 4, out.size()) << "band " << band;
        ASSERT_EQ(out[start], 0xFF);
        ASSERT_EQ(out[start + 1], 0xD8);
        size_t end = start + 2;
        // The next SOI after an EOI marks the next stream; the last ends the file.
        while (end < out.size() && !(out[end - 2] == 0xFF && out[end - 1] == 0xD9 &&
                                     (end == out.size() || (out[end] == 0xFF && out[end + 1] == 0xD8))))
            ++end;
        const std::vector<uint8_t> stream(out.begin() + static_cast<long>(start), out.begin() + static_cast<long>(end));
        EXPECT_NE(std::search(file.begin(), file.end(), stream.begin(), stream.end()), file.end()) << "band " << band;
        const oracle::DecodeResult decoded = oracle::DecodeJpeg(stream);
        EXPECT_TRUE(decoded.ok) << decoded.message;
        EXPECT_EQ(decoded.warnings, 0) << decoded.message;
        EXPECT_EQ(decoded.image.width, 640);
        EXPECT_EQ(decoded.image.height, heights[band]);
        start = end;
    }
    EXPECT_EQ(start, out.size());
}

}  // namespace

namespace {

// A compressed picture without a band to decode, converted over a good earlier
// output of the same name: the earlier file stays byte for byte, the file is
// reported with a message of its own and not counted, whatever the output form.
TEST(ConvertJpeg, APictureWithoutBandDataWritesNothingAndKeepsTheEarlierOutput) {
    struct Case {
        const char* what;
        std::function<void(CompressedPictSpec&)> damage;
    } const cases[] = {
        {"every band's data size 0", [](CompressedPictSpec& s) { for (auto& b : s.bands) b.dataSizeField = 0; }},
        {"every band's frame of precision 255", [](CompressedPictSpec& s) {
             for (auto& b : s.bands) {
                 for (size_t i = 0; i + 4 < b.jpeg.size(); ++i) {
                     if (b.jpeg[i] == 0xFF && b.jpeg[i + 1] == 0xC0) {
                         b.jpeg[i + 4] = 255;
                         break;
                     }
                 }
             }
         }},
        {"the only band's stream ending inside its headers",
         [](CompressedPictSpec& s) {
             s.bands.resize(1);
             s.bands[0].jpeg.resize(40);
         }},
        {"every band without SOI and APP0", [](CompressedPictSpec& s) {
             for (auto& b : s.bands) b.jpeg.erase(b.jpeg.begin(), b.jpeg.begin() + 20);
         }},
        {"every band without a scan", [](CompressedPictSpec& s) {
             for (auto& b : s.bands) b.jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
         }},
        {"every band's scan header followed by its end", [](CompressedPictSpec& s) {
             for (auto& b : s.bands) {
                 // Cut each stream right after its scan header and end it there.
                 for (size_t i = 0; i + 3 < b.jpeg.size(); ++i) {
                     if (b.jpeg[i] == 0xFF && b.jpeg[i + 1] == 0xDA) {
                         const size_t end = i + 2 + (size_t{b.jpeg[i + 2]} << 8 | b.jpeg[i + 3]);
                         b.jpeg.resize(end);
                         b.jpeg.push_back(0xFF);
                         b.jpeg.push_back(0xD9);
                         break;
                     }
                 }
             }
         }},
    };
    struct Form {
        std::map<std::string, std::string> profile;
        const char* output;
    } const forms[] = {
        {{}, "photo.jpg"},
        {{{"Option/jpeg", "multi"}}, "photo.jpg"},
        {{{"Option/ext", "bmp"}}, "photo.bmp"},
    };
    for (const Case& c : cases) {
        for (const Form& f : forms) {
            const Picture good = ThreeBands();
            Picture bad = ThreeBands();
            c.damage(bad.spec);
            TempDir tmp;
            testsupport::RunCommand("mkdir -p '" + tmp.File("out") + "'");
            WriteFileBytes(tmp.File("photo.pct"), good.pict.bytes);
            RecordingHost first;
            first.options.dest = tmp.File("out");
            first.profile = f.profile;
            ASSERT_EQ(ConvertFiles(first, {tmp.File("photo.pct")}).filesOutput, 1) << c.what;
            const std::vector<uint8_t> earlier = ReadFileBytes(tmp.File("out/") + f.output);
            ASSERT_FALSE(earlier.empty());

            WriteFileBytes(tmp.File("photo.pct"), testsupport::BuildCompressedPict(bad.spec).bytes);
            RecordingHost second;
            second.options.dest = tmp.File("out");
            second.profile = f.profile;
            const ConversionSummary summary = ConvertFiles(second, {tmp.File("photo.pct")});
            EXPECT_EQ(summary.filesOutput, 0) << c.what << " " << f.output;
            EXPECT_EQ(summary.filesInvalid, 1) << c.what;
            EXPECT_EQ(UserNumber(summary.stopResult), 0) << c.what;
            EXPECT_EQ(second.messages, std::vector<std::string>{kNoPictureDataMessage}) << c.what;
            EXPECT_EQ(ReadFileBytes(tmp.File("out/") + f.output), earlier) << c.what << " " << f.output;
            EXPECT_EQ(testsupport::ListFolder(tmp.File("out")), std::set<std::string>{f.output}) << c.what;
        }
    }
}

// Bands that cover only the top of the picture: every output is written and counted,
// with a warning naming the rows reached; the joined stream states the whole frame
// and holds it, the rows below the bands mid-grey.
TEST(ConvertJpeg, APictureTallerThanItsBandsIsWrittenWithAWarning) {
    const oracle::RgbImage image = oracle::MakeImage(48, 32, oracle::Pattern::kPhoto, 3);
    CompressedPictSpec spec;
    spec.width = 48;
    spec.height = 56;
    spec.bands = testsupport::EncodeBands(image, {16, 16}, oracle::EncodeOptions{});
    const CompressedPict pict = testsupport::BuildCompressedPict(spec);
    for (const char* ext : {"jpg", "bmp"}) {
        Conversion run(pict.bytes, {{"Option/ext", ext}});
        EXPECT_EQ(run.summary.filesOutput, 1) << ext;
        EXPECT_TRUE(run.host.messages.empty()) << ext;
        EXPECT_EQ(run.host.warnings, std::vector<std::string>{"picture data ends early: 32 of 56 rows"}) << ext;
    }
    Conversion run(pict.bytes, {});
    const oracle::DecodeResult decoded = oracle::DecodeJpeg(ReadFileBytes(run.out + "/photo.jpg"));
    ASSERT_TRUE(decoded.ok) << decoded.message;
    EXPECT_EQ(decoded.warnings, 0) << decoded.message;
    ASSERT_EQ(decoded.image.height, 56);
    ASSERT_EQ(decoded.image.width, 48);
    EXPECT_EQ(oracle::CompareRgb(testsupport::CropRows(decoded.image, 0, 32), jointest::StackBandDecodes(spec.bands, 48))
                  .maxAbs,
              0);
    const oracle::RgbImage below = testsupport::CropRows(decoded.image, 32, 24);
    EXPECT_EQ(std::count(below.rgb.begin(), below.rgb.end(), uint8_t{128}), static_cast<long>(below.rgb.size()));
}

// A compressed picture whose codec is not JPEG never becomes a .jpg: asked for JPEG,
// it is written as a BMP and a message says so. Raw pixels and Apple Video alike.
TEST(ConvertJpeg, PicturesWithoutJpegDataAreWrittenAsBmp) {
    if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "the corpus folder is not there";
    struct Case {
        const char* file;
        uint32_t width, height;
    } const cases[] = {{"tm_u2.pict", 160, 159}, {"ms_art_icon2_PICT27684.pict", 76, 76}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = testsupport::CorpusFile(c.file);
        if (path.empty()) GTEST_SKIP() << c.file << " is not in the corpus";
        for (const char* ext : {"jpg", "bmp"}) {
            Conversion run(ReadFileBytes(path), {{"Option/ext", ext}});
            EXPECT_FALSE(FileExists(run.out + "/photo.jpg")) << ext;
            ASSERT_TRUE(FileExists(run.out + "/photo.bmp")) << ext;
            const std::vector<uint8_t> bmp = ReadFileBytes(run.out + "/photo.bmp");
            ASSERT_GE(bmp.size(), 54u);
            EXPECT_EQ(LoadLE32(bmp.data() + 18), c.width);
            EXPECT_EQ(LoadLE32(bmp.data() + 22), c.height);
            EXPECT_NE(std::count(bmp.begin() + 54, bmp.end(), uint8_t{0}), static_cast<long>(bmp.size() - 54));
            EXPECT_EQ(run.summary.filesOutput, 1);
            // The notice is a warning, given because JPEG was asked for and could not be.
            EXPECT_TRUE(run.host.messages.empty());
            if (std::string(ext) == "jpg") {
                ASSERT_EQ(run.host.warnings.size(), 1u);
                EXPECT_EQ(run.host.warnings[0], std::string(kNotJpegMessage) + "BMP");
            } else {
                EXPECT_TRUE(run.host.warnings.empty());
            }
        }
        // With no choice made (the default JPEG output) the bitmap is what was asked.
        Conversion unset(ReadFileBytes(path), {});
        EXPECT_TRUE(FileExists(unset.out + "/photo.bmp"));
        EXPECT_TRUE(unset.host.messages.empty());
        EXPECT_TRUE(unset.host.warnings.empty());
    }
}

// A codec not decoded here, with nothing else drawn, is refused with its own code and
// its name; nothing is written.
TEST(ConvertJpeg, CodecNotDecodedIsRefusedByName) {
    testsupport::CompressedBand band;
    band.jpeg.assign(64, 0x55);
    band.width = 8;
    band.height = 8;
    band.codec = "rle ";
    const testsupport::CompressedPict pict = testsupport::BuildCompressedPict({8, 8, {band}});
    for (const char* ext : {"jpg", "bmp"}) {
        Conversion run(pict.bytes, {{"Option/ext", ext}});
        EXPECT_FALSE(FileExists(run.out + "/photo.jpg")) << ext;
        EXPECT_FALSE(FileExists(run.out + "/photo.bmp")) << ext;
        EXPECT_EQ(run.summary.filesOutput, 0);
        ASSERT_EQ(run.host.messages.size(), 1u);
        EXPECT_EQ(run.host.messages[0], "File Invalid 18: QuickTime codec 'rle ' is not decoded");
    }
}

}  // namespace
