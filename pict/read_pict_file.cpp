#include "pict/read_pict_file.h"

#include <cstdint>
#include <cstring>

#include "base/buffer_pool.h"
#include "base/limits.h"
#include "pict/pict_scan_steps.h"
#include "platform/file.h"

namespace {

// Makes room for `want` bytes keeping the first `have` (a longer file read in steps).
void GrowKeeping(CBufferPool* pool, uint8_t*& data, int32_t& capacity, int32_t have, int32_t want) {
    if (data != nullptr && capacity >= want) return;
    if (have == 0) {
        ReserveBuffer(pool, data, capacity, want);
        return;
    }
    uint8_t* grown = new uint8_t[static_cast<size_t>(want)];
    std::memcpy(grown, data, static_cast<size_t>(have));
    delete[] data;
    data = grown;
    capacity = want;
}
}  // namespace

ScanResult ReadPictFile(CFile& file, uint8_t*& data, int32_t& capacity, PictScan& scan, CThreadPool* threads,
                        CBufferPool* pool) {
    scan = PictScan{};
    // Every size and offset is a signed 32-bit value, so a file longer than that
    // cannot be held; it is refused as a bad size before its buffer is allocated,
    // once its first bytes show whether it is a picture at all.
    const uint64_t fileLength = file.GetLength();
    if (fileLength > static_cast<uint64_t>(INT32_MAX)) {
        ReserveBuffer(pool, data, capacity, kPictPrefixSize);
        if (file.Read(data, kPictPrefixSize) < static_cast<uint32_t>(kPictPrefixSize)) return kScanShort;
        PictStart where;
        const ScanResult header = FindPictStart(data, kPictPrefixSize, where);
        return header != kScanOk ? header : kScanBadSize;
    }
    const int32_t n = static_cast<int32_t>(fileLength);

    // Usually one read of the whole file; the buffer follows the reuse rule.
    file.Seek(0, CFile::begin);
    int32_t have = 0;
    int32_t want = n <= kWholeFileReadBytes ? n : kWholeFileReadBytes;
    for (;;) {
        GrowKeeping(pool, data, capacity, have, want);
        const uint32_t got =
            want > have ? file.ReadOnThreads(data + have, static_cast<uint32_t>(want - have), threads) : 0;
        if (got < static_cast<uint32_t>(want - have)) {
            // A read that comes back short: what arrived still says whether this was a picture.
            PictStart where;
            const ScanResult header = FindPictStart(data, have + static_cast<int32_t>(got), where);
            return header != kScanOk ? header : kScanReadShort;
        }
        have = want;
        const ScanResult code = ScanPict(data, have, scan);
        // Done when the whole file is in, or when the walk stopped for a reason of its
        // own (OpEndPic, an unknown or impossible opcode, a header that is no picture's)
        // rather than at the end of what was read.
        if (have == n || !scan.dataEndsEarly) return code;
        want = int64_t{have} * 2 < n ? have * 2 : n;
    }
}
