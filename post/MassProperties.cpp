// Volume, first and second moments summed over the tetrahedra (centre, a, b, c).
#include "post/MassProperties.h"

#include <algorithm>
#include <cmath>

namespace post {

MassProperties ComputeMassProperties(const MeshSpan& mesh, double density) {
  MassProperties result;
  result.density = density;
  if (mesh.points.empty()) return result;
  result.boxMin = result.boxMax = mesh.points[0];
  for (const Vec3d& p : mesh.points) {
    for (int a = 0; a < 3; ++a) {
      result.boxMin[a] = std::min(result.boxMin[a], p[a]);
      result.boxMax[a] = std::max(result.boxMax[a], p[a]);
    }
  }
  const Vec3d reference = (result.boxMin + result.boxMax) * 0.5;

  double sixVolume = 0.0;
  Vec3d firstMoment;  // times 24: each tetrahedron adds det * (a + b + c)
  double second[3][3] = {};  // times 120: each adds det * (a a^T + b b^T + c c^T + s s^T), s = a + b + c
  double doubleArea = 0.0;
  for (const std::array<int, 3>& tri : mesh.triangles) {
    const Vec3d a = mesh.points[static_cast<size_t>(tri[0])] - reference;
    const Vec3d b = mesh.points[static_cast<size_t>(tri[1])] - reference;
    const Vec3d c = mesh.points[static_cast<size_t>(tri[2])] - reference;
    doubleArea += Length(Cross(b - a, c - a));
    const double det = Dot(a, Cross(b, c));
    sixVolume += det;
    const Vec3d s = a + b + c;
    firstMoment = firstMoment + s * det;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) second[i][j] += det * (a[i] * a[j] + b[i] * b[j] + c[i] * c[j] + s[i] * s[j]);
    }
  }
  result.surfaceArea = doubleArea / 2.0;
  result.volume = sixVolume / 6.0;
  result.mass = density * result.volume;
  if (result.volume == 0.0 || !std::isfinite(result.volume)) {
    result.centroid = reference;
    return result;
  }
  const Vec3d offset = firstMoment / (4.0 * sixVolume);  // centroid - reference
  result.centroid = reference + offset;
  // Covariance about the centroid: the second moment about the reference less
  // the volume times the offset's outer product (parallel axis theorem).
  double covariance[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) covariance[i][j] = second[i][j] / 120.0 - result.volume * offset[i] * offset[j];
  }
  const double trace = covariance[0][0] + covariance[1][1] + covariance[2][2];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      result.inertia[static_cast<size_t>(i)][static_cast<size_t>(j)] =
          density * ((i == j ? trace : 0.0) - covariance[i][j]);
    }
  }
  return result;
}

}  // namespace post
