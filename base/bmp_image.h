// The BMP image buffer: one heap block holding a complete BMP file (headers,
// palette for 8-bit pictures, bottom-up rows padded to 4 bytes). Header-only so
// that the JPEG band decoder, which writes the same headers, shares it.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

// Two layouts only.
constexpr int32_t kBmpHeaderSize24 = 54;    // 14 + 40
constexpr int32_t kBmpHeaderSize8 = 1078;   // 14 + 40 + 256 * 4

// The largest BMP image buffer the system will build. A BMP file stores its size
// in 32 bits and every size here is a signed 32-bit value, so 2^31 - 1 bytes is the
// natural ceiling; no real PICT comes near it (a 16383 x 16383 24-bit picture is
// about 805 MB).
constexpr int64_t kMaxBmpImageBytes = INT32_MAX;

// Row strides: (n + 3) with the two low bits cleared. Computed in 64 bits so that a
// width from a file cannot overflow; callers check the total with BmpImageLength.
constexpr int64_t BmpStride8(int64_t width) { return (width + 3) & ~int64_t{3}; }
constexpr int64_t BmpStride24(int64_t width) { return (3 * width + 3) & ~int64_t{3}; }

struct BmpLayout {
    int32_t headerSize = 0;  // offset of the pixel rows: 1078 or 54
    int32_t stride = 0;      // bytes per row, a multiple of 4
    int32_t length = 0;      // headerSize + stride * height: the BMP file size
    int32_t bmpBits = 0;     // 8 or 24
};

// The layout for a picture of `bits` (8 gives the palette layout, anything else the
// 24-bit one). False when the width or height is not positive or the image would be
// larger than kMaxBmpImageBytes: such a picture is refused before anything is allocated.
inline bool BmpImageLayout(int32_t bits, int32_t width, int32_t height, BmpLayout& out) {
    out = BmpLayout{};
    if (width <= 0 || height <= 0) return false;
    const bool indexed = bits == 8;
    const int64_t stride = indexed ? BmpStride8(width) : BmpStride24(width);
    const int64_t header = indexed ? kBmpHeaderSize8 : kBmpHeaderSize24;
    if (stride > (kMaxBmpImageBytes - header) / height) return false;
    out.headerSize = static_cast<int32_t>(header);
    out.stride = static_cast<int32_t>(stride);
    out.length = static_cast<int32_t>(header + stride * height);
    out.bmpBits = indexed ? 8 : 24;
    return true;
}

inline void StoreLE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Writes the 14-byte file header and the 40-byte info header at image[0..53]:
// "BM", file size, pixel offset, 40, width, height (positive: rows bottom-up), one
// plane, bits per pixel, no compression, colours used (256 for 8 bits, else 0).
inline void WriteBmpHeaders(uint8_t* image, int32_t width, int32_t height, int32_t bmpBits,
                            int32_t headerSize, int32_t stride) {
    std::memset(image, 0, kBmpHeaderSize24);
    image[0] = 'B';
    image[1] = 'M';
    StoreLE32(image + 2, static_cast<uint32_t>(headerSize + stride * height));
    StoreLE32(image + 10, static_cast<uint32_t>(headerSize));
    StoreLE32(image + 14, 40);
    StoreLE32(image + 18, static_cast<uint32_t>(width));
    StoreLE32(image + 22, static_cast<uint32_t>(height));
    StoreLE16(image + 26, 1);
    StoreLE16(image + 28, static_cast<uint32_t>(bmpBits));
    StoreLE32(image + 46, bmpBits == 8 ? 256u : 0u);
}

// A block of many megabytes (a large picture's BMP or file data) is written from
// end to end once: taken in 2 MB pages where the system offers them, it costs a
// page fault per 2 MB rather than per 4 KB. Only the whole 2 MB pages inside the
// block are marked; the block stays the heap's, freed as any other.
constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kLargeBlockFrom = 4 * kLargePage;

inline void AdviseLargeBlock(uint8_t* data, size_t size) {
#ifdef MADV_HUGEPAGE
    if (size < kLargeBlockFrom) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(uintptr_t{kLargePage} - 1);
    // Advice only: a system without large pages keeps the block as it is.
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

// Blocks let go of while a run of conversions is under way (CBufferReuse), kept for
// the next files' buffers instead of going back to the system: pages the process
// has written once cost nothing to fill again, while fresh ones cost a fault each
// (several microseconds in a virtual machine), and a run of many files would
// otherwise fault in every file buffer and BMP image anew. Outside a run, and once
// the last run ends, blocks are freed as before. Bounded in count and bytes, and
// never holding small blocks, which the allocator reuses well by itself.
class CParkedBlocks {
public:
    static constexpr int32_t kParkFrom = 256 * 1024;
    static constexpr size_t kMaxBlocks = 16;
    static constexpr int64_t kMaxBytes = int64_t{96} << 20;

    ~CParkedBlocks() { Release(); }

    // True when the block is kept (it is then no longer the caller's).
    bool Park(uint8_t* data, int32_t capacity) {
        if (capacity < kParkFrom) return false;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_runs == 0 || m_blocks.size() >= kMaxBlocks || m_bytes + capacity > kMaxBytes) return false;
        m_blocks.push_back(Block{data, capacity});
        m_bytes += capacity;
        return true;
    }

    // The smallest kept block of at least `needed` bytes and at most four times as
    // much, on the same side of kLargeBlockFrom (whose callers treat the large ones
    // apart), or false.
    bool Take(int32_t needed, uint8_t*& data, int32_t& capacity) {
        if (needed < kParkFrom) return false;
        const int64_t most = int64_t{needed} * 4;
        const bool large = static_cast<size_t>(needed) >= kLargeBlockFrom;
        std::lock_guard<std::mutex> guard(m_lock);
        size_t best = m_blocks.size();
        for (size_t i = 0; i < m_blocks.size(); ++i) {
            const int32_t c = m_blocks[i].capacity;
            if (c < needed || c > most || (static_cast<size_t>(c) >= kLargeBlockFrom) != large) continue;
            if (best == m_blocks.size() || c < m_blocks[best].capacity) best = i;
        }
        if (best == m_blocks.size()) return false;
        data = m_blocks[best].data;
        capacity = m_blocks[best].capacity;
        m_bytes -= capacity;
        m_blocks[best] = m_blocks.back();
        m_blocks.pop_back();
        return true;
    }

    void BeginRun() {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_runs;
    }

    void EndRun() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (--m_runs > 0) return;
        }
        Release();
    }

private:
    struct Block {
        uint8_t* data;
        int32_t capacity;
    };

    void Release() {
        std::vector<Block> blocks;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            blocks.swap(m_blocks);
            m_bytes = 0;
        }
        for (const Block& b : blocks) delete[] b.data;
    }

    std::mutex m_lock;
    std::vector<Block> m_blocks;
    int64_t m_bytes = 0;
    int m_runs = 0;
};

inline CParkedBlocks& ParkedBlocks() {
    static CParkedBlocks blocks;
    return blocks;
}

// Blocks freed while it lives are kept for reuse (CParkedBlocks); scopes may nest
// and overlap across threads, and the blocks go when the last one ends.
class CBufferReuse {
public:
    CBufferReuse() { ParkedBlocks().BeginRun(); }
    ~CBufferReuse() { ParkedBlocks().EndRun(); }
    CBufferReuse(const CBufferReuse&) = delete;
    CBufferReuse& operator=(const CBufferReuse&) = delete;
};

inline void FreeBuffer(uint8_t*& data, int32_t& capacity) {
    if (data != nullptr && !ParkedBlocks().Park(data, capacity)) delete[] data;
    data = nullptr;
    capacity = 0;
}

// Buffer reuse rule, shared by the file buffer and the BMP image buffer: a block
// whose capacity is at least `needed` is kept; otherwise it is freed and a block of
// at least `needed` bytes is taken (one kept during a run, else a new one of exactly
// `needed` bytes). Contents are not cleared.
inline void ReserveBuffer(uint8_t*& data, int32_t& capacity, int32_t needed) {
    if (data != nullptr && capacity >= needed) return;
    FreeBuffer(data, capacity);
    if (ParkedBlocks().Take(needed, data, capacity)) return;
    data = new uint8_t[static_cast<size_t>(needed > 0 ? needed : 1)];
    capacity = needed;
    AdviseLargeBlock(data, static_cast<size_t>(needed > 0 ? needed : 1));
}
