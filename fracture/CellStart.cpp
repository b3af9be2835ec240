/*
 * Chooses the start by a chain of tests, each of which falls back to the whole input when it
 * cannot prove its case. The cell's box comes first; if the surface stays out of it, the seed's
 * side settles the start. Otherwise the cell planes bound the cell's part of the input and a piece
 * is sought for that extent. The chosen box is what ClearOfBoxFaces later measures the cut mesh
 * against.
 */
#include "fracture/CellStart.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fracture/ConvexCell.h"
#include "fracture/Fracture.h"

bool CellBox(int32_t s, const CellStartInputs& in, Box3d& box) {
  // The last four seeds are the super-tetrahedron's corners: of 104 seeds, 100 to 103 are refused.
  if (s >= in.seeds.num - 4 || in.incidence[s].num == 0) return false;
  box = Box3d();
  for (const int32_t t : in.incidence[s]) {
    const Tetrahedron& tet = in.tetrahedra[t];
    Vec3d centre;
    double radius = 0.0;
    if (!Circumsphere(in.seeds[tet.vertices[0]], in.seeds[tet.vertices[1]], in.seeds[tet.vertices[2]],
                      in.seeds[tet.vertices[3]], centre, radius)) {
      // Leaving out just this circumcentre could make the box smaller than the cell, so the whole
      // box is given up.
      return false;
    }
    box.Add(centre);
  }
  // The gap shifts every cell plane by its size, so the box grows by it whatever its sign: a gap
  // of -0.5 gives a margin of 0.75.
  const double margin = kCellBoxMargin + std::fabs(static_cast<double>(in.shrinking));
  box = box.Grown(margin);
  return true;
}

std::vector<MPlane> CellPlanes(int32_t s, const CellStartInputs& in, std::vector<int32_t>* planeNeighbours) {
  List<int32_t> neighbours;
  CollectNeighbours(s, in.incidence, in.tetrahedra, neighbours);
  std::vector<MPlane> planes;
  if (planeNeighbours) planeNeighbours->clear();
  for (const int32_t k : neighbours) {
    MPlane plane;
    // Skipping before both appends keeps planes and planeNeighbours aligned by index.
    if (!CellPlane(s, k, in.seeds, in.incidence, in.tetrahedra, in.shrinking, plane)) continue;
    planes.push_back(plane);
    if (planeNeighbours) planeNeighbours->push_back(k);
  }
  return planes;
}

namespace {

// One marker per triangle, copied from the piece's; granularity the count, so
// that appends later grow the list by as much again.
bool CopyMarkers(ArenaList<uint8_t>& capFlags, int32_t count, const uint8_t* from) {
  capFlags.granularity = count > 0 ? count : 1;
  if (!capFlags.Resize(count)) return false;
  capFlags.num = count;
  if (count > 0) std::memcpy(capFlags.items, from, static_cast<size_t>(count));
  return true;
}

}  // namespace

StartChoice ChooseCellStart(int32_t s, const CellStartInputs& in) {
  StartChoice choice;
  Box3d cellBox;
  if (!in.surface || !in.surface->Closed() || !CellBox(s, in, cellBox)) return choice;
  choice.box = cellBox;
  // With no triangle in the box, the whole box lies on the seed's side of the surface. An unsure
  // side falls through to the pieces.
  if (!in.surface->Reaches(cellBox)) {
    switch (in.surface->SideOf(in.seeds[s])) {
      case SurfaceIndex::Side::kInside:
        choice.start = CellStart::kBoxInside;
        return choice;
      case SurfaceIndex::Side::kOutside:
        choice.start = CellStart::kBoxOutside;
        return choice;
      case SurfaceIndex::Side::kUnsure:
        break;
    }
  }
  // A fresh choice is returned from here on because choice already carries the cell's box.
  if (!in.pieces || in.pieces->Count() < 2) return StartChoice{};
  // Only the cell's part of the input's box can hold any of the input.
  const Box3d& rootBox = in.pieces->Piece(0).box;
  const Box3d within = Intersection(cellBox, rootBox);
  Box3d extent;
  if (!ConvexCellExtent(within, CellPlanes(s, in), extent)) return StartChoice{};
  // Where the cell box is the bound, the cell must stay clear of it.
  const double inset = 0.5 * kCellBoxMargin;
  for (int axis = 0; axis < 3; ++axis) {
    // With the cell box starting at 2 and the input at 0, an extent starting below 2.125 is
    // refused; had the cell box started at -1, the input's own box would be the bound and touching
    // it is fine.
    if ((cellBox.lo[axis] > rootBox.lo[axis] && extent.lo[axis] < cellBox.lo[axis] + inset) ||
        (cellBox.hi[axis] < rootBox.hi[axis] && extent.hi[axis] > cellBox.hi[axis] - inset)) {
      return StartChoice{};
    }
  }
  // The clipper's corners may sit a merge distance beyond the exact ones.
  const int32_t piece = in.pieces->PieceHolding(extent.Grown(kCellBoxMargin));
  // Piece 0 is the whole input, so finding it saves nothing.
  if (piece == 0 || in.pieces->Piece(piece).triangleVertices.length() == 0) return StartChoice{};
  choice.start = CellStart::kPiece;
  choice.piece = piece;
  choice.box = in.pieces->Piece(piece).box;
  return choice;
}

bool ReadPieceMesh(const InputPiece& piece, MPointArray& points, MIntArray& triangleVertices,
                   ArenaList<uint8_t>& capFlags) {
  CopyWithRoomForSplits(piece.points, points);
  CopyWithRoomForSplits(piece.triangleVertices, triangleVertices);
  return CopyMarkers(capFlags, static_cast<int32_t>(piece.capFlags.size()), piece.capFlags.data());
}

// A mesh without points passes.
bool ClearOfBoxFaces(const MPointArray& points, const Box3d& box) {
  const double inset = 0.5 * kCellBoxMargin;
  for (unsigned i = 0; i < points.length(); ++i) {
    const MPoint& p = points[i];
    if (p.x < box.lo.x + inset || p.y < box.lo.y + inset || p.z < box.lo.z + inset || p.x > box.hi.x - inset ||
        p.y > box.hi.y - inset || p.z > box.hi.z - inset) {
      return false;
    }
  }
  return true;
}
