// Allocator for the large tables the kd-tree queries read at random: storage
// aligned to 2 MiB and, on Linux, marked for transparent huge pages before it is
// first touched, so that a walk over tens of megabytes of leaf data misses the
// TLB far less often. The contents are those any allocator would hold; only the
// page size differs. Where huge pages are unavailable (other systems, or the
// kernel declines the advice) it is an aligned allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Tessivar {

inline constexpr size_t kLargePageBytes = size_t{1} << 21;

template <typename T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}

  T* allocate(size_t count) {
    if (count == 0) return nullptr;
    const size_t bytes = Bytes(count);
#if defined(__linux__)
    // A mapping of its own: memory from the heap may share its pages with other
    // data, and the advice would not apply there. Mapped with one large page of
    // slack, then trimmed to the aligned range, which deallocate unmaps.
    void* mapped = mmap(nullptr, bytes + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(mapped);
    char* aligned = start + (kLargePageBytes - reinterpret_cast<uintptr_t>(start) % kLargePageBytes) % kLargePageBytes;
    if (aligned != start) munmap(start, static_cast<size_t>(aligned - start));
    const size_t tail = static_cast<size_t>((start + bytes + kLargePageBytes) - (aligned + bytes));
    if (tail > 0) munmap(aligned + bytes, tail);
    madvise(aligned, bytes, MADV_HUGEPAGE);  // advice only: a refusal leaves ordinary pages
    return reinterpret_cast<T*>(aligned);
#else
    void* storage = std::aligned_alloc(kLargePageBytes, bytes);
    if (!storage) throw std::bad_alloc();
    return static_cast<T*>(storage);
#endif
  }

  void deallocate(T* storage, size_t count) {
    if (!storage) return;
#if defined(__linux__)
    munmap(storage, Bytes(count));
#else
    (void)count;
    std::free(storage);
#endif
  }

  // Whole large pages holding `count` elements.
  static size_t Bytes(size_t count) {
    return (count * sizeof(T) + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  }

  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

}  // namespace Tessivar
