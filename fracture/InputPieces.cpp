#include "fracture/InputPieces.h"

#include <algorithm>
#include <cstring>

#include "core/OrderedParallel.h"
#include "core/ScratchArena.h"
#include "fracture/Fracture.h"
#include "fracture/Weld.h"
#include "fracture/WeldCarry.h"
#include "maya/MPlane.h"

namespace {

// Where along its longest side a piece is cut: a little off the middle, so that
// the cut misses the vertices of meshes built symmetrically about their centre
// (a plane through vertices and along edges is the clipper's hardest case).
constexpr double kCutFraction = 0.5137;

struct Mesh {
  const MPointArray& points;
  const MIntArray& triangleVertices;
  const uint8_t* capFlags;  // null: all 0
  const std::vector<IndexPair>& weldPairs;
};

// Every weld pair of the points, as FindWeldPairs gives them.
std::vector<IndexPair> AllWeldPairs(const MPointArray& points) {
  std::vector<int32_t> all(points.length());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
  return FindWeldPairsOfNewPoints(points, all, 0);
}

// The mesh clipped to the side of the plane it keeps, into `piece`, with its weld
// pairs. False when the tables do not fit even the largest arena.
bool ClipInto(const Mesh& mesh, const MPlane& plane, InputPiece& piece) {
  for (;;) {
    ScratchArena::Reset();
    piece.points = mesh.points;
    piece.triangleVertices = mesh.triangleVertices;
    WeldCarry carry{mesh.weldPairs, static_cast<int32_t>(mesh.points.length())};
    const int32_t triangles = static_cast<int32_t>(mesh.triangleVertices.length() / 3u);
    ArenaList<uint8_t> flags(triangles > 0 ? triangles : 1);
    bool left = false;
    if (flags.Resize(triangles)) {
      flags.num = triangles;
      if (triangles > 0) {
        if (mesh.capFlags) {
          std::memcpy(flags.items, mesh.capFlags, static_cast<size_t>(triangles));
        } else {
          std::memset(flags.items, 0, static_cast<size_t>(triangles));
        }
      }
      left = ClipMeshByPlane(piece.points, piece.triangleVertices, flags, plane, nullptr, &carry);
    }
    if (!ScratchArena::Exhausted()) {
      if (!left) {
        piece.points.clear();
        piece.triangleVertices.clear();
        flags.num = 0;
      }
      piece.capFlags.assign(flags.items, flags.items + flags.num);
      // A clip that ended before its weld leaves the carry unknown.
      const bool known = carry.pointCount == static_cast<int32_t>(piece.points.length());
      piece.weldPairs = known ? std::move(carry.pairs) : AllWeldPairs(piece.points);
      return true;
    }
    if (!ScratchArena::Grow()) return false;
  }
}

// One half of a piece: `above` keeps the side beyond the cut. `done` is false
// when the piece is not to be cut (small or thin enough) or the clip did not fit.
struct Half {
  bool done = false;
  InputPiece piece;
};

Half CutHalf(const InputPiece& parent, const Mesh& mesh, double overlap, bool above) {
  Half half;
  const Vec3d extent = parent.box.hi - parent.box.lo;
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  if (static_cast<int32_t>(mesh.triangleVertices.length() / 3u) <= InputPieces::kLeafTriangles ||
      extent[axis] < 3.0 * overlap) {
    return half;
  }
  const double cut = parent.box.lo[axis] + kCutFraction * extent[axis];
  double normal[3] = {0.0, 0.0, 0.0};
  normal[axis] = 1.0;
  MPlane keep;
  half.piece.box = parent.box;
  if (above) {
    const double bottom = cut - 0.5 * overlap;
    keep.setPlane(-normal[0], -normal[1], -normal[2], bottom);
    half.piece.box.lo[axis] = bottom;
  } else {
    const double top = cut + 0.5 * overlap;
    keep.setPlane(normal[0], normal[1], normal[2], -top);
    half.piece.box.hi[axis] = top;
  }
  half.done = ClipInto(mesh, keep, half.piece);
  return half;
}

}  // namespace

InputPieces::InputPieces(const MPointArray& points, const MIntArray& triangleVertices, double margin, double overlap,
                         int threads) {
  overlap = std::max(overlap, 4.0 * margin);
  if (points.length() == 0) return;
  InputPiece root;
  root.box = RootBox(points, margin);
  root.weldPairs = AllWeldPairs(points);
  pieces_.push_back(root);

  // Level by level: both halves of every piece of one level are cut in parallel,
  // and the tree is only appended to between levels, never while a worker reads it.
  const int32_t capacity = ScratchArena::Capacity();
  std::vector<int32_t> level = {0};
  for (int depth = 0; depth < kMaxDepth && !level.empty(); ++depth) {
    const int32_t jobs = 2 * static_cast<int32_t>(level.size());
    std::vector<Half> halves(static_cast<size_t>(jobs));
    ForEachInOrder<Half>(
        jobs, std::min<int>(threads, jobs), [capacity] { ScratchArena::Open(capacity); },
        [] { ScratchArena::Close(); },
        [&](int32_t j) {
          const int32_t index = level[static_cast<size_t>(j / 2)];
          const InputPiece& parent = pieces_[static_cast<size_t>(index)];
          const Mesh mesh = index == 0 ? Mesh{points, triangleVertices, nullptr, parent.weldPairs}
                                       : Mesh{parent.points, parent.triangleVertices, parent.capFlags.data(),
                                              parent.weldPairs};
          return CutHalf(parent, mesh, overlap, j % 2 == 1);
        },
        [&](int32_t j, Half& half) { halves[static_cast<size_t>(j)] = std::move(half); });
    std::vector<int32_t> next;
    for (size_t i = 0; i < level.size(); ++i) {
      Half& below = halves[2 * i];
      Half& above = halves[2 * i + 1];
      if (!below.done || !above.done) continue;
      const int32_t first = static_cast<int32_t>(pieces_.size());
      pieces_[static_cast<size_t>(level[i])].children[0] = first;
      pieces_[static_cast<size_t>(level[i])].children[1] = first + 1;
      pieces_.push_back(std::move(below.piece));
      pieces_.push_back(std::move(above.piece));
      next.push_back(first);
      next.push_back(first + 1);
    }
    level = std::move(next);
  }
  ScratchArena::Reset();
}

Box3d InputPieces::RootBox(const MPointArray& points, double margin) {
  Box3d box;
  for (unsigned i = 0; i < points.length(); ++i) box.Add(Vec3d(points[i].x, points[i].y, points[i].z));
  return box.Grown(2.0 * margin);
}

int32_t InputPieces::PieceHolding(const Box3d& box) const {
  if (pieces_.empty()) return 0;
  const Box3d clipped = Intersection(box, pieces_[0].box);
  int32_t piece = 0;
  for (;;) {
    const InputPiece& p = pieces_[static_cast<size_t>(piece)];
    if (p.children[0] < 0) return piece;
    if (Contains(pieces_[static_cast<size_t>(p.children[0])].box, clipped)) {
      piece = p.children[0];
    } else if (Contains(pieces_[static_cast<size_t>(p.children[1])].box, clipped)) {
      piece = p.children[1];
    } else {
      return piece;
    }
  }
}
