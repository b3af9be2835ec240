#include "fracture/InputPieces.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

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

// Arena bytes a clip is first given per triangle of its mesh: twice what the
// clip of its parent needed per triangle of the parent's mesh (the root's clips,
// which have none: about one and a half times what a sphere's root clip takes).
// A block that turns out too small still grows; the size only saves the
// retries, and as untouched pages of a block cost nothing, erring large is cheap.
constexpr double kArenaMargin = 2.0;
constexpr double kRootArenaBytesPerTriangle = 128.0;

// The mesh clipped to the side of the plane it keeps, into `piece`, with its weld
// pairs, in the calling thread's arena, which is first made large enough for
// `arenaBytes`. False when the tables do not fit even the largest arena; else
// `used`: the arena bytes the clip took.
bool ClipInto(const Mesh& mesh, const MPlane& plane, double arenaBytes, InputPiece& piece, int64_t& used) {
  ScratchArena::Reserve(static_cast<int64_t>(arenaBytes));
  for (;;) {
    ScratchArena::Reset();
    CopyWithRoomForSplits(mesh.points, piece.points);
    CopyWithRoomForSplits(mesh.triangleVertices, piece.triangleVertices);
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
      used = ScratchArena::Used();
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

// A piece while the tree is cut: its clip's arena use and the pieces its two
// halves became (-1 for a half not cut or whose clip did not fit).
struct Node {
  InputPiece piece;
  int depth = 0;
  int32_t meshTriangles = 0;  // of the mesh it was clipped from
  int64_t arenaUsed = 0;      // by that clip
  int32_t halves[2] = {-1, -1};
};

// One half of a node to cut: `above` keeps the side beyond the cut.
struct HalfJob {
  int32_t node = -1;
  bool above = false;
};

// The plane that keeps one half of a piece of box `box`, and that half's box.
MPlane HalfPlane(const Box3d& box, double overlap, bool above, Box3d& halfBox) {
  const Vec3d extent = box.hi - box.lo;
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  const double cut = box.lo[axis] + kCutFraction * extent[axis];
  double normal[3] = {0.0, 0.0, 0.0};
  normal[axis] = 1.0;
  MPlane keep;
  halfBox = box;
  if (above) {
    const double bottom = cut - 0.5 * overlap;
    keep.setPlane(-normal[0], -normal[1], -normal[2], bottom);
    halfBox.lo[axis] = bottom;
  } else {
    const double top = cut + 0.5 * overlap;
    keep.setPlane(normal[0], normal[1], normal[2], -top);
    halfBox.hi[axis] = top;
  }
  return keep;
}

// Whether a piece is cut at all: its mesh has more than kLeafTriangles, its box's
// longest side spans three overlaps, and it lies above kMaxDepth.
bool IsCut(const Box3d& box, int32_t triangles, int depth, double overlap) {
  const Vec3d extent = box.hi - box.lo;
  const double longest = std::max(extent.x, std::max(extent.y, extent.z));
  return depth < InputPieces::kMaxDepth && triangles > InputPieces::kLeafTriangles && longest >= 3.0 * overlap;
}

int32_t TriangleCount(const MIntArray& triangleVertices) {
  return static_cast<int32_t>(triangleVertices.length() / 3u);
}

}  // namespace

InputPieces::InputPieces(const MPointArray& points, const MIntArray& triangleVertices, double margin, double overlap,
                         int threads) {
  overlap = std::max(overlap, 4.0 * margin);
  if (points.length() == 0) return;
  // Both halves of a piece are cut as soon as the piece is, each on whichever
  // worker is free, into nodes numbered as they finish; the nodes are read by
  // their halves' jobs while other jobs append, so the deque (whose elements
  // never move) is only indexed under the lock. The tree is numbered level by
  // level at the end, the same for every thread count.
  std::deque<Node> nodes(1);
  nodes[0].piece.box = RootBox(points, margin);
  nodes[0].piece.weldPairs = AllWeldPairs(points);
  std::mutex mutex;
  std::vector<HalfJob> first;
  if (IsCut(nodes[0].piece.box, TriangleCount(triangleVertices), 0, overlap)) first = {{0, false}, {0, true}};
  const int32_t callerCapacity = ScratchArena::Capacity();
  ForEachInTree<HalfJob>(
      std::move(first), threads, [callerCapacity] { ScratchArena::Open(callerCapacity); },
      [] { ScratchArena::Close(); },
      [&](HalfJob& job, const std::function<void(HalfJob)>& queue) {
        Node* parent = nullptr;
        {
          std::lock_guard<std::mutex> lock(mutex);
          parent = &nodes[static_cast<size_t>(job.node)];
        }
        const bool root = job.node == 0;
        const Mesh mesh = root ? Mesh{points, triangleVertices, nullptr, parent->piece.weldPairs}
                               : Mesh{parent->piece.points, parent->piece.triangleVertices,
                                      parent->piece.capFlags.data(), parent->piece.weldPairs};
        Node half;
        half.depth = parent->depth + 1;
        half.meshTriangles = TriangleCount(mesh.triangleVertices);
        const double bytesPerTriangle =
            root ? kRootArenaBytesPerTriangle
                 : kArenaMargin * static_cast<double>(parent->arenaUsed) / std::max(parent->meshTriangles, 1);
        const MPlane keep = HalfPlane(parent->piece.box, overlap, job.above, half.piece.box);
        if (!ClipInto(mesh, keep, bytesPerTriangle * half.meshTriangles, half.piece, half.arenaUsed)) return;
        const bool cut = IsCut(half.piece.box, TriangleCount(half.piece.triangleVertices), half.depth, overlap);
        int32_t index = -1;
        {
          std::lock_guard<std::mutex> lock(mutex);
          index = static_cast<int32_t>(nodes.size());
          nodes.push_back(std::move(half));
          parent->halves[job.above ? 1 : 0] = index;
        }
        if (cut) {
          queue(HalfJob{index, false});
          queue(HalfJob{index, true});
        }
      });
  ScratchArena::Reset();

  // Level by level: a piece whose halves both fit is cut into them, appended
  // together; a half whose sibling did not fit is dropped with all below it.
  std::vector<int32_t> nodeOfPiece = {0};
  pieces_.push_back(std::move(nodes[0].piece));
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const Node& node = nodes[static_cast<size_t>(nodeOfPiece[i])];
    if (node.halves[0] < 0 || node.halves[1] < 0) continue;
    const int32_t firstChild = static_cast<int32_t>(pieces_.size());
    pieces_[i].children[0] = firstChild;
    pieces_[i].children[1] = firstChild + 1;
    for (const int32_t h : node.halves) {
      nodeOfPiece.push_back(h);
      pieces_.push_back(std::move(nodes[static_cast<size_t>(h)].piece));
    }
  }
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
