// Kd-tree construction: node pool, per-triangle records, the recursive node step
// that picks the cheapest of the three axes' planes or keeps a leaf, and the
// contiguous layout the queries walk.
//
// The sorted sweep needs each node's triangle box ends sorted per axis. The first
// sweeping node of a path (below the median nodes, which need none) sorts its
// own; a child's arrays are its parent's filtered to the child's triangles, which
// keeps them sorted, so no node below sorts again. The arrays of the nodes on the
// current path live in one stack buffer, addressed by offset.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "sampler/BoundsOps.h"
#include "sampler/KdSplit.h"
#include "sampler/KdTree.h"
#include "sampler/Tolerances.h"

namespace Tessivar {

KdNodePool::KdNodePool() { blocks_.push_back(std::make_unique<Block>()); }

KdTreeNode* KdNodePool::Take(int count) {
  if (blocks_.back()->count + count > kBlockSize) blocks_.push_back(std::make_unique<Block>());
  Block& block = *blocks_.back();
  KdTreeNode* nodes = block.nodes + block.count;
  for (int i = 0; i < count; ++i) nodes[i] = KdTreeNode();
  block.count += count;
  return nodes;
}

void KdNodePool::Release() {
  blocks_.clear();
  blocks_.push_back(std::make_unique<Block>());
}

struct KdTree::BuildState {
  int maxDepth;
  int maxLeafSize;
  SweepMethod method;
  std::vector<BuildTriangle> records;
  // Sorted box ends of the nodes on the current path, [0, edgeTop) in use. A node
  // of n triangles at offset o holds the 2n ends for axis a at o + 2an. Grown by
  // hand, as a vector would zero every slot before the filter overwrites it.
  std::unique_ptr<SweepEdge[]> edges;
  size_t edgeCapacity = 0;
  size_t edgeTop = 0;
  // Per triangle, during one partition: bit 0 in the left child, bit 1 in the right.
  std::vector<uint8_t> sides;
  // The children's triangle numbers during one partition, with one slot more
  // than any node has for the branch-free filter.
  std::vector<int> sideTriangles[2];

  // Offset of `count` fresh slots on top of the edge stack; earlier slots keep
  // their offsets and contents, pointers into the stack do not survive.
  size_t PushEdges(size_t count) {
    if (edgeTop + count > edgeCapacity) {
      const size_t capacity = std::max(2 * edgeCapacity, edgeTop + count);
      std::unique_ptr<SweepEdge[]> grown(new SweepEdge[capacity]);
      std::copy(edges.get(), edges.get() + edgeTop, grown.get());
      edges = std::move(grown);
      edgeCapacity = capacity;
    }
    const size_t offset = edgeTop;
    edgeTop += count;
    return offset;
  }
};

namespace {

// Offset of a node without sorted ends: one that takes the median split, or a
// node whose parent did.
constexpr size_t kNoEdges = SIZE_MAX;

// The list as the node step's partition list leaves it: prepared with room for
// n / 2 entries, granularity 128, grown in steps of 128 by the appends; so its
// capacity is max(n / 2, count) rounded up to 128 (no storage for none). Filled
// from `triangles` without the appends' reallocations.
void FillPartitionList(List<int>& list, const int* triangles, int count, int n) {
  constexpr int kStep = 128;
  list.SetGranularity(kStep);
  const int room = std::max(n / 2, count);
  list.Resize((room + kStep - 1) / kStep * kStep);
  if (count > 0) std::copy(triangles, triangles + count, list.items);
  list.num = count;
}

}  // namespace

bool KdTree::Build(const TriangleSoup<VertexPosition>& soup, int maxDepth, int maxLeafSize, SweepMethod method) {
  // A rebuild starts from an empty box as well as an empty pool, so that the box
  // describes the current soup only.
  pool_.Release();
  bounds.Clear();

  root = pool_.Take(1);
  const int triangleCount = soup.NumIndices() / 3;
  root->triangles.Resize(triangleCount);
  root->triangles.num = triangleCount > 0 ? triangleCount : 0;
  for (int i = 0; i < root->triangles.num; ++i) root->triangles[i] = i;

  BuildState state{maxDepth, maxLeafSize, method, {}, {}, 0, 0, {}, {}};
  state.records.resize(static_cast<size_t>(root->triangles.num));
  const int* indices = soup.Indices();
  const VertexPosition* vertices = soup.Vertices();
  for (int t = 0; t < root->triangles.num; ++t) {
    const Vec3f p0 = vertices[indices[3 * t]].AsVec();
    const Vec3f p1 = vertices[indices[3 * t + 1]].AsVec();
    const Vec3f p2 = vertices[indices[3 * t + 2]].AsVec();
    BuildTriangle& record = state.records[static_cast<size_t>(t)];
    record.centroid = ((p1 + p0) + p2) * kCentroidWeight;
    record.bounds.Add(p0);
    record.bounds.Add(p1);
    record.bounds.Add(p2);
    AddBounds(bounds, record.bounds);
  }
  for (int a = 0; a < 3; ++a) {
    const float e = (bounds.max[a] - bounds.min[a]) * kTreeBoundsGrowth;
    bounds.min[a] = bounds.min[a] - e;
    bounds.max[a] = bounds.max[a] + e;
  }
  coordinateMagnitude_ = 0.0f;
  for (int a = 0; a < 3; ++a) {
    coordinateMagnitude_ = std::max({coordinateMagnitude_, std::fabs(bounds.min[a]), std::fabs(bounds.max[a])});
  }

  const size_t count = state.records.size();
  state.sides.resize(count);
  for (std::vector<int>& side : state.sideTriangles) side.resize(count + 1);
  // The edge arrays of a whole path: twice the root's would it sweep, for a tree
  // that halves its triangles per level; more only grows the buffer. Usually
  // only the first part is written, and pages never written are never backed.
  state.edges.reset(new SweepEdge[12 * count + 1]);
  state.edgeCapacity = 12 * count + 1;
  build_ = &state;
  BuildNode(*root, 0, bounds, kNoEdges);
  build_ = nullptr;
  BuildQueryLayout(soup);
  return true;
}

void KdTree::BuildNode(KdTreeNode& node, int depth, const Bounds3f& box, size_t edges) {
  BuildState& state = *build_;
  const int n = node.triangles.num;
  if (n <= state.maxLeafSize || depth == state.maxDepth) return;
  const BuildTriangle* records = state.records.data();
  const size_t count = static_cast<size_t>(n);
  // The list, a heap block of its own and usually out of cache by now, is read
  // by the partition after the sweeps; its first lines are requested now.
  for (int k = 0; k < std::min(n, 64); k += 16) __builtin_prefetch(node.triangles.items + k);

  const float leafCost = static_cast<float>(n) * kLeafTriangleCost;
  float bestCost = FLT_MAX;
  int bestAxis = 0;
  float bestSplit = 0.0f;
  const bool sweeps = depth > state.maxDepth / 4 || n < kMedianSplitMinTriangles;
  // Only sweeping nodes need sorted ends, and a sweeping node's children sweep
  // too (deeper, and no larger). The first sweeping node of a path sorts its own;
  // the median nodes above it pass none down.
  if (sweeps && edges == kNoEdges && state.method == SweepMethod::kSorted) {
    edges = state.PushEdges(6 * count + 1);
    for (int a = 0; a < 3; ++a) {
      MakeSweepEdges(node.triangles.items, n, records, a, state.edges.get() + edges + 2 * static_cast<size_t>(a) * count);
    }
  }
  // The median finder gives no cost of its own. It carries the sweep's cost of
  // its plane, so that the axes compete, and the leaf test applies, on the same
  // scale as elsewhere in the tree; a median outside the open cell (possible
  // when straddling triangles dominate) costs FLT_MAX, as no sweep candidate can
  // lie there either.
  SplitChoice medians[3];
  if (!sweeps) MedianSplitChoices(node.triangles.items, n, records, box, medians);
  for (int a = 0; a < 3; ++a) {
    SplitChoice choice = medians[a];
    if (sweeps) {
      const SweepEdge* axisEdges = state.edges.get() + edges + 2 * static_cast<size_t>(a) * count;
      choice = state.method == SweepMethod::kSorted ? SweepSortedEdges(axisEdges, n, a, box)
                                                    : SahSplit(node.triangles, records, a, box);
    }
    if (a == 0 || choice.cost < bestCost) {
      bestCost = choice.cost;
      bestAxis = a;
      bestSplit = choice.split;
    }
  }
  if (!(leafCost > bestCost)) return;

  Bounds3f leftBox = box, rightBox = box;
  leftBox.max[bestAxis] = bestSplit;
  rightBox.min[bestAxis] = bestSplit;
  for (const Bounds3f* side : {&leftBox, &rightBox}) {
    const float mid = (side->max[bestAxis] + side->min[bestAxis]) * 0.5f;
    if (side->max[bestAxis] - mid < kMinSplitHalfWidth) return;
  }

  // Every triangle of the node touches its cell (the root's cell holds them all,
  // a child takes those touching its own), so against either child's box only
  // the split axis can fail: Overlaps(leftBox) is min <= split, Overlaps(rightBox)
  // max >= split. The lists are filled without a branch per triangle.
  int* sideTriangles[2] = {state.sideTriangles[0].data(), state.sideTriangles[1].data()};
  int sideCounts[2] = {0, 0};
  for (int t : node.triangles) {
    const Bounds3f& b = records[t].bounds;
    const int inLeft = b.min[bestAxis] <= bestSplit, inRight = b.max[bestAxis] >= bestSplit;
    sideTriangles[0][sideCounts[0]] = t;
    sideTriangles[1][sideCounts[1]] = t;
    sideCounts[0] += inLeft;
    sideCounts[1] += inRight;
    state.sides[static_cast<size_t>(t)] = static_cast<uint8_t>(inLeft | (inRight << 1));
  }

  KdTreeNode* children = pool_.Take(2);
  node.axis = bestAxis;
  node.split = bestSplit;
  node.children = children;
  for (int c = 0; c < 2; ++c) {
    List<int> side;
    FillPartitionList(side, sideTriangles[c], sideCounts[c], n);
    children[c].triangles.Swap(side);
  }
  node.triangles.Clear();

  // Sorted ends, filtered from this node's, for the children that will be split
  // further; a child that stays a leaf by its count or depth needs none.
  size_t childEdges[2] = {kNoEdges, kNoEdges};
  for (int c = 0; c < 2; ++c) {
    if (edges != kNoEdges && sideCounts[c] > state.maxLeafSize && depth + 1 != state.maxDepth) {
      // One slot more: the branch-free filter below writes one past the last edge.
      childEdges[c] = state.PushEdges(6 * static_cast<size_t>(sideCounts[c]) + 1);
    }
  }
  if (edges != kNoEdges) {
    // Both children in one pass, without a branch per edge: every edge is written
    // to both outputs and each output advances only when the edge belongs to it (an
    // output without arrays writes to a scratch slot, a full one to its spare slot).
    SweepEdge scratch;
    SweepEdge* out[2];
    size_t step[2];
    for (int c = 0; c < 2; ++c) {
      const bool filled = childEdges[c] != kNoEdges;
      out[c] = filled ? state.edges.get() + childEdges[c] : &scratch;
      step[c] = filled ? 1 : 0;
    }
    // Each edge moves as one 64-bit word (as a struct it goes field by field).
    static_assert(sizeof(SweepEdge) == sizeof(uint64_t));
    const SweepEdge* in = state.edges.get() + edges;
    const uint8_t* sides = state.sides.data();
    for (size_t k = 0; k < 6 * count; ++k) {
      uint64_t e;
      std::memcpy(&e, in + k, sizeof e);
      const uint8_t side = sides[in[k].tagged & kEdgeTriangle];
      std::memcpy(out[0], &e, sizeof e);
      std::memcpy(out[1], &e, sizeof e);
      out[0] += step[0] & side;
      out[1] += step[1] & (side >> 1);
    }
  }
  const size_t mark = state.edgeTop;
  BuildNode(children[0], depth + 1, leftBox, childEdges[0]);
  state.edgeTop = mark;
  BuildNode(children[1], depth + 1, rightBox, childEdges[1]);
}

void KdTree::BuildQueryLayout(const TriangleSoup<VertexPosition>& soup) {
  const int* indices = soup.Indices();
  const VertexPosition* vertices = soup.Vertices();
  // Sized once from the pool's nodes, so that the large arrays are not grown and
  // copied leaf by leaf.
  size_t nodeCount = 0, blockCount = 0;
  for (int b = 0; b < pool_.NumBlocks(); ++b) {
    const KdTreeNode* nodes = pool_.BlockNodes(b);
    nodeCount += static_cast<size_t>(pool_.BlockCount(b));
    for (int i = 0; i < pool_.BlockCount(b); ++i) blockCount += (static_cast<size_t>(nodes[i].triangles.num) + 3) / 4;
  }
  queryNodes_.clear();
  queryNodes_.reserve(nodeCount);
  queryNodes_.push_back(QueryNode{0.0f, 0});
  queryBlocks_.clear();
  queryBlocks_.reserve(blockCount);
  blockTriangles_.clear();
  blockTriangles_.reserve(4 * blockCount);
  constexpr size_t kUnplaced = SIZE_MAX;
  const auto takePair = [&] {
    queryNodes_.resize(queryNodes_.size() + 2);
    return queryNodes_.size() - 2;
  };
  // Leaves in the order their blocks are laid out.
  std::vector<const KdTreeNode*> leaves;
  leaves.reserve(nodeCount / 2 + 1);
  size_t nextBlock = 0;
  // `first` is where the node's children pair was put already, or kUnplaced.
  const auto place = [&](const auto& self, const KdTreeNode& node, size_t index, size_t first) -> void {
    if (node.IsLeaf()) {
      const size_t blocks = (static_cast<size_t>(node.triangles.num) + 3) / 4;
      queryNodes_[index] = {std::bit_cast<float>(static_cast<uint32_t>(blocks)), static_cast<uint32_t>(nextBlock << 2) | 3u};
      nextBlock += blocks;
      leaves.push_back(&node);
      return;
    }
    if (first == kUnplaced) first = takePair();
    queryNodes_[index] = {node.split, static_cast<uint32_t>(first << 2) | static_cast<uint32_t>(node.axis)};
    // The children's own pairs go right after this one, so that a step down either
    // side usually stays within the cache line just read.
    size_t childFirst[2];
    for (int c = 0; c < 2; ++c) childFirst[c] = node.children[c].IsLeaf() ? kUnplaced : takePair();
    self(self, node.children[0], first, childFirst[0]);
    self(self, node.children[1], first + 1, childFirst[1]);
  };
  place(place, *root, 0, kUnplaced);

  // Each triangle's first corner and edge vectors, computed once in triangle
  // order, so that a leaf entry copies one record instead of reading three
  // corners through the index list.
  struct Corners {
    float p0[3], e1[3], e2[3];
  };
  const size_t triangleCount = static_cast<size_t>(soup.NumIndices() / 3);
  std::unique_ptr<Corners[]> corners(new Corners[triangleCount]);  // filled before it is read
  for (size_t t = 0; t < triangleCount; ++t) {
    const Vec3f p0 = vertices[indices[3 * t]].AsVec();
    const Vec3f e1 = vertices[indices[3 * t + 1]].AsVec() - p0;
    const Vec3f e2 = vertices[indices[3 * t + 2]].AsVec() - p0;
    for (int a = 0; a < 3; ++a) {
      corners[t].p0[a] = p0[a];
      corners[t].e1[a] = e1[a];
      corners[t].e2[a] = e2[a];
    }
  }
  // The leaves' blocks in order, each written whole (padding lanes zero), with
  // the lists of leaves a few ahead requested early: every list is a heap block
  // of its own, and reading one is usually a miss.
  constexpr size_t kListsAhead = 8;
  for (size_t i = 0; i < leaves.size(); ++i) {
    if (i + kListsAhead < leaves.size()) __builtin_prefetch(leaves[i + kListsAhead]->triangles.items);
    const List<int>& list = leaves[i]->triangles;
    for (int k = 0; k < list.num; k += 4) {
      QueryBlock block{};
      int32_t numbers[4] = {-1, -1, -1, -1};
      for (int lane = 0; lane < 4 && k + lane < list.num; ++lane) {
        const int t = list[k + lane];
        const Corners& c = corners[static_cast<size_t>(t)];
        for (int a = 0; a < 3; ++a) {
          block.p0[a][lane] = c.p0[a];
          block.e1[a][lane] = c.e1[a];
          block.e2[a][lane] = c.e2[a];
        }
        numbers[lane] = t;
      }
      queryBlocks_.push_back(block);
      blockTriangles_.insert(blockTriangles_.end(), numbers, numbers + 4);
    }
  }
}

}  // namespace Tessivar
