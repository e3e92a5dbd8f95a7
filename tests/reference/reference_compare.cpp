#include "tests/reference/reference_compare.h"

#include <cstdio>
#include <memory>

#include <unistd.h>

#include "base/bmp_image.h"
#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_join.h"
#include "platform/file.h"
#include "tests/reference/reference_band_decoder.h"

namespace jpegref {

namespace {

std::string FirstDifference(const char* what, const std::vector<uint8_t>& ours, const std::vector<uint8_t>& ref) {
    if (ours == ref) return {};
    size_t i = 0;
    while (i < ours.size() && i < ref.size() && ours[i] == ref[i]) ++i;
    char text[200];
    std::snprintf(text, sizeof text, "%s: %zu bytes against the reference's %zu, first difference at byte %zu", what,
                  ours.size(), ref.size(), i);
    return text;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    CFile in(path, CFile::modeRead | CFile::typeBinary);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.GetLength()));
    if (!bytes.empty()) in.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.Close();
    CFile::Remove(path);
    return bytes;
}

CFile Create(const std::string& path) { return CFile(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary); }

}  // namespace

std::string CompareDecodes(const std::vector<BandCall>& bands, const std::vector<uint8_t>& image, int32_t width,
                           int32_t height) {
    std::vector<uint8_t> ours = image, ref = image;
    // About 12 and 24 KB: on the heap, zeroed as a picture's decoding creates them.
    auto decoder = std::make_unique<JpegBandDecoder>();
    auto reference = std::make_unique<ReferenceBandDecoder>();
    const int32_t length = static_cast<int32_t>(image.size());
    for (size_t i = 0; i < bands.size(); ++i) {
        const BandCall& b = bands[i];
        const JpegResult r1 = decoder->DecodeBand(b.data, b.length, ours.data(), length, b.bandOffset, width, height);
        const JpegResult r2 = reference->DecodeBand(b.data, b.length, ref.data(), length, b.bandOffset, width, height);
        if (r1 != r2) {
            return "band " + std::to_string(i) + ": DecodeBand gives " + std::to_string(UserNumber(r1)) + ", the reference " +
                   std::to_string(UserNumber(r2));
        }
        std::string diff = FirstDifference(("band " + std::to_string(i) + " decoded").c_str(), ours, ref);
        if (!diff.empty()) return diff;
    }
    return {};
}

std::string CompareDecode(const uint8_t* data, size_t size, int32_t width, int32_t height) {
    BmpLayout layout;
    if (!BmpImageLayout(24, width, height, layout)) return "no such picture size";
    const std::vector<uint8_t> image(static_cast<size_t>(layout.length), 0xA5);
    return CompareDecodes({BandCall{data, static_cast<int32_t>(size), 54}}, image, width, height);
}

std::string CompareJoins(BandList bands, int32_t width, int32_t height, const std::string& folder) {
    const std::string pid = std::to_string(static_cast<long>(getpid()));
    const std::string oursPath = folder + "/vexo_compare_ours_" + pid + ".jpg";
    const std::string refPath = folder + "/vexo_compare_reference_" + pid + ".jpg";
    JoinResult r1 = kJoinOk, r2 = kJoinOk;
    {
        CFile file = Create(oursPath);
        JpegBandDecoder dec{};
        r1 = JoinPicture(dec, bands, file, width, height);
        file.Close();
    }
    {
        CFile file = Create(refPath);
        auto dec = std::make_unique<ReferenceBandDecoder>();
        r2 = JoinPicture(*dec, bands, file, width, height);
        file.Close();
    }
    std::string diff = FirstDifference("JoinPicture", ReadAll(oursPath), ReadAll(refPath));
    if (diff.empty() && r1 != r2) diff = std::string("JoinPicture gives ") + (r1 == kJoinOk ? "a join" : "bands as stored") + ", the reference " +
                                        (r2 == kJoinOk ? "a join" : "bands as stored");
    if (!diff.empty()) return diff;

    std::vector<JpegResult> results1, results2;
    {
        CFile file = Create(oursPath);
        JpegBandDecoder dec{};
        for (int32_t i = 0; i < bands.count; ++i) {
            results1.push_back(dec.JoinBand(bands.bands[i].data, bands.bands[i].size, file, i, width, height));
        }
        FinishJoin(dec, file);
        file.Close();
    }
    {
        CFile file = Create(refPath);
        auto dec = std::make_unique<ReferenceBandDecoder>();
        for (int32_t i = 0; i < bands.count; ++i) {
            results2.push_back(dec->JoinBand(bands.bands[i].data, bands.bands[i].size, file, i, width, height));
        }
        FinishJoin(*dec, file);
        file.Close();
    }
    diff = FirstDifference("JoinBand", ReadAll(oursPath), ReadAll(refPath));
    if (diff.empty() && results1 != results2) diff = "JoinBand results differ from the reference's";
    return diff;
}

}  // namespace jpegref
