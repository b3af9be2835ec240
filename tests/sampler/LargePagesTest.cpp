#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sampler/LargePages.h"

namespace {

using Tessivar::LargePageAllocator;

// Tables on both sides of the large-page threshold hold what was written into
// every element (a mis-trimmed mapping would fault or lose the table's end), and
// a large one starts on a large-page boundary where large pages are used.
TEST(LargePageAllocator, TablesHoldTheirContentsAcrossTheThreshold) {
  constexpr size_t kThresholdWords = Tessivar::kLargePageMinimumTable / sizeof(uint64_t);
  struct Case {
    const char* name;
    size_t count;
  };
  const Case cases[] = {
      {"one", 1},
      {"justBelowThreshold", kThresholdWords - 1},
      {"atThreshold", kThresholdWords},
      {"notWholePages", kThresholdWords + kThresholdWords / 3 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint64_t, LargePageAllocator<uint64_t>> table(c.count);
    for (size_t i = 0; i < c.count; ++i) table[i] = i * 0x9E3779B97F4A7C15ull;
    bool intact = true;
    for (size_t i = 0; i < c.count; ++i) intact &= table[i] == i * 0x9E3779B97F4A7C15ull;
    EXPECT_TRUE(intact);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % alignof(uint64_t), 0u);
#if defined(__linux__)
    if (LargePageAllocator<uint64_t>::OnLargePages(c.count)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % Tessivar::kLargePageBytes, 0u);
    }
#endif
  }
}

// A table that grows past the threshold moves from the heap to a mapping; each
// storage is released by the rule that gave it (under the address sanitizer a
// heap block unmapped or a mapping deleted is reported).
TEST(LargePageAllocator, GrowingTableKeepsItsElements) {
  std::vector<uint32_t, LargePageAllocator<uint32_t>> table;
  const size_t count = Tessivar::kLargePageMinimumTable / sizeof(uint32_t) * 3 / 2;
  for (size_t i = 0; i < count; ++i) table.push_back(static_cast<uint32_t>(i));
  bool intact = true;
  for (size_t i = 0; i < count; ++i) intact &= table[i] == static_cast<uint32_t>(i);
  EXPECT_TRUE(intact);
}

}  // namespace
