// The work threads: every part runs once, parts really run side by side, a limit of
// 1 keeps the caller's order, nested work and waiting callers never hang, and a part's
// exception reaches the caller.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <dirent.h>

#include <gtest/gtest.h>

#include "base/thread_pool.h"

namespace {

TEST(ThreadPool, EveryPartRunsOnce) {
    for (int limit : {1, 2, 4, 16}) {
        CThreadPool pool;
        pool.SetLimit(limit);
        for (int count : {0, 1, 2, 7, 1000}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
            pool.ParallelFor(count, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); });
            for (int i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << limit << "/" << i;
        }
    }
}

TEST(ThreadPool, PartsRunSideBySideUpToTheLimit) {
    // Four parts that each wait for all four to have started: they can only all get
    // there when four threads run them at once. The wait is bounded, so a pool that
    // runs them one by one fails instead of hanging.
    CThreadPool pool;
    pool.SetLimit(4);
    std::mutex lock;
    std::condition_variable arrived;
    int present = 0;
    std::atomic<int> metAll{0};
    pool.ParallelFor(4, [&](int) {
        std::unique_lock<std::mutex> wait(lock);
        ++present;
        arrived.notify_all();
        if (arrived.wait_for(wait, std::chrono::seconds(20), [&] { return present == 4; })) metAll.fetch_add(1);
    });
    EXPECT_EQ(metAll.load(), 4);
}

TEST(ThreadPool, LimitOneRunsOnTheCallerInOrder) {
    CThreadPool pool;
    pool.SetLimit(1);
    std::vector<int> order;
    std::set<std::thread::id> threads;
    pool.ParallelFor(50, [&](int i) {
        order.push_back(i);
        threads.insert(std::this_thread::get_id());
    });
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});

    bool ran = false;
    pool.Post([&] { ran = true; });
    EXPECT_TRUE(ran) << "with one thread a posted task runs at once";
    EXPECT_FALSE(pool.RunQueuedPart());
}

TEST(ThreadPool, NestedWorkFromEveryPartEnds) {
    CThreadPool pool;
    pool.SetLimit(3);
    std::atomic<int> inner{0};
    pool.ParallelFor(8, [&](int) { pool.ParallelFor(8, [&](int) { inner.fetch_add(1); }); });
    EXPECT_EQ(inner.load(), 64);
}

TEST(ThreadPool, PostedTasksRunAndAWaiterCanHelp) {
    CThreadPool pool;
    pool.SetLimit(2);
    std::atomic<int> done{0};
    for (int i = 0; i < 100; ++i) pool.Post([&] { done.fetch_add(1); });
    while (done.load() < 100) {
        if (!pool.RunQueuedPart()) std::this_thread::yield();
    }
    EXPECT_EQ(done.load(), 100);
}

// StartNow makes the limit's workers at once, before any work, and only once; a
// limit of 1 has none. The process's threads are counted in /proc/self/task.
TEST(ThreadPool, StartNowMakesTheWorkersBeforeAnyWork) {
    auto threads = [] {
        size_t n = 0;
        if (DIR* dir = ::opendir("/proc/self/task")) {
            while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
            ::closedir(dir);
        }
        return n;
    };
    if (threads() == 0) GTEST_SKIP() << "no /proc/self/task to count threads in";
    for (int limit : {1, 3}) {
        CThreadPool pool;
        pool.SetLimit(limit);
        const size_t before = threads();
        pool.StartNow();
        EXPECT_EQ(threads(), before + static_cast<size_t>(limit - 1)) << limit;
        pool.StartNow();
        std::atomic<int> runs{0};
        pool.ParallelFor(8, [&](int) { runs.fetch_add(1); });
        EXPECT_EQ(runs.load(), 8);
        EXPECT_EQ(threads(), before + static_cast<size_t>(limit - 1)) << limit << ": no more threads for the work";
    }
}

TEST(ThreadPool, APartsExceptionReachesTheCallerAfterAllParts) {
    for (int limit : {1, 4}) {
        CThreadPool pool;
        pool.SetLimit(limit);
        std::atomic<int> runs{0};
        EXPECT_THROW(pool.ParallelFor(20,
                                      [&](int i) {
                                          runs.fetch_add(1);
                                          if (i == 3) throw std::runtime_error("part 3");
                                      }),
                     std::runtime_error);
        EXPECT_EQ(runs.load(), 20) << limit;
    }
}

TEST(ThreadPool, LimitIsClampedAndCanChange) {
    CThreadPool pool;
    pool.SetLimit(0);
    EXPECT_EQ(pool.Limit(), 1);
    pool.SetLimit(100000);
    EXPECT_EQ(pool.Limit(), kMaxWorkThreads);
    pool.SetLimit(3);
    std::atomic<int> runs{0};
    pool.ParallelFor(10, [&](int) { runs.fetch_add(1); });
    pool.SetLimit(2);
    pool.ParallelFor(10, [&](int) { runs.fetch_add(1); });
    EXPECT_EQ(runs.load(), 20);
    EXPECT_GE(CThreadPool::HardwareThreads(), 1);
}

}  // namespace
