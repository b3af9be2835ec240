// Two tetrahedralizations of the same seeds compared record by record, byte for
// byte: the check every fast path of the insertion is held to.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/List.h"
#include "delaunay/Tetrahedron.h"

inline void ExpectSameRecords(const List<Tetrahedron>& a, const List<Tetrahedron>& b, const char* name) {
  ASSERT_EQ(a.num, b.num) << name;
  EXPECT_EQ(a.size, b.size) << name;
  int differing = 0, first = -1;
  for (int32_t r = 0; r < a.num; ++r) {
    if (std::memcmp(&a[r], &b[r], sizeof(Tetrahedron)) == 0) continue;
    if (first < 0) first = r;
    ++differing;
  }
  EXPECT_EQ(differing, 0) << name << ", first at record " << first;
}
