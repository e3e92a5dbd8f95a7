// Shared by the band joiner's tests: pictures cut into bands that libjpeg-turbo
// encodes, the join of such a picture into a real file, and the picture libjpeg-turbo
// sees when it decodes the bands one by one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_join.h"
#include "pict/compressed_records.h"
#include "platform/file.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"
#include "tests/reference/reference_compare.h"

namespace jointest {

struct JoinOutput {
    std::optional<JoinResult> result;  // none until joined
    std::vector<uint8_t> bytes;
};

inline CFile CreateOutput(const std::string& path) {
    return CFile(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
}

// JoinPicture over a built picture, into a file of a temporary folder.
inline JoinOutput JoinWhole(const testsupport::CompressedPict& pict, int width, int height) {
    testsupport::TempDir dir;
    const std::string path = dir.File("joined.jpg");
    JoinOutput out;
    {
        CFile file = CreateOutput(path);
        JpegBandDecoder dec{};
        const std::vector<ByteSpan> spans = CollectBandSpans(pict.bytes.data() + pict.recordOffsets.at(0),
                                                             static_cast<int32_t>(pict.pictLength));
        out.result = JoinPicture(dec, AsBandList(spans), file, width, height);
        file.Close();
        // Every picture joined here is joined by the reference as well.
        EXPECT_EQ(jpegref::CompareJoins(AsBandList(spans), width, height, dir.path()), "");
    }
    out.bytes = testsupport::ReadFileBytes(path);
    return out;
}

// JoinBand once per band, as a per-band caller would, and FinishJoin.
inline std::vector<uint8_t> JoinBandByBand(const std::vector<std::vector<uint8_t>>& bands, int width, int height,
                                           std::vector<JpegResult>* results = nullptr) {
    testsupport::TempDir dir;
    const std::string path = dir.File("bands.jpg");
    {
        CFile file = CreateOutput(path);
        JpegBandDecoder dec{};
        for (size_t i = 0; i < bands.size(); ++i) {
            const JpegResult r = dec.JoinBand(bands[i].data(), static_cast<int32_t>(bands[i].size()), file,
                                       static_cast<int32_t>(i), width, height);
            if (results != nullptr) results->push_back(r);
        }
        FinishJoin(dec, file);
        file.Close();
    }
    std::vector<ByteSpan> spans;
    for (const auto& band : bands) spans.push_back(ByteSpan{band.data(), static_cast<int32_t>(band.size())});
    EXPECT_EQ(jpegref::CompareJoins(AsBandList(spans), width, height, dir.path()), "");
    return testsupport::ReadFileBytes(path);
}

inline testsupport::CompressedPict BuildPict(int width, int height,
                                             const std::vector<testsupport::CompressedBand>& bands) {
    testsupport::CompressedPictSpec spec;
    spec.width = static_cast<int16_t>(width);
    spec.height = static_cast<int16_t>(height);
    spec.bands = bands;
    return testsupport::BuildCompressedPict(spec);
}

// The bands decoded one by one by libjpeg-turbo and stacked: what a joined stream
// must decode to. Fails the test when a band itself does not decode cleanly.
inline oracle::RgbImage StackBandDecodes(const std::vector<testsupport::CompressedBand>& bands, int width) {
    oracle::RgbImage all;
    all.width = width;
    for (const auto& band : bands) {
        const oracle::DecodeResult d = oracle::DecodeJpeg(band.jpeg);
        EXPECT_TRUE(d.ok) << d.message;
        EXPECT_EQ(d.warnings, 0) << d.message;
        EXPECT_EQ(d.image.width, width);
        all.rgb.insert(all.rgb.end(), d.image.rgb.begin(), d.image.rgb.end());
        all.height += d.image.height;
    }
    return all;
}

// The parts of a libjpeg-turbo stream: headers up to and including the scan
// header, and the entropy-coded data between it and the closing FF D9.
struct StreamParts {
    std::vector<uint8_t> headers;
    std::vector<uint8_t> data;
    size_t sofOffset = 0;  // the frame header's marker within headers
    size_t sofSize = 0;    // marker + length bytes
};

inline StreamParts SplitStream(const std::vector<uint8_t>& s) {
    StreamParts parts;
    size_t pos = 2;  // after SOI
    while (pos + 4 <= s.size()) {
        const uint8_t code = s[pos + 1];
        const size_t length = (size_t{s[pos + 2]} << 8) | s[pos + 3];
        if (code == 0xC0 || code == 0xC1) {
            parts.sofOffset = pos;
            parts.sofSize = 2 + length;
        }
        pos += 2 + length;
        if (code == 0xDA) break;
    }
    parts.headers.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(pos));
    parts.data.assign(s.begin() + static_cast<std::ptrdiff_t>(pos), s.end() - 2);
    return parts;
}

// Offsets of every marker (FF followed by neither 00 nor FF) from `from` on.
inline std::vector<std::pair<size_t, uint8_t>> MarkersFrom(const std::vector<uint8_t>& s, size_t from) {
    std::vector<std::pair<size_t, uint8_t>> found;
    for (size_t i = from; i + 1 < s.size(); ++i) {
        if (s[i] == 0xFF && s[i + 1] != 0x00 && s[i + 1] != 0xFF) {
            found.emplace_back(i, s[i + 1]);
            ++i;
        }
    }
    return found;
}

}  // namespace jointest
