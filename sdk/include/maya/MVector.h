// Host 3D vector of doubles.
#pragma once

#include <cmath>

#include "maya/MStatus.h"

class MPoint;
class MMatrix;

class MVector {
 public:
  double x = 0.0, y = 0.0, z = 0.0;

  MVector() = default;
  MVector(double x_, double y_, double z_ = 0.0) : x(x_), y(y_), z(z_) {}
  // Takes x, y and z of the point; w is ignored.
  MVector(const MPoint& p);

  double operator[](unsigned int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](unsigned int i) { return i == 0 ? x : (i == 1 ? y : z); }

  MVector operator+(const MVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
  MVector operator-(const MVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
  MVector operator-() const { return {-x, -y, -z}; }
  MVector operator*(double s) const { return {x * s, y * s, z * s}; }
  MVector operator/(double s) const { return {x / s, y / s, z / s}; }
  friend MVector operator*(double s, const MVector& v) { return v * s; }
  // Dot product.
  double operator*(const MVector& o) const { return x * o.x + y * o.y + z * o.z; }
  // Cross product.
  MVector operator^(const MVector& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  MVector& operator+=(const MVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
  MVector& operator-=(const MVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  MVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  bool operator==(const MVector& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const MVector& o) const { return !(*this == o); }

  double length() const { return std::sqrt(x * x + y * y + z * z); }
  // Unit length in place; a zero vector stays zero.
  MStatus normalize();
  MVector normal() const;
  bool isEquivalent(const MVector& o, double tolerance = 1e-10) const;

  // Row vector times matrix, ignoring the translation row.
  MVector operator*(const MMatrix& m) const;
};
