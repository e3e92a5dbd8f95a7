// The bands of a compressed picture decoded on several threads against the decode
// one band after another, for any data: the same result, byte for byte; and so is the
// image's headers with the bytes a receiver that does not need the image was told laid
// over them, on one thread and several. The input is
// laid out as for compressed_pict_fuzz: bytes 0-1 and 2-3 are the picture's width and
// height (each limited to 1-512), the rest is the picture data from the first 0x8200
// record on (its first two bytes forced to 0x8200).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "bmp/bmp_file.h"
#include "base/finished_bytes.h"
#include "base/thread_pool.h"
#include "pict/decode_pict.h"

namespace {

struct Result {
    PictDecode decoded;
    std::vector<uint8_t> image;
};

// A receiver of final bytes that keeps them apart from the image, as a writer that
// sends them on does: what it was told, laid over the image, must be the picture.
class CRecordedBytes final : public CFinishedBytes {
public:
    void Finished(int64_t begin, int64_t end, const uint8_t* bytes) override {
        std::lock_guard<std::mutex> guard(m_lock);
        ranges.push_back({begin, std::vector<uint8_t>(bytes, bytes + (end - begin))});
    }
    void Withdraw() override {
        std::lock_guard<std::mutex> guard(m_lock);
        ranges.clear();
    }
    bool NeedsImage() const override { return false; }
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> ranges;

private:
    std::mutex m_lock;
};

Result Decode(const std::vector<uint8_t>& picture, const PictScan& scan, int threads, bool told = false) {
    // The fuzzer's own pools, made once: one thread, and four.
    static CThreadPool one(1), four(4);
    DecodeContext context;
    context.threads = threads <= 1 ? &one : &four;
    CImage image;
    Result r;
    CRecordedBytes recorded;
    r.decoded = DecodePict(picture.data(), scan, image, context, told ? &recorded : nullptr);
    r.image = BmpFileBytes(image);
    // Ranges inside the pixel block, none over another.
    std::sort(recorded.ranges.begin(), recorded.ranges.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const int64_t header = BmpPixelOffset(image);
    int64_t at = 0;
    for (const auto& [begin, bytes] : recorded.ranges) {
        if (begin < at || begin + static_cast<int64_t>(bytes.size()) > image.PixelBytes()) std::abort();
        std::copy(bytes.begin(), bytes.end(), r.image.begin() + header + begin);
        at = begin + static_cast<int64_t>(bytes.size());
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    std::vector<uint8_t> picture(data + 4, data + size);
    picture.shrink_to_fit();
    if (picture.size() >= 2) {
        picture[0] = 0x82;
        picture[1] = 0x00;
    }
    PictScan scan;
    scan.kind = PictKind::kCompressed;
    scan.bits = 24;
    scan.width = 1 + (((data[0] << 8) | data[1]) & 511);
    scan.height = 1 + (((data[2] << 8) | data[3]) & 511);
    scan.length = static_cast<int32_t>(picture.size());
    const Result one = Decode(picture, scan, 1);
    for (const Result& other : {Decode(picture, scan, 4), Decode(picture, scan, 1, true), Decode(picture, scan, 4, true)}) {
        if (one.image.size() != other.image.size() || one.decoded.bandCount != other.decoded.bandCount ||
            one.decoded.bandsWithData != other.decoded.bandsWithData || one.image != other.image) {
            std::abort();
        }
    }
    return 0;
}
