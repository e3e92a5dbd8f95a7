// Transitional: the process-wide pool of kept blocks that the conversion run, the
// file reads and the viewer still use through CBufferReuse and the pool-less
// ReserveBuffer/FreeBuffer below. It is to give way to a CBufferPool owned by whoever
// runs the decodes (base/buffer_pool.h), passed in DecodeContext; the decoders no
// longer use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/buffer_pool.h"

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
