// The band joiner over arbitrary band data. Input: the picture's width and height
// (two big-endian 16-bit values, folded to 1-512), then the bands' JPEG streams
// separated by the four bytes "BAND".
//
// Each band is joined twice: band by band with JoinBand, each band in a block of
// exactly its size (a read past a band's data is caught by the address sanitizer),
// and as a whole picture with JoinPicture over compressed-picture records whose last
// data ends at the end of its block. Properties:
//  - the output never grows past a bound proportional to the input (plus, for the
//    whole-picture join, the picture's MCU count: gaps inside an interval are filled
//    with grey MCUs);
//  - a picture whose every band is valid joins to a stream our decoder accepts;
//  - every file written (joined, or bands as stored, whole and band by band) that is
//    not empty starts with SOI and opens in libjpeg-turbo without an error, and a band
//    is written as stored exactly when it holds data (BandHoldsData);
//  - a band whose headers pass BaselineHeadersValid has headers libjpeg-turbo reads;
//  - the whole-picture join on several threads (bands checked, counted and written at
//    once, shared state between the threads and the join) gives the result and the
//    bytes of the join on one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/thread_pool.h"
#include "fuzz/band_input.h"
#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_join.h"
#include "pict/compressed_records.h"
#include "platform/file.h"
#include "tests/support/jpeg_oracle.h"

namespace {

constexpr size_t kMaxBands = 16;

const std::string& OutputPath() {
    static const std::string path = [] {
        return fuzzinput::TemporaryFolder() + "/vexo_join_fuzz_" +
               std::to_string(static_cast<long>(getpid())) + ".jpg";
    }();
    return path;
}

// Removes the output at the end of every input, however the input ends: the fuzzer
// leaves by _exit after its last run, so no exit-time cleanup would ever run.
struct OutputRemover {
    ~OutputRemover() { std::remove(OutputPath().c_str()); }
};

std::vector<uint8_t> ReadAll(const std::string& path) {
    CFile in(path, CFile::modeRead | CFile::typeBinary);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.GetLength()));
    if (!bytes.empty()) in.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.Close();
    return bytes;
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x >> 24);
    v[at + 1] = static_cast<uint8_t>(x >> 16);
    v[at + 2] = static_cast<uint8_t>(x >> 8);
    v[at + 3] = static_cast<uint8_t>(x);
}

// Records as a compressed PICT holds them: 160-byte head, data, 526 bytes to the
// next record; the last record's data is the end of the block.
std::vector<uint8_t> BuildRecords(const std::vector<std::vector<uint8_t>>& bands, int32_t height) {
    std::vector<uint8_t> out;
    const int32_t bandHeight = static_cast<int32_t>(height / static_cast<int32_t>(bands.size()));
    for (size_t i = 0; i < bands.size(); ++i) {
        const size_t at = out.size();
        out.resize(at + 160, 0);
        out[at] = 0x82;
        Put32(out, at + 2, static_cast<uint32_t>(154 + bands[i].size()));
        out[at + 36] = static_cast<uint8_t>((bandHeight * static_cast<int32_t>(i)) >> 8);
        out[at + 37] = static_cast<uint8_t>(bandHeight * static_cast<int32_t>(i));
        out[at + 62] = static_cast<uint8_t>(bandHeight >> 8);
        out[at + 63] = static_cast<uint8_t>(bandHeight);
        Put32(out, at + 118, static_cast<uint32_t>(bands[i].size()));
        out.insert(out.end(), bands[i].begin(), bands[i].end());
        if (i + 1 < bands.size()) out.resize(out.size() + 526, 0);
    }
    return out;
}

bool DecodesCleanly(const std::vector<uint8_t>& stream, int32_t width, int32_t height) {
    const int64_t stride = (int64_t{width} * 3 + 3) / 4 * 4;
    const int64_t length = stride * height;
    std::vector<uint8_t> rows(static_cast<size_t>(length));
    JpegBandDecoder dec{};
    return dec.DecodeBand(stream.data(), static_cast<int32_t>(stream.size()),
                          BandTarget{rows.data(), static_cast<int32_t>(length), width, height}, 0) == kJpegOk;
}

// The pixels of the first frame header of a JPEG stream (what libjpeg-turbo decodes
// of it), or 0 when the segments before it do not lead to one.
int64_t FirstFramePixels(const std::vector<uint8_t>& bytes) {
    size_t i = 2;
    while (i + 4 <= bytes.size() && bytes[i] == 0xFF) {
        const uint8_t marker = bytes[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        const size_t length = size_t{bytes[i + 2]} << 8 | bytes[i + 3];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > bytes.size()) return 0;
            const int64_t height = int64_t{bytes[i + 5]} << 8 | bytes[i + 6];
            const int64_t width = int64_t{bytes[i + 7]} << 8 | bytes[i + 8];
            return width * height;
        }
        if (marker == 0xDA || length < 2) return 0;
        i += 2 + length;
    }
    return 0;
}

// libjpeg-turbo must open the file: its headers, and its data to the end (warnings
// about damaged data are allowed, errors are not). Frames whose decoded image would
// be larger than the fuzzer's memory limit allows are left to the header test: the
// frame the file itself declares counts, not only the picture's, since a band
// written as stored keeps its own.
void MustOpenInLibjpeg(const std::vector<uint8_t>& bytes, int64_t pixels, const char* what) {
    if (bytes.empty()) return;
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        std::fprintf(stderr, "%s does not start with SOI\n", what);
        std::abort();
    }
    if (pixels > (int64_t{1} << 22) || FirstFramePixels(bytes) > (int64_t{1} << 22)) return;
    const oracle::DecodeResult decoded = oracle::DecodeJpeg(bytes);
    if (!decoded.ok) {
        std::fprintf(stderr, "%s refused by libjpeg-turbo: %s\n", what, decoded.message.c_str());
        std::abort();
    }
}

// The bands as stored, into the output file, read back.
std::vector<uint8_t> WrittenAsStored(BandList bands) {
    {
        CFile file(OutputPath(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        JpegBandDecoder dec{};
        WriteBandsAsStored(dec, bands, file);
        file.Close();
    }
    return ReadAll(OutputPath());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const auto [width, height, bands] = fuzzinput::SplitBands(data, size, kMaxBands);
    const int64_t input = static_cast<int64_t>(size);
    const OutputRemover remover;

    // Band by band, each band alone in a block of its size.
    std::vector<JpegResult> results;
    {
        CFile file(OutputPath(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        JpegBandDecoder dec{};
        for (size_t i = 0; i < bands.size(); ++i) {
            std::unique_ptr<uint8_t[]> exact(new uint8_t[bands[i].size() + 1]);
            if (!bands[i].empty()) std::memcpy(exact.get(), bands[i].data(), bands[i].size());
            results.push_back(dec.JoinBand(exact.get(), static_cast<int32_t>(bands[i].size()), file,
                                           static_cast<int32_t>(i), width, height));
        }
        FinishJoin(dec, file);
        const int64_t written = static_cast<int64_t>(file.GetLength());
        file.Close();
        // Headers once, data re-packed (never more than twice the bytes read), a
        // restart marker, padding and FF D9 per band.
        if (written > 3 * input + 8 * static_cast<int64_t>(bands.size()) + 8) std::abort();
    }

    // The whole picture.
    const std::vector<uint8_t> records = BuildRecords(bands, height);
    std::unique_ptr<uint8_t[]> block(new uint8_t[records.size()]);
    std::memcpy(block.get(), records.data(), records.size());
    JoinResult joined = kJoinWroteMulti;
    {
        CFile file(OutputPath(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        JpegBandDecoder dec{};
        const std::vector<ByteSpan> spans = CollectBandSpans(block.get(), static_cast<int32_t>(records.size()));
        joined = JoinPicture(dec, AsBandList(spans), file, width, height);
        const int64_t written = static_cast<int64_t>(file.GetLength());
        file.Close();
        // Re-encoded, a block can take at most about 48 times the bits it took in the
        // band (a 1-bit code may become 16 bits, a 2-bit DC 31 bits), doubled again by
        // stuffing; gaps add at most a grey MCU (six blocks of at most 47 bits, stuffed)
        // and a restart marker per MCU of the picture; the own DHT fits in 8 KB.
        const int64_t pictureMcus = int64_t{(width + 15) / 8} * ((height + 15) / 8);
        if (written > 100 * input + 80 * pictureMcus + 8192) std::abort();
    }
    const std::vector<uint8_t> oneThread = ReadAll(OutputPath());
    MustOpenInLibjpeg(oneThread, int64_t{width} * height, "the whole-picture join");
    {
        // Kept across inputs: its workers start once.
        static CThreadPool pool(4);
        CFile file(OutputPath(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        JpegBandDecoder dec{};
        const std::vector<ByteSpan> spans = CollectBandSpans(block.get(), static_cast<int32_t>(records.size()));
        const JoinResult shared = JoinPicture(dec, AsBandList(spans), file, width, height, &pool);
        file.Close();
        if (shared != joined || ReadAll(OutputPath()) != oneThread) std::abort();
    }

    // Bands as stored: the picture's, and each band alone.
    std::vector<ByteSpan> spans = CollectBandSpans(block.get(), static_cast<int32_t>(records.size()));
    int64_t largestFrame = 0;
    for (const ByteSpan& band : spans) {
        JpegBandDecoder dec{};
        const bool holds = BandHoldsData(dec, band.data, band.size);
        const bool valid = BaselineHeadersValid(band.data, band.size);
        if (holds && !valid) std::abort();  // the decoder takes only valid headers
        const int64_t frame = holds ? int64_t{dec.frameWidth} * dec.frameHeight : 0;
        if (frame > largestFrame) largestFrame = frame;
        const std::vector<uint8_t> alone = WrittenAsStored(BandList{&band, 1});
        if (alone.empty() == holds) std::abort();
        MustOpenInLibjpeg(alone, frame, "a band written as stored");
    }
    MustOpenInLibjpeg(WrittenAsStored(AsBandList(spans)), largestFrame, "bands written as stored");

    bool allValid = !bands.empty();
    for (const JpegResult r : results) allValid = allValid && r == kJpegOk;
    if (joined == kJoinOk && allValid) {
        const std::vector<uint8_t> out = ReadAll(OutputPath());
        if (out.size() < 2 || out[out.size() - 2] != 0xFF || out.back() != 0xD9) std::abort();
        if (!DecodesCleanly(out, width, height)) std::abort();
    }
    return 0;
}
