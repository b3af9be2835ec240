// Kd-tree ray accelerator over a triangle soup, and its nearest-hit query.
//
// Build: every inner node cuts its cell by one axis-aligned plane; every leaf
// lists the triangles whose bounding boxes touch its cell (a triangle straddling a
// plane is listed on both sides, one merely touching it too). Planes come from a
// surface-area cost sweep over the triangles' box edges; nodes of 4096 or more
// triangles at depth up to maxDepth / 4 take the median of the centroids instead.
// The tree box is the triangles' box grown by 1e-5 of its extent on every side.
//
// Query: segments walk the tree front to back with a 50-entry stack and stop as
// soon as no unvisited cell can hold a nearer hit. Triangles are two-sided.
//
// Not handled: non-finite vertex coordinates (the sorts need an order), trees
// deeper than 50 levels in a query (the stack would overflow; Build never makes
// one deeper than its maxDepth), and more than 2^30 nodes or leaf entries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Bounds.h"
#include "core/List.h"
#include "core/Vec.h"
#include "sampler/LargePages.h"
#include "sampler/TriangleSoup.h"

namespace Tessivar {

// One node. In an inner node `children` points at two adjacent nodes: [0] the side
// with coordinate <= split, [1] the side above; its triangle list is empty. A leaf
// has children null and lists triangle numbers.
struct KdTreeNode {
  int32_t axis = 0;  // split axis of an inner node: 0 = x, 1 = y, 2 = z
  float split = 0.0f;
  List<int> triangles{1024};
  KdTreeNode* children = nullptr;

  bool IsLeaf() const { return children == nullptr; }
};

// Block pool the tree takes its nodes from: blocks of exactly 2048 nodes, used in
// order; a pair of children never spans two blocks. Nodes are only released all
// together.
class KdNodePool {
 public:
  static constexpr int kBlockSize = 2048;

  // One empty block.
  KdNodePool();

  // Takes `count` (1 or 2) fresh adjacent nodes from the current block, chaining a
  // new block first when the current one has fewer than `count` left.
  KdTreeNode* Take(int count);

  // Releases every block (and every node's triangle list); back to one empty block.
  void Release();

  int NumBlocks() const { return static_cast<int>(blocks_.size()); }
  // Nodes handed out from block b.
  int BlockCount(int b) const { return blocks_[static_cast<size_t>(b)]->count; }
  const KdTreeNode* BlockNodes(int b) const { return blocks_[static_cast<size_t>(b)]->nodes; }

 private:
  struct Block {
    KdTreeNode nodes[kBlockSize];
    int count = 0;
  };
  // The chain in order; the last block is the current one.
  std::vector<std::unique_ptr<Block>> blocks_;
};

// Per-triangle data computed once per build.
struct BuildTriangle {
  Bounds3f bounds;  // box of the three corners
  Vec3f centroid;   // ((p1 + p0) + p2) * 0.33333334
};

// How the surface-area sweep counts triangles per candidate plane. Both give the
// same counts, so the same tree; kLiteral re-walks the straddling triangles for
// every candidate (quadratic) and exists to prove kSorted against it.
enum class SweepMethod { kSorted, kLiteral };

// Query input: the segment from `from` to `to`.
struct RaySegment {
  Vec3f from;
  Vec3f to;
};

// Query output.
struct RayHit {
  int32_t triangle = -1;  // nearest triangle hit, -1 for none
  float t = FLT_MAX;  // distance from `from` along the unit direction (FLT_MAX for none)
  float u = 0.0f;  // barycentric weight of the second corner
  float v = 0.0f;  // barycentric weight of the third corner; the first has 1 - u - v
};

class KdTree {
 public:
  KdTree() = default;
  KdTree(const KdTree&) = delete;
  KdTree& operator=(const KdTree&) = delete;
  virtual ~KdTree() = default;

  // Builds the tree over `soup` (any earlier tree is released first). A node stays
  // a leaf when it has at most maxLeafSize triangles, lies at depth maxDepth (the
  // root has depth 0), no split is cheaper than its leaf cost n, or a child cell
  // would be narrower than 0.002. Always returns true; an empty soup gives one
  // empty leaf and an inverted box that no query enters. The soup must outlive
  // the tree's queries and stay unchanged.
  bool Build(const TriangleSoup<VertexPosition>& soup, int maxDepth, int maxLeafSize,
             SweepMethod method = SweepMethod::kSorted);

  // Nearest triangle of `soup` (the soup the tree was built from; the query reads
  // the copy of its triangles that Build made) met by the segment. Distances are along the unit direction (to - from), so in scene units
  // for segments of at least 1e-5. A segment that misses the tree box returns false
  // and leaves `hit` untouched; otherwise `hit` is reset and then holds the nearest
  // hit with 0 <= t <= |to - from|, and the result tells whether there is one.
  // Among hits at exactly equal t the first one found is kept. Agrees with testing
  // every triangle of the soup by IntersectTriangle over [0, |to - from|].
  bool Intersect(const RaySegment& segment, const TriangleSoup<VertexPosition>& soup, RayHit& hit) const;

  const KdNodePool& Pool() const { return pool_; }

  KdTreeNode* root = nullptr;  // null until Build
  Bounds3f bounds;             // grown box of all triangles; empty until Build

 private:
  struct BuildState;

  // The tree as the query walks it: the same nodes, planes and leaf lists, packed
  // for the cache. Nodes are 8 bytes, in depth-first order with each child pair
  // adjacent. A leaf's triangles are stored together in blocks of four, coordinate
  // by coordinate (four first corners, four p1 - p0, four p2 - p0, exactly as the
  // triangle test computes them), so that a leaf is one contiguous read and four
  // triangles are tested at once. The last block of a leaf is padded with
  // degenerate triangles (zero edges, so det = 0), which the test always misses.
  // A triangle listed in several leaves is stored in each. (Storing each triangle
  // once and listing it by number per leaf is a fifth of the size but slower: the
  // leaf's triangles are then scattered reads.) The blocks, about 200 bytes per
  // triangle of a closed mesh (20 MB for 100k), sit on large pages: leaf reads
  // jump across the whole table, and with 4 KB pages most of them also missed the
  // TLB. The nodes and triangle numbers are small enough for ordinary pages.
  struct QueryNode {
    float split;     // an inner node's plane; a leaf's block count
    uint32_t where;  // inner: (first child index << 2) | axis; leaf: (first block << 2) | 3
  };
  struct alignas(16) QueryBlock {
    float p0[3][4], e1[3][4], e2[3][4];  // [coordinate][lane]
  };

  void BuildNode(KdTreeNode& node, int depth, const Bounds3f& box, size_t edges);
  void BuildQueryLayout(const TriangleSoup<VertexPosition>& soup);

  KdNodePool pool_;
  BuildState* build_ = nullptr;  // during Build only
  std::vector<QueryNode> queryNodes_;
  std::vector<QueryBlock, LargePageAllocator<QueryBlock>> queryBlocks_;
  // Per block lane, the triangle's number in the soup (-1 in padding).
  std::vector<int32_t> blockTriangles_;
  // Largest coordinate magnitude of the tree box, for the query's rounding margin.
  float coordinateMagnitude_ = 0.0f;
};

// Two-sided Moller-Trumbore test in 32-bit floats. Misses when -1e-5 < det < 1e-5
// (segment parallel to the triangle, or a tiny triangle; with a unit `dir`, det is
// twice the area times the cosine between normal and direction). Edges and
// corners count (u, v >= 0, u + v <= 1), and so does t at either end of
// [tNear, tFar]. On a hit, t, u and v are written.
bool IntersectTriangle(const Vec3f& from, const Vec3f& dir, float tNear, float tFar, const Vec3f& p0,
                       const Vec3f& p1, const Vec3f& p2, float& t, float& u, float& v);

// Clips [tNear, tFar] of the segment (distances along its unit direction) to the
// box, slabs x, y, z in order, stopping at the first failure. A direction
// component below 1e-6 in magnitude counts as parallel to that slab: the slab
// passes when the segment's coordinate range overlaps it, without changing the
// interval. Returns whether a non-empty (possibly single-point) interval is left.
bool ClipToBox(const Vec3f& from, const Vec3f& to, const Bounds3f& box, float& tNear, float& tFar);

}  // namespace Tessivar
