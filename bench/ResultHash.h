// The hash a benchmark prints beside its timings, so that a change meant only
// for speed can be seen to leave the result as it was: 64-bit FNV-1a.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct ResultHash {
  uint64_t value = 14695981039346656037ull;

  // FNV-1a steps over `count` values, byte by byte.
  template <typename T>
  void AddBytes(const T* values, size_t count) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values);
    for (size_t i = 0; i < count * sizeof(T); ++i) value = (value ^ bytes[i]) * kPrime;
  }
  // One step over a whole 32-bit word (the tetrahedralization's record hash,
  // whose printed values are compared across versions).
  void AddWord(uint32_t word) { value = (value ^ word) * kPrime; }

  // `prefix` followed by the value in sixteen hexadecimal digits.
  std::string Label(const char* prefix) const {
    char text[64];
    std::snprintf(text, sizeof text, "%s%016llx", prefix, static_cast<unsigned long long>(value));
    return text;
  }

 private:
  static constexpr uint64_t kPrime = 1099511628211ull;
};
