// Growable arrays with a fixed growth step: List<T> (heap storage it owns) and
// ArenaList<T> (storage from the ScratchArena, never freed piecemeal).
//
// Both share one implementation and the exact growth arithmetic the rest of the
// system relies on: capacity grows by `granularity` elements at a time (not by
// doubling), an assigned copy keeps the source's capacity and granularity, and an
// index stays valid across growth while a pointer into the storage does not.
// Indexing is unchecked.
//
// New storage is default-initialised: element types with a default value (vectors,
// records, nested lists) hold it, plain integers hold whatever the block holds.
//
// Storage failure: the heap list lets the platform's out-of-memory condition
// through. The arena list reports it instead: Resize/SetNum return false, Append
// returns -1, and the list is left exactly as it was (see ScratchArena.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/ScratchArena.h"

namespace list_storage {

struct Heap {
  static constexpr bool kOwning = true;
  template <typename T>
  static T* Allocate(int32_t n) {
    return new T[static_cast<size_t>(n)];
  }
  template <typename T>
  static void Release(T* items) {
    delete[] items;
  }
};

struct Arena {
  static constexpr bool kOwning = false;
  template <typename T>
  static T* Allocate(int32_t n) {
    static_assert(alignof(T) <= 16, "the arena block is only 16-byte aligned");
    static_assert(std::is_trivially_destructible_v<T>, "arena storage is never destroyed");
    // Byte-sized elements ask for a whole number of 4-byte words so that every
    // block the arena hands out stays 4-byte aligned; elements that hold pointers
    // are placed behind 4-byte pads until they are aligned as well.
    const int64_t bytes = static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(T));
    const int64_t request = (bytes + 3) / 4 * 4;
    if (request > INT32_MAX) {
      ScratchArena::Allocate(-1);  // records the failure
      return nullptr;
    }
    if constexpr (alignof(T) > 4) {
      while (ScratchArena::Used() % static_cast<int32_t>(alignof(T)) != 0) {
        if (!ScratchArena::Allocate(4)) return nullptr;
      }
    }
    void* block = ScratchArena::Allocate(static_cast<int32_t>(request));
    if (!block) return nullptr;
    T* items = static_cast<T*>(block);
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
      for (int32_t i = 0; i < n; ++i) ::new (static_cast<void*>(items + i)) T;
    }
    return items;
  }
  template <typename T>
  static void Release(T*) {}
};

}  // namespace list_storage

template <typename T, typename Storage>
class BasicList {
 public:
  // Field order is part of the layout contract (checked below).
  T* items = nullptr;
  int32_t num = 0;
  int32_t size = 0;
  int32_t granularity = 16;

  explicit BasicList(int32_t granularity_ = 16) : granularity(granularity_) {}

  BasicList(const BasicList& other) : granularity(other.granularity) { CopyFrom(other); }

  BasicList(BasicList&& other) noexcept
      : items(other.items), num(other.num), size(other.size), granularity(other.granularity) {
    other.items = nullptr;
    other.num = other.size = 0;
  }

  BasicList& operator=(const BasicList& other) {
    if (this != &other) {
      Release();
      CopyFrom(other);
    }
    return *this;
  }

  BasicList& operator=(BasicList&& other) noexcept {
    if (this != &other) Swap(other);
    return *this;
  }

  ~BasicList()
    requires Storage::kOwning
  {
    Storage::Release(items);
  }
  ~BasicList() = default;

  // Releases (heap) or forgets (arena) the storage; granularity is kept.
  void Clear() { Release(); }

  // Sets the capacity to exactly n; n <= 0 drops the storage. False only when an
  // arena request fails, in which case nothing changed.
  bool Resize(int32_t n) {
    if (n <= 0) {
      Release();
      return true;
    }
    if (n == size) return true;
    T* fresh = Storage::template Allocate<T>(n);
    if (!fresh) return false;
    if (num > n) num = n;
    for (int32_t i = 0; i < num; ++i) fresh[i] = std::move(items[i]);
    Storage::Release(items);
    items = fresh;
    size = n;
    return true;
  }

  // num = n, growing the capacity to n rounded up to a multiple of the
  // granularity when needed; never shrinks. False (num unchanged) on failure.
  bool SetNum(int32_t n) {
    if (size < n) {
      const int32_t m = n + granularity - 1;
      if (!Resize(m - m % granularity)) return false;
    }
    num = n;
    return true;
  }

  // Changes the growth step and refits existing storage to num rounded up to it
  // (an empty list with storage loses it).
  void SetGranularity(int32_t g) {
    granularity = g;
    if (items) {
      int32_t m = num + g - 1;
      m = m - m % g;
      if (m != size) Resize(m);
    }
  }

  // Adds value at the end and returns its index; when full the capacity becomes
  // the next multiple of the granularity. -1 when an arena request fails.
  int32_t Append(const T& value) {
    if (items && num < size) {
      items[num] = value;
      return num++;
    }
    // The value may live in this list's own storage, which growing releases.
    T copy(value);
    if (!items && !Resize(granularity)) return -1;
    if (num == size) {
      const int32_t m = size + granularity;
      if (!Resize(m - m % granularity)) return -1;
    }
    items[num] = std::move(copy);
    return num++;
  }

  // Grows the capacity in one step to what `count` more appends would leave it
  // at. An arena list grown append by append leaves every outgrown block behind
  // in the arena, quadratic in its final length; this gives the same list with
  // one block. False (list unchanged) when an arena request fails.
  bool ReserveForAppends(int32_t count) {
    const int64_t needed = static_cast<int64_t>(num) + count;
    if (needed <= size || granularity <= 0) return true;  // nothing the appends would grow
    // The first growth may start from a capacity off the granularity's multiples,
    // as Append does; from there every step lands on a multiple.
    const int64_t step = granularity;
    int64_t capacity = items ? (size + step) - (size + step) % step : step;
    if (capacity < needed) capacity = (needed + step - 1) / step * step;
    if (capacity > INT32_MAX) return false;
    return Resize(static_cast<int32_t>(capacity));
  }

  // Adds one default element and returns it; when full the capacity grows by
  // exactly one granularity step (not brought to a multiple). Heap lists only.
  T& Alloc()
    requires Storage::kOwning
  {
    if (!items) Resize(granularity);
    if (num == size) Resize(size + granularity);
    items[num] = T();
    return items[num++];
  }

  int32_t FindIndex(const T& value) const {
    for (int32_t i = 0; i < num; ++i) {
      if (items[i] == value) return i;
    }
    return -1;
  }

  void AddUnique(const T& value) {
    if (FindIndex(value) < 0) Append(value);
  }

  // Removes slot i by moving the last element into it; out-of-range i does nothing.
  void RemoveFast(int32_t i) {
    if (i < 0 || i >= num) return;
    --num;
    if (i != num) items[i] = items[num];
  }

  bool Remove(const T& value) {
    const int32_t i = FindIndex(value);
    RemoveFast(i);
    return i >= 0;
  }

  void Swap(BasicList& other) noexcept {
    std::swap(items, other.items);
    std::swap(num, other.num);
    std::swap(size, other.size);
    std::swap(granularity, other.granularity);
  }

  T& operator[](int32_t i) { return items[i]; }
  const T& operator[](int32_t i) const { return items[i]; }

  T* begin() { return items; }
  T* end() { return items + num; }
  const T* begin() const { return items; }
  const T* end() const { return items + num; }

 private:
  void Release() {
    Storage::Release(items);
    items = nullptr;
    num = size = 0;
  }

  // Same num, size and granularity as the source; elements assigned one by one so
  // that a list of lists is copied deeply. An arena copy that cannot get storage
  // stays empty.
  void CopyFrom(const BasicList& other) {
    granularity = other.granularity;
    if (other.size == 0) return;
    T* fresh = Storage::template Allocate<T>(other.size);
    if (!fresh) return;
    items = fresh;
    size = other.size;
    num = other.num;
    for (int32_t i = 0; i < num; ++i) items[i] = other.items[i];
  }
};

template <typename T>
using List = BasicList<T, list_storage::Heap>;

template <typename T>
using ArenaList = BasicList<T, list_storage::Arena>;

static_assert(std::is_standard_layout_v<List<int32_t>>);
static_assert(offsetof(List<int32_t>, items) == 0);
static_assert(offsetof(List<int32_t>, num) == sizeof(void*));
static_assert(offsetof(List<int32_t>, size) == sizeof(void*) + 4);
static_assert(offsetof(List<int32_t>, granularity) == sizeof(void*) + 8);
static_assert(std::is_trivially_destructible_v<ArenaList<int32_t>>);
