// Plain vector value types of the geometry code.
//
// Vec3f and Vec2f carry single-precision data (kd-tree, ray queries, cap points),
// Vec3d the double-precision seed points of the tetrahedralization. All default to
// zero. The numeric behaviour of each operation is part of the contract: results
// are compared against fixed tolerances elsewhere, so precision is never widened
// or narrowed behind the caller's back.
#pragma once

#include <cmath>

struct Vec3f {
  float x = 0.0f, y = 0.0f, z = 0.0f;

  constexpr Vec3f() = default;
  constexpr Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  // Divides only when the length is at least 1e-5; returns the length.
  float Normalize() {
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len >= 0.00001f) {
      x /= len;
      y /= len;
      z /= len;
    }
    return len;
  }

  friend bool operator==(const Vec3f&, const Vec3f&) = default;
};

inline Vec3f operator+(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f operator-(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f operator*(const Vec3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Length(const Vec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline float Distance(const Vec3f& a, const Vec3f& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const float sum = dx * dx + dy * dy + dz * dz;
  return std::sqrt(sum);
}

struct Vec3d {
  double x = 0.0, y = 0.0, z = 0.0;

  constexpr Vec3d() = default;
  constexpr Vec3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  // Divides only when the length is greater than 0; returns the length.
  double Normalize() {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len > 0.0) {
      x /= len;
      y /= len;
      z /= len;
    }
    return len;
  }

  friend bool operator==(const Vec3d&, const Vec3d&) = default;
};

inline Vec3d operator+(const Vec3d& a, const Vec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d operator-(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d operator*(const Vec3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3d operator/(const Vec3d& a, double s) { return {a.x / s, a.y / s, a.z / s}; }
inline double Dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3d Cross(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// No zero test: a zero vector gives NaN components, as callers that use it expect.
inline Vec3d Normalized(const Vec3d& v) {
  const double len = Length(v);
  return {v.x / len, v.y / len, v.z / len};
}

struct Vec2f {
  float x = 0.0f, y = 0.0f;

  constexpr Vec2f() = default;
  constexpr Vec2f(float x_, float y_) : x(x_), y(y_) {}

  friend bool operator==(const Vec2f&, const Vec2f&) = default;
};

inline Vec2f operator+(const Vec2f& a, const Vec2f& b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2f operator-(const Vec2f& a, const Vec2f& b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2f operator*(const Vec2f& a, float s) { return {a.x * s, a.y * s}; }
