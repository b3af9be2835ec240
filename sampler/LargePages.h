// Allocator for the large tables the kd-tree queries read at random: on Linux, a
// table of at least kLargePageMinimumTable bytes gets a mapping of its own,
// aligned to 2 MiB and marked for transparent huge pages before it is first
// touched, so that a walk over tens of megabytes of leaf data misses the TLB far
// less often. Smaller tables, and all tables elsewhere, come from the ordinary
// heap: a huge page is 2 MiB of memory even for a table of a few kilobytes. The
// contents are those any allocator would hold; only the page size differs, and
// where the kernel declines the advice the mapping keeps ordinary pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Tessivar {

inline constexpr size_t kLargePageBytes = size_t{1} << 21;
// Tables from this size on go on large pages; the rounding up to whole large
// pages then costs at most a third of the table.
inline constexpr size_t kLargePageMinimumTable = 2 * kLargePageBytes;

template <typename T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}

  T* allocate(size_t count) {
#if defined(__linux__)
    if (OnLargePages(count)) {
      // Mapped with one large page of slack, then trimmed to the aligned range,
      // which deallocate unmaps.
      const size_t bytes = MappedBytes(count);
      void* mapped = mmap(nullptr, bytes + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped == MAP_FAILED) throw std::bad_alloc();
      char* start = static_cast<char*>(mapped);
      const size_t head = (kLargePageBytes - reinterpret_cast<uintptr_t>(start) % kLargePageBytes) % kLargePageBytes;
      char* aligned = start + head;
      if (head > 0) munmap(start, head);
      munmap(aligned + bytes, kLargePageBytes - head);
      madvise(aligned, bytes, MADV_HUGEPAGE);  // advice only: a refusal leaves ordinary pages
      return reinterpret_cast<T*>(aligned);
    }
#endif
    return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t{alignof(T)}));
  }

  void deallocate(T* storage, size_t count) {
#if defined(__linux__)
    if (OnLargePages(count)) {
      munmap(storage, MappedBytes(count));
      return;
    }
#endif
    ::operator delete(storage, std::align_val_t{alignof(T)});
  }

  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }

  // Whether a table of `count` elements is mapped on large pages (Linux only).
  static bool OnLargePages(size_t count) { return count * sizeof(T) >= kLargePageMinimumTable; }

 private:
  // Whole large pages holding `count` elements.
  static size_t MappedBytes(size_t count) {
    return (count * sizeof(T) + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  }
};

}  // namespace Tessivar
