// Host axis-aligned bounding box of doubles; empty until the first expand.
#pragma once

#include "maya/MPoint.h"

class MBoundingBox {
 public:
  MBoundingBox() = default;
  MBoundingBox(const MPoint& corner1, const MPoint& corner2);

  // Resets the corners along with the flag, so min() and max() do not return the old extent.
  void clear() { empty_ = true; min_ = max_ = MPoint(); }
  void expand(const MPoint& p);
  void expand(const MBoundingBox& box);
  bool contains(const MPoint& p) const;
  bool isEmpty() const { return empty_; }

  MPoint min() const { return min_; }
  MPoint max() const { return max_; }
  MPoint center() const { return {(min_.x + max_.x) * 0.5, (min_.y + max_.y) * 0.5, (min_.z + max_.z) * 0.5}; }
  // Zero for an empty box too, since both corners are then equal; isEmpty() tells the cases apart.
  double width() const { return max_.x - min_.x; }
  double height() const { return max_.y - min_.y; }
  double depth() const { return max_.z - min_.z; }

 private:
  bool empty_ = true;
  MPoint min_, max_;
};
