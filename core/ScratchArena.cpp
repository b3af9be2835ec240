#include "core/ScratchArena.h"

#include <cstdlib>

thread_local uint8_t* ScratchArena::base_ = nullptr;
thread_local int32_t ScratchArena::capacity_ = 0;
thread_local int32_t ScratchArena::used_ = 0;
thread_local bool ScratchArena::exhausted_ = false;
thread_local int64_t ScratchArena::failedAllocations_ = 0;
std::atomic<int32_t> ScratchArena::configuredCapacity_ = ScratchArena::kDefaultCapacity;

void ScratchArena::SetConfiguredCapacity(int32_t bytes) { configuredCapacity_ = bytes < 0 ? 0 : bytes; }

int32_t ScratchArena::ConfiguredCapacity() { return configuredCapacity_; }

std::atomic<int32_t> ScratchArena::growthLimit_ = ScratchArena::kDefaultGrowthLimit;

void ScratchArena::SetGrowthLimit(int32_t bytes) { growthLimit_ = bytes < 0 ? 0 : bytes; }

int32_t ScratchArena::GrowthLimit() { return growthLimit_; }

bool ScratchArena::Open(int32_t bytes) {
  Close();
  failedAllocations_ = 0;
  exhausted_ = false;
  if (bytes <= 0) {
    capacity_ = 0;
    return false;
  }
  base_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  capacity_ = base_ ? bytes : 0;
  return base_ != nullptr;
}

void ScratchArena::Reset() {
  used_ = 0;
  exhausted_ = false;
}

void ScratchArena::Close() {
  Reset();
  if (base_) {
    std::free(base_);
    base_ = nullptr;
  }
}

void* ScratchArena::Allocate(int32_t n) {
  // 64-bit sums: a request near INT32_MAX must fail, not wrap around.
  const int64_t advance = n >= 0 ? static_cast<int64_t>(n) + n % 4 : -1;
  if (advance < 0 || base_ == nullptr || used_ + advance + 4 >= capacity_) {
    exhausted_ = true;
    ++failedAllocations_;
    return nullptr;
  }
  void* result = base_ + used_;
  used_ += static_cast<int32_t>(advance);
  return result;
}
