#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "base/parked_blocks.h"

namespace {

constexpr int32_t kBlock = 1 << 20;  // well above the size from which blocks are kept

// The block a reservation of `needed` bytes gets, with its capacity.
struct Reserved {
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    explicit Reserved(int32_t needed) { ReserveBuffer(data, capacity, needed); }
    ~Reserved() { FreeBuffer(data, capacity); }
    Reserved(const Reserved&) = delete;
    Reserved& operator=(const Reserved&) = delete;
};

}  // namespace

TEST(BufferReuse, ABlockFreedDuringARunServesTheNextReservation) {
    CBufferReuse run;
    uint8_t* first = nullptr;
    int32_t capacity = 0;
    ReserveBuffer(first, capacity, kBlock);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(capacity, kBlock);
    first[0] = 0x5A;
    uint8_t* const freed = first;
    FreeBuffer(first, capacity);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(capacity, 0);

    // A smaller one of the same kind gets the kept block, whole.
    Reserved next(kBlock - 1000);
    EXPECT_EQ(next.data, freed);
    EXPECT_EQ(next.capacity, kBlock);
}

TEST(BufferReuse, OnlyBlocksThatFitAreHandedOut) {
    CBufferReuse run;
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    ReserveBuffer(data, capacity, kBlock);
    uint8_t* const kept = data;
    FreeBuffer(data, capacity);

    // Larger than the block: a new one.
    {
        Reserved larger(kBlock + 1);
        EXPECT_NE(larger.data, kept);
        EXPECT_EQ(larger.capacity, kBlock + 1);
    }
    // Far smaller (more than four times over) or below the kept sizes: new ones, and
    // of exactly the size asked for.
    {
        Reserved small(kBlock / 8);
        EXPECT_NE(small.data, kept);
        EXPECT_EQ(small.capacity, kBlock / 8);
    }
    {
        Reserved tiny(100);
        EXPECT_NE(tiny.data, kept);
        EXPECT_EQ(tiny.capacity, 100);
    }
    // Large blocks (which some callers treat apart) never serve small needs.
    uint8_t* big = nullptr;
    int32_t bigCapacity = 0;
    ReserveBuffer(big, bigCapacity, static_cast<int32_t>(kLargeBlockFrom));
    uint8_t* const keptBig = big;
    FreeBuffer(big, bigCapacity);
    {
        Reserved below(static_cast<int32_t>(kLargeBlockFrom) - 1);
        EXPECT_NE(below.data, keptBig);
        EXPECT_EQ(below.capacity, static_cast<int32_t>(kLargeBlockFrom) - 1);
    }
}

TEST(BufferReuse, NothingIsKeptOutsideARunNorAfterIt) {
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    {
        CBufferReuse run;
        ReserveBuffer(data, capacity, kBlock);
        FreeBuffer(data, capacity);
        uint8_t* reused = nullptr;
        int32_t reusedCapacity = 0;
        ReserveBuffer(reused, reusedCapacity, kBlock);
        EXPECT_EQ(reusedCapacity, kBlock);
        FreeBuffer(reused, reusedCapacity);  // kept until the run ends
    }
    // After the run the kept blocks went back; a block freed now is not kept either,
    // so two reservations in a row are each a block of their own exact size.
    ReserveBuffer(data, capacity, kBlock + 4096);
    EXPECT_EQ(capacity, kBlock + 4096);
    FreeBuffer(data, capacity);
    {
        CBufferReuse run;
        Reserved fresh(kBlock);
        EXPECT_EQ(fresh.capacity, kBlock);  // not the kBlock + 4096 one: that was freed
    }
}

TEST(BufferReuse, BlocksPassBetweenThreadsOfOneRun) {
    CBufferReuse run;
    uint8_t* freedThere = nullptr;
    std::thread worker([&] {
        uint8_t* data = nullptr;
        int32_t capacity = 0;
        ReserveBuffer(data, capacity, kBlock);
        freedThere = data;
        FreeBuffer(data, capacity);
    });
    worker.join();
    Reserved here(kBlock - 1000);
    EXPECT_EQ(here.data, freedThere);
    EXPECT_EQ(here.capacity, kBlock);
}
