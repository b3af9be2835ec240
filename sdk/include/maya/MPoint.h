// Host homogeneous point of doubles; the system creates points with w = 1.
#pragma once

#include "maya/MVector.h"

class MMatrix;

class MPoint {
 public:
  double x = 0.0, y = 0.0, z = 0.0, w = 1.0;

  MPoint() = default;
  MPoint(double x_, double y_, double z_ = 0.0, double w_ = 1.0) : x(x_), y(y_), z(z_), w(w_) {}
  // w keeps its default of 1, so the vector becomes a position that a translation moves.
  explicit MPoint(const MVector& v) : x(v.x), y(v.y), z(v.z) {}

  // No range check: an index above 2 gives w.
  double operator[](unsigned int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  double& operator[](unsigned int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

  // Subtracts the stored coordinates without dividing by w: (2,0,0,2) minus (1,0,0,1) gives
  // (1,0,0).
  MVector operator-(const MPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
  // The result keeps this point's w, and the vector is not scaled by it.
  MPoint operator+(const MVector& v) const { return {x + v.x, y + v.y, z + v.z, w}; }
  MPoint operator-(const MVector& v) const { return {x - v.x, y - v.y, z - v.z, w}; }
  MPoint& operator+=(const MVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
  // Exact and componentwise, so (1,0,0,1) and (2,0,0,2) differ although they describe the same
  // homogeneous position.
  bool operator==(const MPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const MPoint& o) const { return !(*this == o); }

  double distanceTo(const MPoint& o) const;
  bool isEquivalent(const MPoint& o, double tolerance = 1e-10) const;

  // Row vector times matrix: p' = p * M (translation in the last row).
  MPoint operator*(const MMatrix& m) const;
};

// Defined here because MVector.h only forward-declares MPoint, and the body needs the complete
// type.
inline MVector::MVector(const MPoint& p) : x(p.x), y(p.y), z(p.z) {}
