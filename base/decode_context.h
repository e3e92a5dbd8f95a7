// What a decode is given by whoever runs it, instead of reaching for process-wide
// state: the threads it may split work across, the pool its large blocks come from,
// the largest picture it may build, and a way to be told to stop. One value, passed
// down from the run (the converter, the viewer, a library picture) to the decoders.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/limits.h"

class CThreadPool;
class CBufferPool;

struct DecodeContext {
    // Null: every part runs on the calling thread, in order.
    CThreadPool* threads = nullptr;
    // Null: blocks come from and go back to the heap.
    CBufferPool* buffers = nullptr;
    // Pictures of more pixels are refused before anything is allocated for them.
    int64_t maxPixels = kDefaultMaxPixels;
    // Set by another thread to stop the work at the next band or file; null: never.
    const std::atomic<bool>* cancel = nullptr;

    bool Cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};
