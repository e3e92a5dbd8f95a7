// A set of worker threads for work that splits into independent parts: the bands of
// a picture, the files of a conversion run. The pool is an object whoever runs the
// work owns (the converter's run, the viewer, the dialog's run, a test) and hands down
// in the decode context; nothing below reaches for a pool of its own. Parts are
// handed out in index order; whoever waits for them (the caller of ParallelFor, or a
// run waiting for a file) takes parts itself instead of sleeping, so work started from
// inside a part never waits for a thread that is not coming.
//
// With a limit of 1 there are no worker threads at all: ParallelFor runs the parts on
// the caller, one after the other in index order, which is the order of work of a
// program without threads.
#pragma once

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/whole_number.h"

// More threads than this gain nothing on any machine the program is meant for, and a
// number given by the user is cut to it.
constexpr int kMaxWorkThreads = 256;

// A thread count as the user writes it (-j, the profile's Option/jobs): digits only,
// blanks around them allowed, from 1 to kMaxWorkThreads.
inline bool ParseThreadCount(const std::string& text, int& threads) {
    int64_t value = 0;
    if (!ParseWholeNumber(text, 1, kMaxWorkThreads, value)) return false;
    threads = static_cast<int>(value);
    return true;
}

class CThreadPool {
public:
    // The limit starts at the machine's thread count, or at `threads` (below 1: 1).
    CThreadPool() = default;
    explicit CThreadPool(int threads) : m_limit(std::clamp(threads, 1, kMaxWorkThreads)) {}
    ~CThreadPool() { StopWorkers(); }
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // The processors this process may run on (taskset, a container's share), else
    // the machine's threads; at least 1.
    static int HardwareThreads() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            const int count = CPU_COUNT(&allowed);
            if (count > 0) return std::min(count, kMaxWorkThreads);
        }
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, kMaxWorkThreads));
    }

    // At most `threads` threads work at once: the caller and threads - 1 workers.
    // Values below 1 mean 1. Called while no work is under way (at start-up).
    void SetLimit(int threads) {
        threads = std::clamp(threads, 1, kMaxWorkThreads);
        std::lock_guard<std::mutex> guard(m_limitLock);
        if (threads == m_limit) return;
        StopWorkers();
        m_limit = threads;
    }
    int Limit() const {
        std::lock_guard<std::mutex> guard(m_limitLock);
        return m_limit;
    }

    // Starts the workers now instead of at the first work: a new thread takes a while
    // (milliseconds on a busy machine) before it runs, so a program that will share
    // out work starts them before it reads its first input. Nothing with a limit of 1.
    void StartNow() { (void)StartWorkers(); }

    // Runs body(0) ... body(count - 1), on the caller and on workers, and returns when
    // all have ended. The first exception a part raises is raised here once every part
    // has ended (parts not yet begun are still run). May be called from inside a part.
    void ParallelFor(int count, const std::function<void(int)>& body) {
        if (count <= 0) return;
        if (count == 1 || !StartWorkers()) {
            std::exception_ptr error;
            for (int i = 0; i < count; ++i) {
                try {
                    body(i);
                } catch (...) {
                    if (!error) error = std::current_exception();
                }
            }
            if (error) std::rethrow_exception(error);
            return;
        }
        auto job = std::make_shared<Job>(body, count);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.push_back(job);
        }
        for (int i = 1; i < count; ++i) m_wake.notify_one();
        for (;;) {
            int index;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (job->next >= job->count) break;
                index = job->next++;
            }
            RunPart(*job, index);
        }
        std::unique_lock<std::mutex> wait(job->lock);
        job->ended.wait(wait, [&] { return job->done == job->count; });
        if (job->error) std::rethrow_exception(job->error);
    }

    // Queues `task` for a worker and returns at once; with a limit of 1 it runs here
    // and now. The task must not raise.
    void Post(std::function<void()> task) {
        if (!StartWorkers()) {
            task();
            return;
        }
        auto job = std::make_shared<Job>([t = std::move(task)](int) { t(); }, 1);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    // Runs one queued part on the caller; false when nothing was waiting to start. For
    // callers that wait for posted work and would otherwise sleep.
    bool RunQueuedPart() {
        std::shared_ptr<Job> job;
        int index;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!TakeLocked(job, index)) return false;
        }
        RunPart(*job, index);
        return true;
    }

private:
    struct Job {
        Job(std::function<void(int)> b, int n) : body(std::move(b)), count(n) {}
        std::function<void(int)> body;
        const int count;
        int next = 0;  // the next part to hand out; under the pool's m_lock
        std::mutex lock;
        std::condition_variable ended;
        int done = 0;  // parts ended; under lock
        std::exception_ptr error;
    };

    // The next part of the oldest job with parts left; under m_lock.
    bool TakeLocked(std::shared_ptr<Job>& job, int& index) {
        while (!m_queue.empty()) {
            const std::shared_ptr<Job>& front = m_queue.front();
            if (front->next < front->count) {
                job = front;
                index = front->next++;
                if (front->next == front->count) m_queue.pop_front();
                return true;
            }
            m_queue.pop_front();
        }
        return false;
    }

    static void RunPart(Job& job, int index) {
        std::exception_ptr error;
        try {
            job.body(index);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> guard(job.lock);
        if (error && !job.error) job.error = error;
        if (++job.done == job.count) job.ended.notify_all();
    }

    void WorkerLoop() {
        for (;;) {
            std::shared_ptr<Job> job;
            int index;
            {
                std::unique_lock<std::mutex> wait(m_lock);
                m_wake.wait(wait, [&] { return m_stopping || TakeLocked(job, index); });
                if (!job) return;
            }
            RunPart(*job, index);
        }
    }

    // True when there are workers (started here on first use).
    bool StartWorkers() {
        std::lock_guard<std::mutex> guard(m_limitLock);
        if (m_limit <= 1) return false;
        if (m_workers.empty()) {
            m_stopping = false;
            for (int i = 1; i < m_limit; ++i) m_workers.emplace_back([this] { WorkerLoop(); });
        }
        return true;
    }

    // Under m_limitLock (or from the destructor).
    void StopWorkers() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_workers) t.join();
        m_workers.clear();
    }

    mutable std::mutex m_limitLock;
    int m_limit = HardwareThreads();
    std::vector<std::thread> m_workers;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_stopping = false;
};

// The threads work given `pool` may run on at once: 1 without a pool (the caller's
// thread alone).
inline int PoolLimit(const CThreadPool* pool) { return pool != nullptr ? pool->Limit() : 1; }
