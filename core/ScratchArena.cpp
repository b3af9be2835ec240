#include "core/ScratchArena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// The objects a thread keeps until its arena closes, in the order they were made.
struct KeptObjects {
  struct Entry {
    void (*destroy)(void*) = nullptr;  // also the key: one function per kept type
    void* object = nullptr;
  };
  Entry entries[ScratchArena::kKeptTypes];
  int count = 0;
};

// One block per thread; constant-initialised, so no thread pays for a start-up hook.
// Kept at 32 bytes: with a larger thread-local block in the plug-in module,
// LeakSanitizer's scan at exit crashed on the module's entry once it was
// unloaded. So the count of failures saturates at 32 bits, and the kept objects'
// slots live on the heap.
struct Block {
  uint8_t* base = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
  int32_t failedAllocations = 0;
  bool exhausted = false;
  KeptObjects* kept = nullptr;
};
static_assert(sizeof(Block) <= 32);
constinit thread_local Block block;

// Blocks of several huge pages are aligned to them and asked to be backed by
// them: a block is touched once per page as it fills, and a large clip filling
// fresh 4 KiB pages spent much of its time in page faults. free() releases both.
constexpr size_t kHugePage = size_t{1} << 21;

void* AllocateBlock(size_t bytes) {
  if (bytes < 4 * kHugePage) return std::malloc(bytes);
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* base = std::aligned_alloc(kHugePage, rounded);
  if (base) madvise(base, rounded, MADV_HUGEPAGE);  // a hint: without it the block is the same, only slower
  return base;
}

// The next capacity of the doubling ladder below the growth limit.
int64_t Doubled(int64_t capacity, int32_t limit) { return capacity > limit / 2 ? limit : 2 * capacity; }

}  // namespace

std::atomic<int32_t> ScratchArena::configuredCapacity_ = ScratchArena::kDefaultCapacity;

void ScratchArena::SetConfiguredCapacity(int32_t bytes) { configuredCapacity_ = bytes < 0 ? 0 : bytes; }

int32_t ScratchArena::ConfiguredCapacity() { return configuredCapacity_; }

std::atomic<int32_t> ScratchArena::growthLimit_ = ScratchArena::kDefaultGrowthLimit;

void ScratchArena::SetGrowthLimit(int32_t bytes) { growthLimit_ = bytes < 0 ? 0 : bytes; }

int32_t ScratchArena::GrowthLimit() { return growthLimit_; }

bool ScratchArena::Open(int32_t bytes) {
  Close();
  block.failedAllocations = 0;
  block.exhausted = false;
  if (bytes <= 0) {
    block.capacity = 0;
    return false;
  }
  block.base = static_cast<uint8_t*>(AllocateBlock(static_cast<size_t>(bytes)));
  block.capacity = block.base ? bytes : 0;
  return block.base != nullptr;
}

bool ScratchArena::Grow() {
  const int32_t limit = GrowthLimit();
  const int32_t capacity = block.capacity;
  if (capacity >= limit) return false;
  if (Open(static_cast<int32_t>(Doubled(capacity, limit)))) return true;
  Open(capacity);
  return false;
}

bool ScratchArena::Reserve(int64_t bytes) {
  const int32_t limit = GrowthLimit();
  const int32_t capacity = block.capacity;
  if (capacity >= bytes || capacity >= limit || capacity <= 0) return false;
  int64_t larger = capacity;
  while (larger < bytes && larger < limit) larger = Doubled(larger, limit);
  if (Open(static_cast<int32_t>(larger))) return true;
  Open(capacity);
  return false;
}

void ScratchArena::Reset() {
  block.used = 0;
  block.exhausted = false;
}

void ScratchArena::Close() {
  Reset();
  if (block.base) {
    std::free(block.base);
    block.base = nullptr;
  }
  if (KeptObjects* kept = block.kept) {
    block.kept = nullptr;
    while (kept->count > 0) {
      const KeptObjects::Entry& entry = kept->entries[--kept->count];
      entry.destroy(entry.object);
    }
    delete kept;
  }
}

void* ScratchArena::FindKept(void (*destroy)(void*)) {
  if (!block.kept) return nullptr;
  for (int i = 0; i < block.kept->count; ++i) {
    if (block.kept->entries[i].destroy == destroy) return block.kept->entries[i].object;
  }
  return nullptr;
}

void ScratchArena::AddKept(void (*destroy)(void*), void* object) {
  if (!block.kept) block.kept = new KeptObjects;
  if (block.kept->count == kKeptTypes) {
    destroy(object);
    throw std::length_error("ScratchArena: more kept types than kKeptTypes");
  }
  block.kept->entries[block.kept->count++] = {destroy, object};
}

void* ScratchArena::Allocate(int32_t n) {
  // 64-bit sums: a request near INT32_MAX must fail, not wrap around.
  const int64_t advance = n >= 0 ? static_cast<int64_t>(n) + n % 4 : -1;
  if (advance < 0 || block.base == nullptr || block.used + advance + 4 >= block.capacity) {
    block.exhausted = true;
    if (block.failedAllocations < INT32_MAX) ++block.failedAllocations;
    return nullptr;
  }
  void* result = block.base + block.used;
  block.used += static_cast<int32_t>(advance);
  return result;
}

const uint8_t* ScratchArena::Base() { return block.base; }
int32_t ScratchArena::Capacity() { return block.capacity; }
int32_t ScratchArena::Used() { return block.used; }
bool ScratchArena::IsOpen() { return block.base != nullptr; }
bool ScratchArena::Exhausted() { return block.exhausted; }
int64_t ScratchArena::FailedAllocations() { return block.failedAllocations; }
