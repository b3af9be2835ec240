// Grid of triangle boxes: counted, then filled (two passes over the same cells).
#include "attributes/TriangleGrid.h"

#include <algorithm>
#include <cmath>

namespace attributes {
namespace {

void GrownBox(const std::array<Vec3d, 3>& t, double margin, Vec3d& low, Vec3d& high) {
  low = {std::min({t[0].x, t[1].x, t[2].x}) - margin, std::min({t[0].y, t[1].y, t[2].y}) - margin,
         std::min({t[0].z, t[1].z, t[2].z}) - margin};
  high = {std::max({t[0].x, t[1].x, t[2].x}) + margin, std::max({t[0].y, t[1].y, t[2].y}) + margin,
          std::max({t[0].z, t[1].z, t[2].z}) + margin};
}

}  // namespace

// Builds the lists as a counting sort: pass 0 counts the entries of each cell, a running sum turns
// counts into offsets, and pass 1 writes the triangle indices.
TriangleGrid::TriangleGrid(const std::vector<std::array<Vec3d, 3>>& triangles, double margin) {
  if (triangles.empty()) {
    // Two zero offsets describe the single default cell as an empty list.
    cellStart_.assign(2, 0);
    return;
  }
  Vec3d low, high, tLow, tHigh;
  GrownBox(triangles[0], margin, low, high);
  for (const auto& t : triangles) {
    GrownBox(t, margin, tLow, tHigh);
    low = {std::min(low.x, tLow.x), std::min(low.y, tLow.y), std::min(low.z, tLow.z)};
    high = {std::max(high.x, tHigh.x), std::max(high.y, tHigh.y), std::max(high.z, tHigh.z)};
  }
  origin_ = low;
  const Vec3d size = high - low;
  // The tiny floor keeps the cell size above zero when the whole box is one point.
  const double extent = std::max({size.x, size.y, size.z, 1e-300});
  const double wanted = static_cast<double>(std::min<int64_t>(static_cast<int64_t>(triangles.size()), kMaxGridCells));
  // Cubes of the size that gives about `wanted` cells over the box, flat boxes counted by their largest side.
  const double volume = std::max(size.x, extent * 1e-3) * std::max(size.y, extent * 1e-3) * std::max(size.z, extent * 1e-3);
  // For 1000 triangles in a 10 x 10 x 10 box this gives cubes of side 1, ten along each axis. The
  // second bound caps an axis at about 256 cells, however uneven the box is.
  cellSize_ = std::max(std::cbrt(volume / wanted), extent / 256.0);
  for (int a = 0; a < 3; ++a) {
    const double side = a == 0 ? size.x : a == 1 ? size.y : size.z;
    // A side of zero length still needs one cell.
    cells_[static_cast<size_t>(a)] = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(side / cellSize_)));
  }
  const int64_t cellCount = cells_[0] * cells_[1] * cells_[2];
  cellStart_.assign(static_cast<size_t>(cellCount) + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<int64_t> filled;
    if (pass == 1) {
      // Counts were stored one slot ahead, so the sum leaves each cell's start in its own slot:
      // counts 2, 0, 3 are held as 0, 2, 0, 3 and become 0, 2, 2, 5.
      for (int64_t k = 0; k < cellCount; ++k) cellStart_[static_cast<size_t>(k) + 1] += cellStart_[static_cast<size_t>(k)];
      cellTriangles_.resize(static_cast<size_t>(cellStart_.back()));
      // A separate write position per cell, so that cellStart_ stays as it is for Near.
      filled.assign(cellStart_.begin(), cellStart_.end() - 1);
    }
    for (size_t t = 0; t < triangles.size(); ++t) {
      GrownBox(triangles[t], margin, tLow, tHigh);
      // Both passes must derive the same cell range, or the second would write past the space
      // counted for a cell.
      const auto first = CellOf(tLow), last = CellOf(tHigh);
      for (int64_t z = first[2]; z <= last[2]; ++z) {
        for (int64_t y = first[1]; y <= last[1]; ++y) {
          for (int64_t x = first[0]; x <= last[0]; ++x) {
            // x runs fastest, then y, then z; Near uses the same formula. With 4 x 3 x 2 cells,
            // cell (1, 2, 1) is (1 * 3 + 2) * 4 + 1 = 21.
            const size_t cell = static_cast<size_t>((z * cells_[1] + y) * cells_[0] + x);
            if (pass == 0) {
              ++cellStart_[cell + 1];
            } else {
              cellTriangles_[static_cast<size_t>(filled[cell]++)] = static_cast<int32_t>(t);
            }
          }
        }
      }
    }
  }
}

std::array<int64_t, 3> TriangleGrid::CellOf(const Vec3d& p) const {
  const double at[3] = {p.x - origin_.x, p.y - origin_.y, p.z - origin_.z};
  std::array<int64_t, 3> cell;
  for (size_t a = 0; a < 3; ++a) {
    // Points outside the grid go to the nearest edge cell. The index is limited while still a
    // double, since converting one too large for int64_t is undefined; a non-finite index becomes
    // cell 0.
    const double index = std::floor(at[a] / cellSize_);
    cell[a] = std::clamp<int64_t>(std::isfinite(index) ? static_cast<int64_t>(std::clamp(index, -1.0, 1e15)) : 0, 0,
                                  cells_[a] - 1);
  }
  return cell;
}

// The result is a list of candidates: sharing a cell does not mean the boxes overlap, and a query
// outside the grid still reads the edge cells. What out held before is discarded.
void TriangleGrid::Near(const Vec3d& low, const Vec3d& high, std::vector<int32_t>& out) const {
  out.clear();
  if (cellTriangles_.empty()) return;
  const auto first = CellOf(low), last = CellOf(high);
  for (int64_t z = first[2]; z <= last[2]; ++z) {
    for (int64_t y = first[1]; y <= last[1]; ++y) {
      for (int64_t x = first[0]; x <= last[0]; ++x) {
        const size_t cell = static_cast<size_t>((z * cells_[1] + y) * cells_[0] + x);
        out.insert(out.end(), cellTriangles_.begin() + cellStart_[cell], cellTriangles_.begin() + cellStart_[cell + 1]);
      }
    }
  }
  // A triangle spanning several of the cells was appended once for each; unique removes only
  // adjacent repeats, so the sort must come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace attributes
