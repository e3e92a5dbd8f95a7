// The reduced band decode (1/2, 1/4, 1/8) against libjpeg-turbo's own scaled decode
// in every layout, against the block means of the full-size decode (a 1/8 pixel is
// its block's mean, also where damage leaves MCUs black), and its placement and
// clipping inside the target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg/jpeg_scaled.h"
#include "tests/jpeg/jpeg_test_streams.h"
#include "tests/support/jpeg_oracle.h"

namespace {

using Layout = oracle::NamedSampling;
constexpr const auto& kLayouts = oracle::kBandSamplings;

// A band decoded reduced into a picture of exactly its reduced size (band at the top).
oracle::RgbImage DecodeReduced(const std::vector<uint8_t>& jpeg, int width, int height, int scaleLog2,
                               JpegResult* result = nullptr) {
    auto dec = jpegtest::NewDecoder();
    oracle::RgbImage out;
    out.width = ScaledLength(width, scaleLog2);
    out.height = ScaledLength(height, scaleLog2);
    out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0xA5);
    ScaledBandTarget target;
    target.rgb = out.rgb.data();
    target.stride = int64_t{out.width} * 3;
    target.width = out.width;
    target.height = out.height;
    target.bandBottom = height;
    const JpegResult r = DecodeBandScaled(*dec, jpeg.data(), static_cast<int32_t>(jpeg.size()), scaleLog2, target);
    if (result != nullptr) *result = r;
    return out;
}

// Each pixel the mean of its 2^s x 2^s block of `full` (partial blocks at the edges
// over the pixels they have), rounded.
oracle::RgbImage BlockMeans(const oracle::RgbImage& full, int scaleLog2) {
    const int step = 1 << scaleLog2;
    oracle::RgbImage out;
    out.width = ScaledLength(full.width, scaleLog2);
    out.height = ScaledLength(full.height, scaleLog2);
    out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sum[3] = {0, 0, 0}, count = 0;
            for (int yy = y * step; yy < std::min(full.height, (y + 1) * step); ++yy) {
                for (int xx = x * step; xx < std::min(full.width, (x + 1) * step); ++xx) {
                    for (int c = 0; c < 3; ++c) sum[c] += full.Pixel(xx, yy)[c];
                    ++count;
                }
            }
            for (int c = 0; c < 3; ++c) out.Pixel(x, y)[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

// Channel values of a and b (same size) more than `levels` apart.
int64_t ValuesApart(const oracle::RgbImage& a, const oracle::RgbImage& b, int levels) {
    int64_t count = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
        if (std::abs(int{a.rgb[i]} - int{b.rgb[i]}) > levels) ++count;
    return count;
}

// The full-size decode of our band decoder (itself checked against libjpeg-turbo) as
// top-down RGB.
oracle::RgbImage DecodeFull(const std::vector<uint8_t>& jpeg, int width, int height) {
    auto dec = jpegtest::NewDecoder();
    jpegtest::Picture picture(width, height);
    EXPECT_EQ(dec->DecodeBand(jpeg.data(), static_cast<int32_t>(jpeg.size()), picture.bmp.data(), picture.Length(),
                              54, width, height),
              kJpegOk);
    oracle::RgbImage out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* bgr = picture.bmp.data() + 54 + static_cast<size_t>(picture.stride) * (height - 1 - y) + 3 * x;
            out.Pixel(x, y)[0] = bgr[2];
            out.Pixel(x, y)[1] = bgr[1];
            out.Pixel(x, y)[2] = bgr[0];
        }
    }
    return out;
}

// Encodes one case of the tables below: a size, a pattern, a restart interval.
std::vector<uint8_t> EncodeCase(const Layout& layout, int w, int h, oracle::Pattern pattern, int restart, int index) {
    oracle::EncodeOptions options;
    options.sampling = layout.sampling;
    options.restartInterval = restart;
    options.quality = 60 + (index % 4) * 10;
    options.optimize = index % 2 == 1;
    return oracle::EncodeJpeg(oracle::MakeImage(w, h, pattern, static_cast<uint32_t>(index)), options);
}

bool Subsampled(const Layout& layout) {
    return layout.sampling == oracle::Sampling::k420 || layout.sampling == oracle::Sampling::k422 ||
           layout.sampling == oracle::Sampling::k440;
}

const std::pair<int, int> kSizes[] = {{64, 48}, {37, 29}, {100, 20}, {8, 8}, {1, 1}, {17, 9}, {250, 33}};

TEST(JpegScaled, IsTheBoxFilteredFullDecodeInEveryLayoutAndScale) {
    // Each reduced pixel is the mean of the full-size samples it covers (inside the
    // frame), worked out from the coefficients. The full-size decode limits each
    // sample and each colour channel to 0-255 before the mean is taken here, the
    // reduced one after it, and rounds each pixel; so the two agree to within a level
    // or two except next to overshooting edges. Over all sizes of a layout and scale,
    // measured: at most 2.2 % of the channel values more than 2 levels apart, a mean
    // difference below 0.3. Faults put in on purpose (one weight of the 4-point table
    // with its sign flipped, chroma taken one pixel to the left, the band one reduced
    // row down) give 6 % and more. The saturated pattern (full-range patches with hard
    // edges, where limiting before or after the mean is most of the picture) is left
    // to the test against libjpeg-turbo, which reduces the same way.
    const oracle::Pattern patterns[] = {oracle::Pattern::kPhoto, oracle::Pattern::kGrey, oracle::Pattern::kFlat};
    int index = 0;
    for (const Layout& layout : kLayouts) {
        for (int s = 1; s <= 3; ++s) {
            int64_t apart = 0, values = 0;
            double sum = 0;
            for (const auto& [w, h] : kSizes) {
                for (const oracle::Pattern pattern : patterns) {
                    for (const int restart : {0, 2}) {
                        const auto jpeg = EncodeCase(layout, w, h, pattern, restart, index++);
                        JpegResult result = kJpegRefused;  // until the decode says otherwise
                        const oracle::RgbImage ours = DecodeReduced(jpeg, w, h, s, &result);
                        ASSERT_EQ(result, kJpegOk);
                        const oracle::RgbImage means = BlockMeans(DecodeFull(jpeg, w, h), s);
                        ASSERT_EQ(ours.rgb.size(), means.rgb.size());
                        apart += ValuesApart(ours, means, 2);
                        values += static_cast<int64_t>(ours.rgb.size());
                        sum += oracle::CompareRgb(ours, means).mean * static_cast<double>(ours.rgb.size());
                    }
                }
            }
            EXPECT_LE(static_cast<double>(apart) / static_cast<double>(values), 0.04) << layout.name << " 1/" << (1 << s);
            EXPECT_LT(sum / static_cast<double>(values), 0.4) << layout.name << " 1/" << (1 << s);
        }
    }
}

TEST(JpegScaled, AgreesWithLibjpegScaledDecode) {
    // libjpeg-turbo's reduced decode (islow, no fancy upsampling) reduces a whole
    // block the same way (its 4 x 4 and 2 x 2 outputs are means of the full
    // transform's, its 1 x 1 the DC term), but it reduces subsampled chroma as far as
    // luminance and then repeats it, and averages edge blocks over the encoder's
    // padding too, except at 1/8 in 4:2:0, where it reduces chroma to 2 x 2 as we do.
    // So it is the yardstick where those do not arise: unsubsampled layouts at every
    // scale and 4:2:0 at 1/8, in frames of whole MCUs. Measured at most 3 levels apart
    // and a mean below 1, which a single pixel reaches when one channel rounds the
    // other way.
    const std::pair<int, int> sizes[] = {{64, 48}, {16, 16}, {256, 32}, {48, 80}};
    int index = 0;
    for (const Layout& layout : kLayouts) {
        if (layout.sampling == oracle::Sampling::k422 || layout.sampling == oracle::Sampling::k440) continue;
        for (const auto& [w, h] : sizes) {
            for (const oracle::Pattern pattern : {oracle::Pattern::kPhoto, oracle::Pattern::kGrey}) {
                const auto jpeg = EncodeCase(layout, w, h, pattern, index % 3, index);
                ++index;
                for (int s = Subsampled(layout) ? 3 : 1; s <= 3; ++s) {
                    const oracle::RgbImage ours = DecodeReduced(jpeg, w, h, s);
                    const oracle::DecodeResult ref = oracle::DecodeJpeg(jpeg.data(), jpeg.size(), 1 << s);
                    ASSERT_TRUE(ref.ok) << ref.message;
                    ASSERT_EQ(ours.width, ref.image.width) << layout.name << " " << w << "x" << h << " 1/" << (1 << s);
                    ASSERT_EQ(ours.height, ref.image.height);
                    const oracle::Difference d = oracle::CompareRgb(ours, ref.image);
                    EXPECT_LE(d.maxAbs, 3) << layout.name << " " << w << "x" << h << " 1/" << (1 << s);
                    EXPECT_LE(d.mean, 1.0) << layout.name << " " << w << "x" << h << " 1/" << (1 << s);
                }
            }
        }
    }
}

TEST(JpegScaled, DamageLeavesTheSameMcusBlackAsTheFullDecode) {
    // Data cut in the middle: the lower half is never reached and stays black in both
    // decodes; everywhere the reduced picture is still the box-filtered full one.
    for (const Layout& layout : kLayouts) {
        oracle::EncodeOptions options;
        options.sampling = layout.sampling;
        options.quality = 85;
        options.restartInterval = 4;
        const int w = 128, h = 64;
        std::vector<uint8_t> jpeg = oracle::EncodeJpeg(oracle::MakeImage(w, h, oracle::Pattern::kPhoto, 7), options);
        jpeg.resize(jpeg.size() / 2);
        const oracle::RgbImage full = DecodeFull(jpeg, w, h);
        for (int s = 1; s <= 3; ++s) {
            const oracle::RgbImage means = BlockMeans(full, s);
            const oracle::RgbImage ours = DecodeReduced(jpeg, w, h, s);
            EXPECT_LE(static_cast<double>(ValuesApart(ours, means, 2)) / static_cast<double>(ours.rgb.size()), 0.04)
                << layout.name << " 1/" << (1 << s);
            int black = 0;
            for (int y = 0; y < means.height; ++y) {
                for (int x = 0; x < means.width; ++x) {
                    const uint8_t* m = means.Pixel(x, y);
                    if (m[0] != 0 || m[1] != 0 || m[2] != 0) continue;
                    const uint8_t* o = ours.Pixel(x, y);
                    EXPECT_EQ(o[0] | o[1] | o[2], 0) << layout.name << " at " << x << "," << y;
                    ++black;
                }
            }
            EXPECT_GT(black, means.width * means.height / 4) << layout.name << ": the cut should leave black MCUs";
        }
    }
}

TEST(JpegScaled, AnMcuCutShortKeepsTheBlocksItDidNotReadAsTheFullDecodeDoes) {
    // Data that ends inside an MCU: the blocks after the one that ran out keep what
    // the MCU before left in them, in the full-size decode and in the reduced one
    // alike (the 1/8 decode keeps chroma as its sums, or as coefficients it has not
    // yet written out). Every 16 x 16 MCU is one flat colour of its own, so the
    // blocks are flat, limiting before or after the mean agrees, and each reduced
    // pixel must be its block's mean to within a level, the cut MCU too: a chroma
    // block taken from any other MCU, or left empty, is tens of levels off. 200 is not
    // a whole number of MCUs, so the cuts also fall after MCUs at the right edge.
    const int w = 200, h = 64;
    oracle::RgbImage image;
    image.width = w;
    image.height = h;
    image.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t cell = static_cast<uint32_t>((y / 16) * 13 + x / 16) * 2654435761u;
            for (int c = 0; c < 3; ++c) image.Pixel(x, y)[c] = static_cast<uint8_t>(40 + ((cell >> (8 * c + 5)) % 176));
        }
    }
    oracle::EncodeOptions options;
    options.sampling = oracle::Sampling::k420;
    options.quality = 95;
    const std::vector<uint8_t> jpeg = oracle::EncodeJpeg(image, options);
    // The entropy-coded data starts after the scan header.
    size_t data = 0;
    for (size_t i = 0; i + 3 < jpeg.size() && data == 0; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) data = i + 2 + (size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    ASSERT_GT(data, 0u);
    int cuts = 0;
    for (size_t length = data + 1; length < jpeg.size() - 2; length += 2, ++cuts) {
        const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(length));
        const oracle::RgbImage full = DecodeFull(cut, w, h);
        for (int s = 1; s <= 3; ++s) {
            const oracle::Difference d = oracle::CompareRgb(DecodeReduced(cut, w, h, s), BlockMeans(full, s));
            ASSERT_LE(d.maxAbs, 1) << "cut at " << length << " of " << jpeg.size() << ", 1/" << (1 << s);
        }
    }
    EXPECT_GT(cuts, 100);
}

TEST(JpegScaled, AFlatPictureGivesTheSameColourAtEveryScale) {
    oracle::RgbImage flat;
    flat.width = 40;
    flat.height = 24;
    flat.rgb.resize(static_cast<size_t>(flat.width) * flat.height * 3);
    for (size_t i = 0; i < flat.rgb.size(); i += 3) {
        flat.rgb[i] = 200;
        flat.rgb[i + 1] = 90;
        flat.rgb[i + 2] = 30;
    }
    for (const Layout& layout : kLayouts) {
        oracle::EncodeOptions options;
        options.sampling = layout.sampling;
        const auto jpeg = oracle::EncodeJpeg(flat, options);
        const oracle::RgbImage full = DecodeFull(jpeg, flat.width, flat.height);
        for (int s = 1; s <= 3; ++s) {
            const oracle::RgbImage ours = DecodeReduced(jpeg, flat.width, flat.height, s);
            for (int y = 0; y < ours.height; ++y)
                for (int x = 0; x < ours.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(ours.Pixel(x, y)[c], full.Pixel(0, 0)[c]) << layout.name << " 1/" << (1 << s);
        }
    }
}

TEST(JpegScaled, BandsArePlacedByTheirBottomAndClippedToTheTarget) {
    oracle::EncodeOptions options;
    options.sampling = oracle::Sampling::k420;
    const int w = 64, h = 32;
    const auto jpeg = oracle::EncodeJpeg(oracle::MakeImage(w, h, oracle::Pattern::kPhoto, 3), options);
    const oracle::RgbImage alone = DecodeReduced(jpeg, w, h, 2);  // 16 x 8

    // A target of 12 x 10 reduced rows with guard bytes around it; the band's bottom at
    // full-size row 48 puts its reduced rows at 4..11, of which 4..9 are inside. Each
    // row has 6 bytes of padding that must stay untouched.
    const int tw = 12, th = 10, stride = tw * 3 + 6;
    std::vector<uint8_t> buffer(static_cast<size_t>(stride) * th + 64, 0x5A);
    ScaledBandTarget target;
    target.rgb = buffer.data() + 32;
    target.stride = stride;
    target.width = tw;
    target.height = th;
    target.bandBottom = 48;
    auto dec = jpegtest::NewDecoder();
    ASSERT_EQ(DecodeBandScaled(*dec, jpeg.data(), static_cast<int32_t>(jpeg.size()), 2, target), kJpegOk);
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(buffer[i], 0x5A) << "before the target";
    for (size_t i = 32 + static_cast<size_t>(stride) * th; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0x5A) << "after the target";
    for (int y = 0; y < th; ++y) {
        const uint8_t* row = target.rgb + static_cast<size_t>(stride) * y;
        for (int x = 0; x < tw; ++x) {
            for (int c = 0; c < 3; ++c) {
                const uint8_t expected = y < 4 ? 0x5A : alone.Pixel(x, y - 4)[c];
                ASSERT_EQ(row[3 * x + c], expected) << x << "," << y;
            }
        }
        for (int i = tw * 3; i < stride; ++i) EXPECT_EQ(row[i], 0x5A) << "padding of row " << y;
    }

    // A band above the target (bottom at row 0) writes nothing.
    std::vector<uint8_t> before = buffer;
    target.bandBottom = 0;
    ASSERT_EQ(DecodeBandScaled(*dec, jpeg.data(), static_cast<int32_t>(jpeg.size()), 2, target), kJpegOk);
    EXPECT_EQ(buffer, before);
}

TEST(JpegScaled, RefusesWhatTheFullDecoderRefusesAndScalesItDoesNotHave) {
    oracle::EncodeOptions options;
    const auto jpeg = oracle::EncodeJpeg(oracle::MakeImage(16, 16, oracle::Pattern::kPhoto, 1), options);
    std::vector<uint8_t> pixels(4 * 4 * 3, 0x77);
    ScaledBandTarget target;
    target.rgb = pixels.data();
    target.stride = 12;
    target.width = 4;
    target.height = 4;
    target.bandBottom = 16;
    auto dec = jpegtest::NewDecoder();
    const std::vector<uint8_t> notJpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(DecodeBandScaled(*dec, notJpeg.data(), 4, 2, target), kJpegRefused);
    EXPECT_EQ(DecodeBandScaled(*dec, nullptr, 0, 2, target), kJpegRefused);
    EXPECT_EQ(DecodeBandScaled(*dec, jpeg.data(), static_cast<int32_t>(jpeg.size()), 0, target), kJpegRefused);
    EXPECT_EQ(DecodeBandScaled(*dec, jpeg.data(), static_cast<int32_t>(jpeg.size()), 4, target), kJpegRefused);
    target.stride = 11;  // shorter than a row
    EXPECT_EQ(DecodeBandScaled(*dec, jpeg.data(), static_cast<int32_t>(jpeg.size()), 2, target), kJpegRefused);
    for (const uint8_t b : pixels) ASSERT_EQ(b, 0x77);
    // Every prefix of the stream: refused or decoded, never outside the target.
    for (size_t n = 0; n <= jpeg.size(); n += 7) {
        target.stride = 12;
        DecodeBandScaled(*dec, jpeg.data(), static_cast<int32_t>(n), 2, target);
    }
}

}  // namespace
