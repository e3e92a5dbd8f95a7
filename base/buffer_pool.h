// Large blocks kept for reuse by whoever runs a set of decodes (a conversion run,
// the viewer, one library picture): pages the process has written once cost nothing
// to fill again, while fresh ones cost a fault each (several microseconds in a
// virtual machine), and a run of many files would otherwise fault in every file
// buffer and image anew. The pool is an object its owner holds; decoders reach it
// only through what they are given (an Image's pool, the decode context), never
// through a process-wide instance. Bounded in count and bytes, and never holding
// small blocks, which the allocator reuses well by itself.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

// A block of many megabytes (a large picture's image or file data) is written from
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

class CBufferPool {
public:
    static constexpr int32_t kParkFrom = 256 * 1024;
    static constexpr size_t kMaxBlocks = 16;
    static constexpr int64_t kMaxBytes = int64_t{96} << 20;

    CBufferPool() = default;
    ~CBufferPool() { Release(); }
    CBufferPool(const CBufferPool&) = delete;
    CBufferPool& operator=(const CBufferPool&) = delete;

    // True when the block is kept (it is then no longer the caller's).
    bool Park(uint8_t* data, int32_t capacity) {
        if (capacity < kParkFrom) return false;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_blocks.size() >= kMaxBlocks || m_bytes + capacity > kMaxBytes) return false;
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

    // Frees every kept block (the owner's run has ended, or memory is wanted back).
    void Release() {
        std::vector<Block> blocks;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            blocks.swap(m_blocks);
            m_bytes = 0;
        }
        for (const Block& b : blocks) delete[] b.data;
    }

private:
    struct Block {
        uint8_t* data;
        int32_t capacity;
    };

    std::mutex m_lock;
    std::vector<Block> m_blocks;
    int64_t m_bytes = 0;
};

// The buffer reuse rule, for every block a decode owns (file data, images): a block
// whose capacity is at least `needed` is kept; otherwise it goes back (to the pool
// when there is one, else to the heap) and a block of at least `needed` bytes is
// taken (a kept one from the pool, else a new one of exactly `needed` bytes).
// Contents are not cleared. A null pool is the plain heap.
inline void FreeBuffer(CBufferPool* pool, uint8_t*& data, int32_t& capacity) {
    if (data != nullptr && (pool == nullptr || !pool->Park(data, capacity))) delete[] data;
    data = nullptr;
    capacity = 0;
}

inline void ReserveBuffer(CBufferPool* pool, uint8_t*& data, int32_t& capacity, int32_t needed) {
    if (data != nullptr && capacity >= needed) return;
    FreeBuffer(pool, data, capacity);
    if (pool != nullptr && pool->Take(needed, data, capacity)) return;
    data = new uint8_t[static_cast<size_t>(needed > 0 ? needed : 1)];
    capacity = needed;
    AdviseLargeBlock(data, static_cast<size_t>(needed > 0 ? needed : 1));
}

// A block of bytes owned through the reuse rule: move-only, handed back to its pool
// (or the heap) when it goes. The file data of a picture, and an Image's pixels.
class CByteBlock {
public:
    CByteBlock() = default;
    explicit CByteBlock(CBufferPool* pool) : m_pool(pool) {}
    ~CByteBlock() { FreeBuffer(m_pool, m_data, m_capacity); }
    CByteBlock(CByteBlock&& other) noexcept { Swap(other); }
    CByteBlock& operator=(CByteBlock&& other) noexcept {
        if (this != &other) {
            CByteBlock gone(std::move(*this));
            Swap(other);
        }
        return *this;
    }
    CByteBlock(const CByteBlock&) = delete;
    CByteBlock& operator=(const CByteBlock&) = delete;

    // At least `needed` bytes, by the reuse rule; contents are not kept.
    uint8_t* Reserve(int32_t needed) {
        ReserveBuffer(m_pool, m_data, m_capacity, needed);
        return m_data;
    }
    void Free() { FreeBuffer(m_pool, m_data, m_capacity); }

    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    int32_t Capacity() const { return m_capacity; }
    CBufferPool* Pool() const { return m_pool; }

    // At least `needed` bytes with the first `kept` kept (a file read in growing
    // steps). A block that is large enough stays; otherwise the kept bytes move to a
    // new block of exactly `needed` bytes and the old one goes back.
    uint8_t* GrowKeeping(int32_t needed, int32_t kept) {
        if (m_data != nullptr && m_capacity >= needed) return m_data;
        if (kept <= 0 || m_data == nullptr) return Reserve(needed);
        uint8_t* grown = new uint8_t[static_cast<size_t>(needed)];
        std::memcpy(grown, m_data, static_cast<size_t>(std::min(kept, m_capacity)));
        FreeBuffer(m_pool, m_data, m_capacity);
        m_data = grown;
        m_capacity = needed;
        return m_data;
    }

private:
    void Swap(CByteBlock& other) noexcept {
        std::swap(m_pool, other.m_pool);
        std::swap(m_data, other.m_data);
        std::swap(m_capacity, other.m_capacity);
    }

    CBufferPool* m_pool = nullptr;
    uint8_t* m_data = nullptr;
    int32_t m_capacity = 0;
};
