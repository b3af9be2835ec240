// The input cut once per evaluation into nested boxes, so that a cell can start
// from the smallest piece of the input that holds everything of the input it
// can reach, instead of from the whole input.
//
// The pieces form a binary tree: the root is the input's box grown by twice the
// margin; every piece with more than kLeafTriangles triangles is cut across its
// longest side into two that overlap by `overlap` (about a cell box's size, so
// that a cell near the cut still fits one of them), each the parent clipped by
// one plane with ClipMeshByPlane (so closed by a cap where it was cut, cap
// triangles marked 1), which carries the parent's weld pairs on to it. A piece is
// the input within its box. Cutting stops where
// the two would be hardly smaller than their parent (side below three times the
// overlap), where a clip does not fit the largest arena, and at kMaxDepth. The
// tree is only read once built (safe to share between threads).
#pragma once

#include <cstdint>
#include <vector>

#include "fracture/MergePairs.h"
#include "fracture/SurfaceIndex.h"
#include "maya/MIntArray.h"
#include "maya/MPointArray.h"

// A copy of a mesh array with room for what a clip appends (the points and
// triangles of the edges it splits, a small share of a large mesh): a copy of
// exactly its size would be reallocated, copied again and faulted in afresh on
// the first append.
template <typename Array>
void CopyWithRoomForSplits(const Array& from, Array& to) {
  to.values().clear();
  to.values().reserve(from.values().size() + from.values().size() / 16 + 1024);
  to.values().assign(from.values().begin(), from.values().end());
}

struct InputPiece {
  Box3d box;
  MPointArray points;
  MIntArray triangleVertices;
  std::vector<uint8_t> capFlags;  // one marker per triangle, 1 on the cuts
  // Its weld pairs, as FindWeldPairs orders them (the root's: the input's),
  // carried from its parent's clip; the seeds that start from it begin with them.
  std::vector<IndexPair> weldPairs;
  int32_t children[2] = {-1, -1};  // below and above the cut; -1 for a leaf
};

class InputPieces {
 public:
  // Small: it is the size rule that mostly ends the cutting. A mesh of a few
  // thousand triangles is cut too, so that its surface cells start from a piece
  // about their size rather than from the whole input (the peer kit's meshes at
  // 500 and 2000 seeds: 10-30 % less time per fragment); its first cut then no
  // longer crosses the whole mesh, where a few long triangles (the fans of a
  // cylinder's ends) gave caps of a thousand rim points that stayed open.
  static constexpr int32_t kLeafTriangles = 64;
  static constexpr int kMaxDepth = 24;

  // margin: how far the root's box reaches beyond the input's. overlap: how far
  // the two halves of a piece reach across its cut, at least 4 margins. threads:
  // workers cutting the halves of the pieces as soon as each piece is cut (with
  // 1, the calling thread, in its arena, which stays as large as the clips made
  // it), each in an arena opened at the caller's capacity and reopened larger
  // before a clip whose parent's clip says it would not fit. Whether a clip fits
  // depends only on the largest block it may grow to (ScratchArena::Grow), so
  // the tree is the same for any thread count.
  InputPieces(const MPointArray& points, const MIntArray& triangleVertices, double margin, double overlap,
              int threads);

  // The deepest piece whose box holds `box` clipped to the root's box; 0 (the
  // root, the input itself, whose mesh is not stored) when no child holds it.
  int32_t PieceHolding(const Box3d& box) const;

  // The root's box: the points' box grown by twice the margin.
  static Box3d RootBox(const MPointArray& points, double margin);

  const InputPiece& Piece(int32_t i) const { return pieces_[static_cast<size_t>(i)]; }
  int32_t Count() const { return static_cast<int32_t>(pieces_.size()); }

 private:
  std::vector<InputPiece> pieces_;
};
