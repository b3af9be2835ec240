/*
 * Checks ScratchArena, which hands out blocks by moving one offset forward, and ArenaList, which
 * takes its storage from it. Open sets the capacity, Allocate advances Used, Reset rewinds it, and
 * Close also destroys the objects made by Kept. Blocks are not given back singly, so a list that
 * grows or is cleared leaves its old bytes counted in Used. A refused request sets Exhausted and
 * leaves Used alone, and a list whose growth is refused must stay as it was.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/List.h"
#include "core/ScratchArena.h"
#include "core/Vec.h"

namespace {

class ScratchArenaTest : public ::testing::Test {
 protected:
  // The arena outlives the fixture object, so it is closed here to keep blocks and kept objects
  // from reaching the next test.
  void TearDown() override { ScratchArena::Close(); }
};

TEST_F(ScratchArenaTest, AllocationAdvancesByNPlusNMod4) {
  ASSERT_TRUE(ScratchArena::Open(1000));
  const uint8_t* base = ScratchArena::Base();
  EXPECT_EQ(ScratchArena::Allocate(1), base);
  EXPECT_EQ(ScratchArena::Used(), 2);
  EXPECT_EQ(ScratchArena::Allocate(3), base + 2);
  EXPECT_EQ(ScratchArena::Used(), 8);

  // A request of n advances by n plus n mod 4, which is not rounding up to a multiple of 4: 3
  // takes 6 and 5 takes 6. A request of 0 takes nothing but still returns a pointer.
  const std::pair<int, int> advances[] = {{1, 2}, {2, 4}, {3, 6}, {4, 4}, {5, 6}, {6, 8}, {0, 0}};
  for (auto [n, advance] : advances) {
    const int before = ScratchArena::Used();
    ASSERT_NE(ScratchArena::Allocate(n), nullptr);
    EXPECT_EQ(ScratchArena::Used() - before, advance) << "request of " << n;
  }
  ScratchArena::Reset();
  EXPECT_EQ(ScratchArena::Allocate(4), base);
}

TEST_F(ScratchArenaTest, RequestsThatReachTheCapacityFail) {
  struct Case {
    int prefill;  // a first request that brings `used` to the case's starting point
    int request;
    bool fits;
    int usedAfter;
  };
  // A request fails when used, its advance and 4 more reach the capacity. The prefill of 89 brings
  // used to 90; a request of 2 then advances by 4, and 90 + 4 + 4 = 98 stays below 100.
  const Case cases[] = {
      {89, 6, false, 90},  // 90 + 8 + 4 >= 100
      {89, 2, true, 94},
      {0, 96, false, 0},
      {0, 95, false, 0},  // 95 + 3 = 98, and 98 + 4 >= 100
      {0, 92, true, 92},
  };
  for (const Case& c : cases) {
    // Opening again empties the arena and clears Exhausted, so a refused case does not affect the
    // next.
    ASSERT_TRUE(ScratchArena::Open(100));
    if (c.prefill) {
      ASSERT_NE(ScratchArena::Allocate(c.prefill), nullptr);
    }
    const bool fits = ScratchArena::Allocate(c.request) != nullptr;
    EXPECT_EQ(fits, c.fits) << "prefill " << c.prefill << ", request " << c.request;
    EXPECT_EQ(ScratchArena::Exhausted(), !c.fits);
    EXPECT_EQ(ScratchArena::Used(), c.usedAfter);
  }
}

TEST_F(ScratchArenaTest, ExhaustionIsObservableUntilReset) {
  ASSERT_TRUE(ScratchArena::Open(64));
  EXPECT_EQ(ScratchArena::Allocate(1000), nullptr);
  // A negative size is refused and counted like one that is too large.
  EXPECT_EQ(ScratchArena::Allocate(-4), nullptr);
  EXPECT_TRUE(ScratchArena::Exhausted());
  EXPECT_EQ(ScratchArena::FailedAllocations(), 2);
  ScratchArena::Reset();
  EXPECT_FALSE(ScratchArena::Exhausted());
  // Reset clears the flag but keeps the count of failures; only the Open below brings that back to
  // 0.
  EXPECT_EQ(ScratchArena::FailedAllocations(), 2);
  ASSERT_TRUE(ScratchArena::Open(64));
  EXPECT_EQ(ScratchArena::FailedAllocations(), 0);
}

TEST_F(ScratchArenaTest, ClosedOrRefusedArenaBehavesAsFull) {
  ScratchArena::Close();
  ScratchArena::Close();  // twice is harmless
  ScratchArena::Reset();
  EXPECT_EQ(ScratchArena::Used(), 0);
  EXPECT_EQ(ScratchArena::Allocate(4), nullptr);
  EXPECT_FALSE(ScratchArena::Open(0));
  EXPECT_FALSE(ScratchArena::IsOpen());
  ArenaList<int> l;
  // Without an arena the list cannot get storage, so Append returns -1 instead of an index.
  EXPECT_EQ(l.Append(1), -1);
  EXPECT_EQ(l.items, nullptr);
  EXPECT_TRUE(ScratchArena::Exhausted());
}

TEST_F(ScratchArenaTest, ArenaListSharesTheGrowthRules) {
  ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity));
  ArenaList<int> l;
  l.Append(1);
  EXPECT_EQ(l.size, 16);
  // One granule of 16 ints is 64 bytes, a multiple of 4, so nothing is added.
  EXPECT_EQ(ScratchArena::Used(), 64);
  l.Resize(20);
  l.SetNum(20);
  // The list is full at 20, off the multiples of 16, so this append takes it to 32 as it would a
  // List.
  l.Append(2);
  EXPECT_EQ(l.size, 32);
  EXPECT_EQ(l[20], 2);
  EXPECT_EQ(l[0], 1);

  ArenaList<int> copy(32);
  // The copy gives up its own granularity of 32 for the source's 16 and gets a block of its own.
  copy = l;
  EXPECT_EQ(copy.size, 32);
  EXPECT_EQ(copy.granularity, 16);
  EXPECT_NE(copy.items, l.items);

  const int used = ScratchArena::Used();
  l.Clear();
  EXPECT_EQ(l.items, nullptr);
  EXPECT_EQ(l.size, 0);
  // Clearing only detaches the list; its bytes stay taken until the arena is reset or reopened.
  EXPECT_EQ(ScratchArena::Used(), used);
}

// Reserved in one step, a long arena list takes one block instead of one per
// granule; a reservation the arena cannot hold leaves the list as it was.
TEST_F(ScratchArenaTest, ArenaListReservedForAppendsTakesOneBlock) {
  ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity));
  ArenaList<int> l;
  l.Append(7);
  const int used = ScratchArena::Used();
  ASSERT_TRUE(l.ReserveForAppends(99999));
  // 1 + 99999 elements make 100000, already a multiple of 16, at 4 bytes each. The first granule
  // stays counted in the old value of Used.
  EXPECT_EQ(ScratchArena::Used(), used + 100000 * 4);
  for (int i = 0; i < 99999; ++i) ASSERT_GE(l.Append(i), 0);
  EXPECT_EQ(ScratchArena::Used(), used + 100000 * 4);
  EXPECT_EQ(l.size, 100000);

  int* const items = l.items;
  // This many ints would fill the whole default capacity by themselves, so the request must fail
  // whatever is in use.
  EXPECT_FALSE(l.ReserveForAppends(ScratchArena::kDefaultCapacity / 4));
  EXPECT_EQ(l.items, items);
  EXPECT_EQ(l.num, 100000);
  EXPECT_EQ(l.size, 100000);
  EXPECT_TRUE(ScratchArena::Exhausted());
}

TEST_F(ScratchArenaTest, ArenaListNewStorage) {
  ASSERT_TRUE(ScratchArena::Open(1 << 16));
  ArenaList<std::pair<int, int>> pairs;
  pairs.SetNum(3);
  EXPECT_EQ(pairs[2], std::make_pair(0, 0));
  ArenaList<Vec2f> points;
  points.SetNum(2);
  EXPECT_EQ(points[1], Vec2f());
  ArenaList<ArenaList<int>> nested;
  nested.SetNum(2);
  EXPECT_EQ(nested[1].items, nullptr);
  EXPECT_EQ(nested[1].granularity, 16);
  EXPECT_EQ(nested[1].Append(5), 0);
}

TEST_F(ScratchArenaTest, ByteListsKeepLaterBlocksAligned) {
  ASSERT_TRUE(ScratchArena::Open(1 << 16));
  ArenaList<uint8_t> flags(3);
  flags.Append(1);
  // Three bytes asked for directly would advance the arena by 6; an advance of 4 shows that the
  // list asks for a whole word.
  EXPECT_EQ(ScratchArena::Used(), 4);
  ArenaList<int> odd(1);
  odd.Append(1);  // 4 bytes: the next block would sit at an odd word
  EXPECT_EQ(ScratchArena::Used() % 4, 0);
  ArenaList<int> after;
  after.Append(1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(after.items) % alignof(int), 0u);
  ArenaList<ArenaList<int>> nested;
  nested.SetNum(1);
  // An ArenaList holds a pointer, so it can need stricter alignment than int.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(nested.items) % alignof(ArenaList<int>), 0u);
}

TEST_F(ScratchArenaTest, FailedGrowthLeavesTheListIntact) {
  // The first 16 ints take 64 bytes. Growing to 32 needs 128 more while the old block stays in
  // place, and 64 + 128 is past 150.
  ASSERT_TRUE(ScratchArena::Open(150));
  ArenaList<int> l(16);
  for (int i = 0; i < 16; ++i) ASSERT_GE(l.Append(i), 0);
  int* items = l.items;
  EXPECT_EQ(l.Append(16), -1);  // 32 ints do not fit beside the first 16
  EXPECT_EQ(l.items, items);
  EXPECT_EQ(l.num, 16);
  EXPECT_EQ(l.size, 16);
  EXPECT_FALSE(l.SetNum(100));
  EXPECT_EQ(l.num, 16);
  EXPECT_FALSE(l.Resize(100));
  EXPECT_EQ(l[15], 15);
  EXPECT_TRUE(ScratchArena::Exhausted());
}

TEST_F(ScratchArenaTest, ReserveLandsOnGrowsLadderUpToTheLimit) {
  struct Case {
    int32_t capacity;
    int32_t limit;
    int64_t bytes;
    bool reopened;
    int32_t capacityAfter;
  };
  // Each step doubles the capacity, cut off at the limit: 7000 bytes take 1000 through 2000 and
  // 4000 to 8000, or to 5000 under that limit. Reserve returns whether it reopened the arena, not
  // whether the bytes now fit.
  const Case cases[] = {
      {1000, 1 << 20, 1000, false, 1000},   // holds them already
      {1000, 1 << 20, 1001, true, 2000},    // one step
      {1000, 1 << 20, 7000, true, 8000},    // three steps
      {1000, 5000, 7000, true, 5000},       // the last step is the limit
      {1000, 5000, int64_t{1} << 40, true, 5000},
      {5000, 5000, 7000, false, 5000},  // at the limit already
      {9000, 5000, 20000, false, 9000},  // opened beyond the limit: left as it is
  };
  for (const Case& c : cases) {
    ScratchArena::SetGrowthLimit(c.limit);
    ASSERT_TRUE(ScratchArena::Open(c.capacity));
    // Leaves a mark in Used: 12 survives if the arena was left alone, 0 means it was reopened.
    ASSERT_NE(ScratchArena::Allocate(12), nullptr);
    EXPECT_EQ(ScratchArena::Reserve(c.bytes), c.reopened) << c.capacity << " for " << c.bytes;
    EXPECT_EQ(ScratchArena::Capacity(), c.capacityAfter) << c.capacity << " for " << c.bytes;
    EXPECT_EQ(ScratchArena::Used(), c.reopened ? 0 : 12) << "a reopened arena starts empty";

    // The same capacity as growing until the bytes fit.
    ASSERT_TRUE(ScratchArena::Open(c.capacity));
    // Grow returns false once the limit is reached, which ends the loop for byte counts that can
    // never fit.
    while (ScratchArena::Capacity() < c.bytes && ScratchArena::Grow()) {
    }
    EXPECT_EQ(ScratchArena::Capacity(), c.capacityAfter) << c.capacity << " for " << c.bytes;
  }
  // The limit outlasts a reopening, so the default is put back for the tests that follow.
  ScratchArena::SetGrowthLimit(ScratchArena::kDefaultGrowthLimit);
  ScratchArena::Close();
  EXPECT_FALSE(ScratchArena::Reserve(100)) << "a closed arena stays closed";
  EXPECT_FALSE(ScratchArena::IsOpen());
}

TEST_F(ScratchArenaTest, CapacityIsASetting) {
  EXPECT_EQ(ScratchArena::ConfiguredCapacity(), 0x1000000);
  ScratchArena::SetConfiguredCapacity(4096);
  EXPECT_EQ(ScratchArena::ConfiguredCapacity(), 4096);
  ScratchArena::SetConfiguredCapacity(ScratchArena::kDefaultCapacity);
  EXPECT_EQ(ScratchArena::GrowthLimit(), 0x40000000);
}

// Counts its live objects, so that a test sees when the arena destroys them.
template <int kTag>
struct Counted {
  // Each tag is a type of its own with its own counter, so the arena keeps one object per tag. The
  // counter is a plain int, so threads must not change it at the same time.
  static inline int live = 0;
  std::vector<int> values;
  Counted() { ++live; }
  ~Counted() { --live; }
};

TEST_F(ScratchArenaTest, KeptObjectsLastUntilTheArenaCloses) {
  ASSERT_TRUE(ScratchArena::Open(1000));
  Counted<0>& kept = ScratchArena::Kept<Counted<0>>();
  kept.values.assign(100, 7);
  ScratchArena::Reset();
  EXPECT_EQ(&ScratchArena::Kept<Counted<0>>(), &kept) << "a reset keeps it";
  EXPECT_EQ(ScratchArena::Kept<Counted<0>>().values.size(), 100u);
  EXPECT_NE(static_cast<void*>(&ScratchArena::Kept<Counted<1>>()), static_cast<void*>(&kept)) << "one per type";
  EXPECT_EQ(Counted<0>::live + Counted<1>::live, 2);
  // Another thread keeps its own.
  const Counted<0>* other = nullptr;
  // Joined at once, so the two threads never touch the counter together. Close on this thread
  // destroys only its own object, leaving live at 1.
  std::thread([&] {
    other = &ScratchArena::Kept<Counted<0>>();
    ScratchArena::Close();
  }).join();
  EXPECT_NE(other, &kept);
  EXPECT_EQ(Counted<0>::live, 1);
  ASSERT_TRUE(ScratchArena::Grow());  // reopens, and so closes first
  EXPECT_EQ(Counted<0>::live + Counted<1>::live, 0);
  // The reference taken at the start is dangling by now, so the object is fetched again.
  EXPECT_TRUE(ScratchArena::Kept<Counted<0>>().values.empty()) << "made afresh";
  ScratchArena::Close();
  EXPECT_EQ(Counted<0>::live, 0);
}

TEST_F(ScratchArenaTest, KeptTypesAreBounded) {
  // The arena is not opened here: keeping objects does not need it, and Close still destroys them.
  ScratchArena::Kept<Counted<0>>();
  ScratchArena::Kept<Counted<1>>();
  ScratchArena::Kept<Counted<2>>();
  ScratchArena::Kept<Counted<3>>();
  // Ties the four calls above to the limit; if it changes, this stops compiling until the test is
  // adapted.
  static_assert(ScratchArena::kKeptTypes == 4);
  EXPECT_THROW(ScratchArena::Kept<Counted<4>>(), std::length_error);
  EXPECT_EQ(Counted<4>::live, 0) << "the refused object is not leaked";
  ScratchArena::Close();
  EXPECT_EQ(Counted<0>::live + Counted<1>::live + Counted<2>::live + Counted<3>::live, 0);
}

}  // namespace
