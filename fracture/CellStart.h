// Where the cutting of a seed's cell starts. The literal way is a copy of the
// whole input; a cell that cannot reach most of the input starts from less, and
// ends as the same solid, only triangulated differently:
//   box inside   the cell's box no input triangle reaches and a ray shows inside
//                a closed input: the box alone (the input would only be cut away),
//                built directly as the convex polytope (ConvexFragment.h)
//   box outside  the same, outside: nothing (checked by building the polytope)
//   piece        the smallest piece of the input (InputPieces) whose box holds
//                the cell's part of the input's box: the cell's box clipped to
//                the input's box, cut exactly by the cell planes (ConvexCell.h)
// Each is taken only once proven: cut by the cell planes, the start's box must
// lose every face (ClearOfBoxFaces; for a piece, the exact cut must also stay
// clear of the cell box's faces, so that the cell lies in its box); otherwise
// the cell is cut from the whole input. Super-tetrahedron corners and cells with an undefined circumcentre
// always start from the whole input, as do all cells of an input that is not
// closed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/List.h"
#include "core/Vec.h"
#include "delaunay/Tetrahedron.h"
#include "fracture/InputPieces.h"
#include "fracture/SurfaceIndex.h"
#include "maya/MIntArray.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

enum class CellStart { kWholeInput, kBoxInside, kBoxOutside, kPiece };

// How far a cell's box reaches beyond its Voronoi vertices (and the gap), in
// scene units: well beyond the 0.02 weld, so that no merge joins what is left
// of a start's box face with a point of the cell, and every face is cut away.
inline constexpr double kCellBoxMargin = 0.25;

struct StartChoice {
  CellStart start = CellStart::kWholeInput;
  Box3d box;          // the box whose faces must be cut away: the cell's, or the piece's
  int32_t piece = 0;  // for kPiece
};

struct CellStartInputs {
  const List<Vec3d>& seeds;
  const List<Tetrahedron>& tetrahedra;
  const List<List<int32_t>>& incidence;
  float shrinking;
  const SurfaceIndex* surface;  // null: every cell starts from the whole input
  const InputPieces* pieces;    // null: no piece starts
};

StartChoice ChooseCellStart(int32_t s, const CellStartInputs& in);

// The planes of seed s's cell in neighbour order (Delaunay neighbours without a
// defined plane left out): the planes the driver cuts the cell by. planeNeighbours,
// when given, receives the neighbour of each plane.
std::vector<MPlane> CellPlanes(int32_t s, const CellStartInputs& in, std::vector<int32_t>* planeNeighbours = nullptr);

// The box of seed s's cell grown by kCellBoxMargin and the gap: the box of the
// circumcentres of the live tetrahedra around it. False for a super-tetrahedron
// corner (its cell is unbounded) and when a circumcentre is undefined.
bool CellBox(int32_t s, const CellStartInputs& in, Box3d& box);


// The working mesh of a piece start, for the clipper: a copy of the piece with
// its markers. False when the arena cannot hold the markers. (The box starts are
// built as convex polytopes, ConvexFragment.h.)
bool ReadPieceMesh(const InputPiece& piece, MPointArray& points, MIntArray& triangleVertices,
                   ArenaList<uint8_t>& capFlags);

// True when every point lies at least half the margin inside the box: nothing
// of the box's faces survived, so the cell's part of the input lies in the box.
bool ClearOfBoxFaces(const MPointArray& points, const Box3d& box);
