/*
 * Pins down how List manages its capacity: how far it grows, when it gives storage back and what a
 * copy takes over. Several tests build a list with Filled, change it and compare count, capacity
 * and growth step through ExpectShape. Filled's values are ten times their index, so a lost or
 * moved element shows. Exact capacities matter because Append and Alloc grow a full list by
 * different rules, and ReserveForAppends has to agree with Append.
 */
#include <gtest/gtest.h>

#include "core/List.h"
#include "core/Vec.h"

namespace {

struct Shape {
  int num, size, granularity;
};

// A mismatch does not stop the test, so one call reports each field that differs.
void ExpectShape(const List<int>& l, Shape s) {
  EXPECT_EQ(l.num, s.num);
  EXPECT_EQ(l.size, s.size);
  EXPECT_EQ(l.granularity, s.granularity);
}

// Resizing first fixes the capacity: while count is at most capacity no append grows the list, so
// Filled(3, 32) has num 3 and size 32.
List<int> Filled(int count, int capacity, int granularity = 16) {
  List<int> l(granularity);
  l.Resize(capacity);
  for (int i = 0; i < count; ++i) l.Append(i * 10);
  return l;
}

TEST(List, NewListHasNoStorageAndFirstAppendTakesOneGranule) {
  List<int> l;
  EXPECT_EQ(l.items, nullptr);
  ExpectShape(l, {0, 0, 16});
  EXPECT_EQ(l.Append(7), 0);
  ExpectShape(l, {1, 16, 16});
  List<int> g(5);
  g.Append(1);
  EXPECT_EQ(g.size, 5);
}

TEST(List, GrowthArithmetic) {
  struct Case {
    const char* name;
    int capacity;  // full list of this capacity, granularity 16
    bool alloc;    // Alloc instead of Append
    int expected;
  };
  const Case cases[] = {
      {"append to 16 gives 32", 16, false, 32},
      {"append to 20 gives next multiple 32", 20, false, 32},
      {"alloc to 20 adds one granule: 36", 20, true, 36},
      {"alloc to 16 gives 32", 16, true, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Count equals capacity, so the next element forces growth. From 20, Append goes to the next
    // multiple of 16, 32, while Alloc adds 16 and gets 36.
    List<int> l = Filled(c.capacity, c.capacity);
    ASSERT_EQ(l.size, c.capacity);
    if (c.alloc) {
      l.Alloc() = 99;
    } else {
      l.Append(99);
    }
    EXPECT_EQ(l.size, c.expected);
    EXPECT_EQ(l.num, c.capacity + 1);
    EXPECT_EQ(l[c.capacity], 99);
    EXPECT_EQ(l[c.capacity - 1], (c.capacity - 1) * 10);
  }
}

TEST(List, ResizeReleasesOrTruncates) {
  for (int n : {0, -1}) {
    List<int> l = Filled(5, 16, 8);
    l.Resize(n);
    EXPECT_EQ(l.items, nullptr);
    ExpectShape(l, {0, 0, 8});
  }
  List<int> l = Filled(5, 16);
  // Shrinking below num cuts num as well, and the capacity becomes exactly 3, not a multiple of
  // 16.
  l.Resize(3);
  ExpectShape(l, {3, 3, 16});
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(l[2], 20);
  int* before = l.items;
  // Asking for the present capacity must not reallocate.
  l.Resize(3);
  EXPECT_EQ(l.items, before);
}

TEST(List, SetNumAndSetGranularity) {
  List<int> a = Filled(3, 32);
  a.SetNum(5);
  ExpectShape(a, {5, 32, 16});
  // 40 exceeds the capacity of 32 and is rounded up to a multiple of 16, 48.
  a.SetNum(40);
  ExpectShape(a, {40, 48, 16});

  List<int> b = Filled(3, 16);
  // The capacity is worked out anew from the three elements: 3 rounded up to a multiple of 8 is 8.
  b.SetGranularity(8);
  ExpectShape(b, {3, 8, 8});
  EXPECT_EQ(b[2], 20);

  List<int> c = Filled(0, 16);
  c.SetGranularity(8);
  EXPECT_EQ(c.items, nullptr);
  ExpectShape(c, {0, 0, 8});

  List<int> d;  // no storage: only the step changes
  d.SetGranularity(64);
  ExpectShape(d, {0, 0, 64});
}

// The capacity reserved in one step is the one the appends would reach, from
// lists without storage, with room left, full, and off the granularity's multiples.
TEST(List, ReserveForAppendsReachesTheCapacityOfTheAppends) {
  struct Case {
    int count, capacity, granularity, appends;
  };
  // With 20 of 20, 13 more need 33, and the appends climb 20, 32, 48. With 5 of 16, 11 appends
  // just fill the list and 12 take it to 32.
  const Case cases[] = {
      {0, 0, 16, 1},     {0, 0, 16, 0},   {0, 0, 16, 17},  {5, 16, 16, 11}, {5, 16, 16, 12},
      {20, 20, 16, 1},   {20, 20, 16, 13}, {20, 20, 16, 100}, {3, 7, 5, 40},  {0, 0, 1, 9},
      {10, 10, 128, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " of " << c.capacity << " by " << c.granularity << " + "
                                      << c.appends);
    List<int> appended = Filled(c.count, c.capacity, c.granularity);
    List<int> reserved = Filled(c.count, c.capacity, c.granularity);
    for (int i = 0; i < c.appends; ++i) appended.Append(i);
    ASSERT_TRUE(reserved.ReserveForAppends(c.appends));
    // Taken before the appends, since the final size alone would not show a reservation that was
    // too small.
    const int sizeAfterReserve = reserved.size;
    for (int i = 0; i < c.appends; ++i) reserved.Append(i);
    EXPECT_EQ(sizeAfterReserve, reserved.size) << "the appends grew it again";
    ExpectShape(reserved, {appended.num, appended.size, appended.granularity});
    for (int i = 0; i < appended.num; ++i) ASSERT_EQ(reserved[i], appended[i]);
  }
}

TEST(List, AssignmentKeepsCapacityAndGranularityAndIsDeep) {
  List<int> src = Filled(3, 16, 32);
  List<int> copy;
  copy = src;
  ExpectShape(copy, {3, 16, 32});
  EXPECT_NE(copy.items, src.items);
  copy[0] = 5;
  EXPECT_EQ(src[0], 0);
  copy = copy;  // self-assignment changes nothing
  ExpectShape(copy, {3, 16, 32});

  List<List<int>> outer;
  outer.Alloc().Append(1);
  List<List<int>> outerCopy(outer);
  outerCopy[0][0] = 2;
  EXPECT_EQ(outer[0][0], 1);
  EXPECT_EQ(outerCopy[0].granularity, 16);
}

TEST(List, RemoveFindSwap) {
  struct Case {
    int index;
    std::vector<int> expected;
  };
  // Indices 3 and -1 lie just outside the three elements and must change nothing.
  for (const Case& c : {Case{1, {0, 20}}, Case{2, {0, 10}}, Case{3, {0, 10, 20}}, Case{-1, {0, 10, 20}}}) {
    List<int> l = Filled(3, 16);
    l.RemoveFast(c.index);
    EXPECT_EQ(std::vector<int>(l.begin(), l.end()), c.expected) << "RemoveFast(" << c.index << ")";
  }
  List<int> l = Filled(3, 16);
  EXPECT_EQ(l.FindIndex(20), 2);
  EXPECT_EQ(l.FindIndex(5), -1);
  l.AddUnique(10);
  l.AddUnique(30);
  EXPECT_EQ(l.num, 4);
  // The last element takes the place of the removed one, so order is not kept: 0, 10, 20, 30
  // becomes 30, 10, 20.
  EXPECT_TRUE(l.Remove(0));
  EXPECT_FALSE(l.Remove(0));
  EXPECT_EQ(std::vector<int>(l.begin(), l.end()), (std::vector<int>{30, 10, 20}));

  List<int> other(4);
  other.Append(1);
  int* mine = l.items;
  // The storage pointers change hands, and each granularity travels with its storage.
  l.Swap(other);
  EXPECT_EQ(other.items, mine);
  ExpectShape(l, {1, 4, 4});
  ExpectShape(other, {3, 16, 16});
}

TEST(List, AppendingAnElementOfTheSameListSurvivesGrowth) {
  List<Vec3d> points(2);
  points.Append(Vec3d(1, 2, 3));
  points.Append(Vec3d(4, 5, 6));
  points.Append(points[0]);  // full: the storage holding the value is released by the growth
  EXPECT_EQ(points[2], Vec3d(1, 2, 3));
  EXPECT_EQ(points.size, 4);
}

TEST(List, NewStorageHoldsDefaultValues) {
  List<Vec3d> points;
  points.SetNum(3);
  EXPECT_EQ(points[2], Vec3d());
  List<List<int>> lists;
  lists.SetNum(2);
  EXPECT_EQ(lists[1].items, nullptr);
  EXPECT_EQ(lists[1].granularity, 16);
}

}  // namespace
