// Storage shared by the host's ordered value arrays (MPointArray, MIntArray, ...).
// Indexing is unchecked, as the host's is.
#pragma once

#include <vector>

#include "maya/MStatus.h"

namespace headless {

template <typename T>
class ValueArray {
 public:
  ValueArray() = default;
  ValueArray(unsigned int n, const T& value) : items_(n, value) {}
  // Copies n elements, so values must point to at least that many and may be released afterwards.
  ValueArray(const T* values, unsigned int n) : items_(values, values + n) {}

  unsigned int length() const { return static_cast<unsigned int>(items_.size()); }
  T& operator[](unsigned int i) { return items_[i]; }
  const T& operator[](unsigned int i) const { return items_[i]; }

  MStatus append(const T& value) {
    items_.push_back(value);
    return MStatus::kSuccess;
  }
  // Growing adds value-initialized elements (0.0 for float) and shrinking drops the tail; growth
  // may reallocate, which invalidates references taken through operator[].
  MStatus setLength(unsigned int n) {
    items_.resize(n);
    return MStatus::kSuccess;
  }
  MStatus remove(unsigned int i) {
    // Also refuses every index on an empty array. Later elements move down one place: removing
    // index 1 from {5, 6, 7} leaves {5, 7}.
    if (i >= items_.size()) return MStatus::kInvalidParameter;
    items_.erase(items_.begin() + i);
    return MStatus::kSuccess;
  }
  MStatus clear() {
    items_.clear();
    return MStatus::kSuccess;
  }
  void reserve(unsigned int n) { items_.reserve(n); }

  const std::vector<T>& values() const { return items_; }
  std::vector<T>& values() { return items_; }

 private:
  std::vector<T> items_;
};

}  // namespace headless
