// Arithmetic of the host value types.
#include <cmath>
#include <cstdio>

#include "maya/MBoundingBox.h"
#include "maya/MMatrix.h"
#include "maya/MPoint.h"
#include "maya/MStatus.h"
#include "maya/MVector.h"

// Gives status codes their text and implements the arithmetic of vectors, points, matrices and
// bounding boxes. Points and vectors are rows multiplied from the left, so translation sits in row
// 3 of a matrix and the left factor of a matrix product acts first. The matrix factories start
// from the identity that the default constructor writes and change only the elements they need.
// Boxes grow through expand, which relies on the empty flag to tell whether the stored corners
// mean anything yet.
MString MStatus::errorString() const {
  switch (code_) {
    case kSuccess: return "Success";
    case kFailure: return "Failure";
    case kInsufficientMemory: return "Insufficient memory";
    case kInvalidParameter: return "Invalid parameter";
    case kLicenseFailure: return "License failure";
    case kUnknownParameter: return "Unknown parameter";
    case kNotImplemented: return "Not implemented";
    case kNotFound: return "Not found";
    case kEndOfFile: return "End of file";
  }
  return "Unknown status";
}

void MStatus::perror(const MString& context) const {
  // The string returned by errorString() is a temporary that lives until the end of this full
  // expression, so its character pointer stays valid during the call.
  std::fprintf(stderr, "%s: %s\n", context.asChar(), errorString().asChar());
  std::fflush(stderr);
}

MStatus MVector::normalize() {
  const double len = length();
  // A zero-length vector skips the division and stays as it is, and the result is still kSuccess.
  if (len > 0.0) {
    x /= len;
    y /= len;
    z /= len;
  }
  return MStatus::kSuccess;
}

MVector MVector::normal() const {
  MVector v = *this;
  v.normalize();
  return v;
}

bool MVector::isEquivalent(const MVector& o, double tolerance) const {
  return (*this - o).length() <= tolerance;
}

// Row 3 is left out, so translation does not affect a vector.
MVector MVector::operator*(const MMatrix& m) const {
  return {x * m(0, 0) + y * m(1, 0) + z * m(2, 0), x * m(0, 1) + y * m(1, 1) + z * m(2, 1),
          x * m(0, 2) + y * m(1, 2) + z * m(2, 2)};
}

// Only x, y and z count; points that differ in w alone are at distance 0.
double MPoint::distanceTo(const MPoint& o) const {
  const double dx = x - o.x, dy = y - o.y, dz = z - o.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool MPoint::isEquivalent(const MPoint& o, double tolerance) const { return distanceTo(o) <= tolerance; }

// Translation is scaled by w, and the result is not divided by its own w. With w = 1, x = 1 and
// translation(5, 0, 0), r.x = 1 + 1 * 5 = 6.
MPoint MPoint::operator*(const MMatrix& m) const {
  MPoint r;
  r.x = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + w * m(3, 0);
  r.y = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + w * m(3, 1);
  r.z = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + w * m(3, 2);
  r.w = x * m(0, 3) + y * m(1, 3) + z * m(2, 3) + w * m(3, 3);
  return r;
}

MMatrix::MMatrix() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) matrix[r][c] = r == c ? 1.0 : 0.0;
}

MMatrix::MMatrix(const double m[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) matrix[r][c] = m[r][c];
}

MMatrix MMatrix::translation(double x, double y, double z) {
  MMatrix m;
  m.matrix[3][0] = x;
  m.matrix[3][1] = y;
  m.matrix[3][2] = z;
  return m;
}

MMatrix MMatrix::scaling(double sx, double sy, double sz) {
  MMatrix m;
  m.matrix[0][0] = sx;
  m.matrix[1][1] = sy;
  m.matrix[2][2] = sz;
  return m;
}

MMatrix MMatrix::rotationZ(double radians) {
  MMatrix m;
  const double c = std::cos(radians), s = std::sin(radians);
  // The row vector (1, 0, 0) becomes (c, s, 0), so a positive angle turns x towards y.
  m.matrix[0][0] = c;
  m.matrix[0][1] = s;
  m.matrix[1][0] = -s;
  m.matrix[1][1] = c;
  return m;
}

// Order matters: translation(1, 0, 0) * scaling(2, 2, 2) takes the origin to x = 2, the reverse
// order to x = 1.
MMatrix MMatrix::operator*(const MMatrix& o) const {
  MMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += matrix[i][k] * o.matrix[k][j];
      r.matrix[i][j] = sum;
    }
  return r;
}

bool MMatrix::operator==(const MMatrix& o) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (matrix[r][c] != o.matrix[r][c]) return false;
  return true;
}

bool MMatrix::isEquivalent(const MMatrix& o, double tolerance) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(matrix[r][c] - o.matrix[r][c]) > tolerance) return false;
  return true;
}

MMatrix MMatrix::transpose() const {
  MMatrix t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.matrix[r][c] = matrix[c][r];
  return t;
}

// Gauss-Jordan elimination on the matrix with an identity beside it: the row steps that turn the
// left half into the identity turn the right half into the inverse.
MMatrix MMatrix::inverse() const {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = matrix[r][c];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    // Taking the largest remaining entry as pivot limits rounding error and avoids a zero on the
    // diagonal when a lower row can supply another value.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // A singular matrix yields the identity, which the caller cannot tell from a real inverse by
    // the result alone.
    if (a[pivot][col] == 0.0) return MMatrix();
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    const double inv = 1.0 / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      // Copied first, because the loop below overwrites a[r][col].
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  MMatrix result;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) result.matrix[r][c] = a[r][c + 4];
  return result;
}

// Pairs 2x2 minors of rows 0 and 1 with the complementary minors of rows 2 and 3. For scaling(2,
// 3, 4), only s0 * c5 = 6 * 4 = 24 remains.
double MMatrix::det4x4() const {
  const auto& m = matrix;
  const double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1], s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  const double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3], s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  const double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3], s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  const double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3], c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  const double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2], c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  const double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2], c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

// The corners may come in any order, since expand sorts each axis separately.
MBoundingBox::MBoundingBox(const MPoint& corner1, const MPoint& corner2) {
  expand(corner1);
  expand(corner2);
}

void MBoundingBox::expand(const MPoint& p) {
  if (empty_) {
    // The first point becomes both corners; its w is not carried over.
    min_ = max_ = MPoint(p.x, p.y, p.z);
    empty_ = false;
    return;
  }
  min_.x = std::fmin(min_.x, p.x);
  min_.y = std::fmin(min_.y, p.y);
  min_.z = std::fmin(min_.z, p.z);
  max_.x = std::fmax(max_.x, p.x);
  max_.y = std::fmax(max_.y, p.y);
  max_.z = std::fmax(max_.z, p.z);
}

void MBoundingBox::expand(const MBoundingBox& box) {
  // An empty box has no meaningful corners, so merging them would stretch this one wrongly.
  if (box.empty_) return;
  expand(box.min_);
  expand(box.max_);
}

// Faces count as inside, so a box grown from one point contains that point; an empty box contains
// nothing.
bool MBoundingBox::contains(const MPoint& p) const {
  return !empty_ && p.x >= min_.x && p.x <= max_.x && p.y >= min_.y && p.y <= max_.y && p.z >= min_.z &&
         p.z <= max_.z;
}
