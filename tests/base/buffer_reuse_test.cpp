#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "base/buffer_pool.h"

namespace {

constexpr int32_t kBlock = 1 << 20;  // well above the size from which blocks are kept

// The block a reservation of `needed` bytes gets from `pool`, with its capacity.
struct Reserved {
    CBufferPool* pool;
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    Reserved(CBufferPool* from, int32_t needed) : pool(from) { ReserveBuffer(pool, data, capacity, needed); }
    ~Reserved() { FreeBuffer(pool, data, capacity); }
    Reserved(const Reserved&) = delete;
    Reserved& operator=(const Reserved&) = delete;
};

}  // namespace

TEST(BufferReuse, ABlockFreedIntoAPoolServesTheNextReservation) {
    CBufferPool pool;
    uint8_t* first = nullptr;
    int32_t capacity = 0;
    ReserveBuffer(&pool, first, capacity, kBlock);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(capacity, kBlock);
    first[0] = 0x5A;
    uint8_t* const freed = first;
    FreeBuffer(&pool, first, capacity);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(capacity, 0);

    // A smaller one of the same kind gets the kept block, whole.
    Reserved next(&pool, kBlock - 1000);
    EXPECT_EQ(next.data, freed);
    EXPECT_EQ(next.capacity, kBlock);
}

TEST(BufferReuse, OnlyBlocksThatFitAreHandedOut) {
    CBufferPool pool;
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    ReserveBuffer(&pool, data, capacity, kBlock);
    uint8_t* const kept = data;
    FreeBuffer(&pool, data, capacity);

    // Larger than the block: a new one.
    {
        Reserved larger(&pool, kBlock + 1);
        EXPECT_NE(larger.data, kept);
        EXPECT_EQ(larger.capacity, kBlock + 1);
    }
    // Far smaller (more than four times over) or below the kept sizes: new ones, and
    // of exactly the size asked for.
    {
        Reserved small(&pool, kBlock / 8);
        EXPECT_NE(small.data, kept);
        EXPECT_EQ(small.capacity, kBlock / 8);
    }
    {
        Reserved tiny(&pool, 100);
        EXPECT_NE(tiny.data, kept);
        EXPECT_EQ(tiny.capacity, 100);
    }
    // Large blocks (which some callers treat apart) never serve small needs.
    uint8_t* big = nullptr;
    int32_t bigCapacity = 0;
    ReserveBuffer(&pool, big, bigCapacity, static_cast<int32_t>(kLargeBlockFrom));
    uint8_t* const keptBig = big;
    FreeBuffer(&pool, big, bigCapacity);
    {
        Reserved below(&pool, static_cast<int32_t>(kLargeBlockFrom) - 1);
        EXPECT_NE(below.data, keptBig);
        EXPECT_EQ(below.capacity, static_cast<int32_t>(kLargeBlockFrom) - 1);
    }
}

TEST(BufferReuse, NothingIsKeptWithoutAPoolNorAfterItIsReleased) {
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    {
        CBufferPool pool;
        ReserveBuffer(&pool, data, capacity, kBlock);
        FreeBuffer(&pool, data, capacity);
        uint8_t* reused = nullptr;
        int32_t reusedCapacity = 0;
        ReserveBuffer(&pool, reused, reusedCapacity, kBlock);
        EXPECT_EQ(reusedCapacity, kBlock);
        FreeBuffer(&pool, reused, reusedCapacity);  // kept until the pool goes
    }
    // Without a pool a block freed is not kept, so two reservations in a row are each
    // a block of their own exact size.
    ReserveBuffer(nullptr, data, capacity, kBlock + 4096);
    EXPECT_EQ(capacity, kBlock + 4096);
    FreeBuffer(nullptr, data, capacity);
    {
        Reserved fresh(nullptr, kBlock);
        EXPECT_EQ(fresh.capacity, kBlock);  // not the kBlock + 4096 one: that was freed
    }
    // A released pool has handed its blocks back: the next reservation is new.
    CBufferPool pool;
    ReserveBuffer(&pool, data, capacity, kBlock + 4096);
    FreeBuffer(&pool, data, capacity);
    pool.Release();
    Reserved fresh(&pool, kBlock);
    EXPECT_EQ(fresh.capacity, kBlock);
}

TEST(BufferReuse, BlocksPassBetweenThreadsOfOnePool) {
    CBufferPool pool;
    uint8_t* freedThere = nullptr;
    std::thread worker([&] {
        uint8_t* data = nullptr;
        int32_t capacity = 0;
        ReserveBuffer(&pool, data, capacity, kBlock);
        freedThere = data;
        FreeBuffer(&pool, data, capacity);
    });
    worker.join();
    Reserved here(&pool, kBlock - 1000);
    EXPECT_EQ(here.data, freedThere);
    EXPECT_EQ(here.capacity, kBlock);
}

TEST(BufferReuse, TwoPoolsKeepTheirBlocksApart) {
    CBufferPool one;
    CBufferPool other;
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    ReserveBuffer(&one, data, capacity, kBlock);
    uint8_t* const keptInOne = data;
    FreeBuffer(&one, data, capacity);
    {
        Reserved fromOther(&other, kBlock);
        EXPECT_NE(fromOther.data, keptInOne);
    }
    Reserved fromOne(&one, kBlock);
    EXPECT_EQ(fromOne.data, keptInOne);
}
