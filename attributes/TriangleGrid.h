// A uniform grid over the boxes of a triangle soup, for finding the triangles
// near a small box.
//
// Each triangle is listed in every cell its box, grown by the margin, meets;
// cells are about as many as triangles, cubes over the soup's box, at most
// kMaxGridCells. Lists are offsets into one array (cell k's triangles are
// cellTriangles[cellStart[k] .. cellStart[k + 1])).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Vec.h"

namespace attributes {

inline constexpr int64_t kMaxGridCells = int64_t{1} << 21;

class TriangleGrid {
 public:
  TriangleGrid(const std::vector<std::array<Vec3d, 3>>& triangles, double margin);

  // The triangles whose grown boxes share a cell with [low, high], each once, ascending.
  void Near(const Vec3d& low, const Vec3d& high, std::vector<int32_t>& out) const;

 private:
  std::array<int64_t, 3> CellOf(const Vec3d& p) const;

  Vec3d origin_;
  double cellSize_ = 1.0;
  std::array<int64_t, 3> cells_ = {1, 1, 1};
  std::vector<int64_t> cellStart_;
  std::vector<int32_t> cellTriangles_;
};

}  // namespace attributes
