// Host 4x4 double matrix. Points are row vectors: p' = p * M, with the translation
// in the last row, so a child's world matrix is local * parentWorld.
#pragma once

class MMatrix {
 public:
  double matrix[4][4];

  MMatrix();  // identity
  explicit MMatrix(const double m[4][4]);

  static MMatrix translation(double x, double y, double z);
  static MMatrix scaling(double sx, double sy, double sz);
  static MMatrix rotationZ(double radians);

  double operator()(unsigned int row, unsigned int col) const { return matrix[row][col]; }
  double& operator()(unsigned int row, unsigned int col) { return matrix[row][col]; }
  const double* operator[](unsigned int row) const { return matrix[row]; }

  MMatrix operator*(const MMatrix& o) const;
  bool operator==(const MMatrix& o) const;
  bool operator!=(const MMatrix& o) const { return !(*this == o); }
  bool isEquivalent(const MMatrix& o, double tolerance = 1e-10) const;

  // General inverse by Gauss-Jordan elimination with partial pivoting; a singular
  // matrix gives the identity.
  MMatrix inverse() const;
  MMatrix transpose() const;
  double det4x4() const;
};
