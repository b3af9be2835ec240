// Kd-tree construction: node pool, per-triangle records, and the recursive node
// step that picks the cheapest of the three axes' planes or keeps a leaf.
#include <algorithm>
#include <cfloat>
#include <cmath>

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

bool KdTree::Build(const TriangleSoup<VertexPosition>& soup, int maxDepth, int maxLeafSize, SweepMethod method) {
  maxDepth_ = maxDepth;
  maxLeafSize_ = maxLeafSize;
  method_ = method;
  // A rebuild starts from an empty box as well as an empty pool, so that the box
  // describes the current soup only.
  pool_.Release();
  bounds.Clear();

  root = pool_.Take(1);
  const int triangleCount = soup.NumIndices() / 3;
  root->triangles.Resize(triangleCount);
  root->triangles.num = triangleCount > 0 ? triangleCount : 0;
  for (int i = 0; i < root->triangles.num; ++i) root->triangles[i] = i;

  std::vector<BuildTriangle> records(static_cast<size_t>(root->triangles.num));
  const int* indices = soup.Indices();
  const VertexPosition* vertices = soup.Vertices();
  for (int t = 0; t < root->triangles.num; ++t) {
    const Vec3f p0 = vertices[indices[3 * t]].AsVec();
    const Vec3f p1 = vertices[indices[3 * t + 1]].AsVec();
    const Vec3f p2 = vertices[indices[3 * t + 2]].AsVec();
    BuildTriangle& record = records[static_cast<size_t>(t)];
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

  SweepBuffers buffers;  // reused by every node step of this build
  records_ = records.data();
  sweepBuffers_ = &buffers;
  BuildNode(*root, 0, bounds);
  records_ = nullptr;
  sweepBuffers_ = nullptr;
  return true;
}

void KdTree::BuildNode(KdTreeNode& node, int depth, const Bounds3f& box) {
  const int n = node.triangles.num;
  if (n <= maxLeafSize_ || depth == maxDepth_) return;

  const float leafCost = static_cast<float>(n) * kLeafTriangleCost;
  float bestCost = FLT_MAX;
  int bestAxis = 0;
  float bestSplit = 0.0f;
  for (int a = 0; a < 3; ++a) {
    SplitChoice choice;
    if (depth > maxDepth_ / 4 || n < kMedianSplitMinTriangles) {
      choice = method_ == SweepMethod::kSorted ? SahSplitSorted(node.triangles, records_, a, box, *sweepBuffers_)
                                               : SahSplit(node.triangles, records_, a, box);
    } else {
      // The median finder gives no cost of its own. It carries the sweep's cost of
      // its plane, so that the axes compete, and the leaf test applies, on the same
      // scale as elsewhere in the tree; a median outside the open cell (possible
      // when straddling triangles dominate) costs FLT_MAX, as no sweep candidate
      // can lie there either.
      const float split = MedianSplit(node.triangles, records_, a);
      choice = {split, CostAtPlane(node.triangles, records_, a, box, split)};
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

  List<int> left, right;
  for (List<int>* side : {&left, &right}) {
    side->SetNum(n / 2);
    side->SetGranularity(128);
    side->num = 0;
  }
  for (int t : node.triangles) {
    const Bounds3f& b = records_[t].bounds;
    if (b.Overlaps(leftBox)) left.Append(t);
    if (b.Overlaps(rightBox)) right.Append(t);
  }

  KdTreeNode* children = pool_.Take(2);
  node.axis = bestAxis;
  node.split = bestSplit;
  node.children = children;
  children[0].triangles.Swap(left);
  children[1].triangles.Swap(right);
  node.triangles.Clear();

  BuildNode(children[0], depth + 1, leftBox);
  BuildNode(children[1], depth + 1, rightBox);
}

}  // namespace Tessivar
