#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <limits>
#include <random>
#include <utility>

#include "SoupFixtures.h"
#include "sampler/BoundsOps.h"
#include "sampler/KdSplit.h"
#include "sampler/KdTree.h"

namespace {

using sampler_test::VectorSoup;
using Tessivar::KdTree;
using Tessivar::KdTreeNode;

void ForEachNode(const KdTree& tree,
                 const std::function<void(const KdTreeNode&, int depth, const Bounds3f& cell)>& visit) {
  std::function<void(const KdTreeNode&, int, const Bounds3f&)> walk = [&](const KdTreeNode& node, int depth,
                                                                          const Bounds3f& cell) {
    visit(node, depth, cell);
    if (node.IsLeaf()) return;
    Bounds3f left = cell, right = cell;
    left.max[node.axis] = node.split;
    right.min[node.axis] = node.split;
    walk(node.children[0], depth + 1, left);
    walk(node.children[1], depth + 1, right);
  };
  walk(*tree.root, 0, tree.bounds);
}

std::vector<Tessivar::BuildTriangle> Records(const VectorSoup& soup) {
  std::vector<Tessivar::BuildTriangle> records(static_cast<size_t>(soup.NumTriangles()));
  for (int t = 0; t < soup.NumTriangles(); ++t) {
    for (int k = 0; k < 3; ++k) records[static_cast<size_t>(t)].bounds.Add(soup.Corner(t, k));
    records[static_cast<size_t>(t)].centroid =
        ((soup.Corner(t, 1) + soup.Corner(t, 0)) + soup.Corner(t, 2)) * 0.33333334f;
  }
  return records;
}

List<int> AllTriangles(int count) {
  List<int> list;
  for (int t = 0; t < count; ++t) list.Append(t);
  return list;
}

// Whether the node step should have split this node: its cheapest axis (the
// lower one on ties) beats the leaf cost n and leaves both child cells at least
// 0.002 wide. A leaf with more than 16 triangles above the depth limit must fail
// this (many triangles meeting at one vertex cannot be separated, for instance).
bool SplitWouldPay(const List<int>& triangles, const Tessivar::BuildTriangle* records, const Bounds3f& cell) {
  Tessivar::SplitChoice best{0, FLT_MAX};
  int bestAxis = 0;
  for (int a = 0; a < 3; ++a) {
    const Tessivar::SplitChoice choice = Tessivar::SahSplit(triangles, records, a, cell);
    if (a == 0 || choice.cost < best.cost) {
      best = choice;
      bestAxis = a;
    }
  }
  const float lo = cell.min[bestAxis], hi = cell.max[bestAxis];
  const bool wide = best.split - (best.split + lo) * 0.5f >= 0.001f && hi - (hi + best.split) * 0.5f >= 0.001f;
  return best.cost < static_cast<float>(triangles.num) && wide;
}

struct NamedSoup {
  const char* name;
  std::function<VectorSoup()> make;
};

const std::vector<NamedSoup>& ShapeTable() {
  static const std::vector<NamedSoup> table = {
      {"sphere", [] { return sampler_test::MakeSphere({0.2f, -0.1f, 0.3f}, 1.5f, 24, 32); }},
      {"torus", [] { return sampler_test::MakeTorus({0, 0, 0}, 2.0f, 0.6f, 40, 16); }},
      {"tinyAndFlat", [] { return sampler_test::MakeTinyAndFlat(7); }},
      {"randomSoup", [] { return sampler_test::MakeRandomTriangles(3000, {-2, -2, -2}, {2, 2, 2}, 0.4f, 11); }},
      {"largeSphere", [] { return sampler_test::MakeSphere({0, 0, 0}, 3.0f, 70, 80); }},  // median path
  };
  return table;
}

// Calls check(soup, records, tree) for the tree built with depth limit 24 and
// leaves of 16 over every shape of the table, the shape's name traced.
void ForEachShapeTree(
    const std::function<void(const VectorSoup&, const std::vector<Tessivar::BuildTriangle>&, const KdTree&)>& check) {
  for (const NamedSoup& shape : ShapeTable()) {
    SCOPED_TRACE(shape.name);
    const VectorSoup soup = shape.make();
    KdTree tree;
    tree.Build(soup, 24, 16);
    check(soup, Records(soup), tree);
  }
}

TEST(KdTreeBuild, SmallSoupIsOneLeafInTriangleOrder) {
  for (int count : {0, 1, 16}) {
    VectorSoup soup = sampler_test::MakeRandomTriangles(count, {0, 0, 0}, {1, 1, 1}, 0.3f, 3);
    KdTree tree;
    ASSERT_TRUE(tree.Build(soup, 24, 16));
    ASSERT_NE(tree.root, nullptr);
    EXPECT_TRUE(tree.root->IsLeaf()) << count;
    ASSERT_EQ(tree.root->triangles.num, count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(tree.root->triangles[i], i);
  }
}

TEST(KdTreeBuild, BoxIsGrownByItsExtent) {
  KdTree tree;
  VectorSoup cube = sampler_test::MakeBox({0, 0, 0}, {1, 1, 1});
  tree.Build(cube, 24, 16);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(tree.bounds.min[a], -0.00001f);
    EXPECT_EQ(tree.bounds.max[a], 1.00001f);
  }
  // An empty soup leaves the box inverted, so that no query enters it.
  KdTree empty;
  empty.Build(VectorSoup(), 24, 16);
  EXPECT_GT(empty.bounds.min.x, empty.bounds.max.x);
  Tessivar::RayHit hit;
  hit.triangle = 42;
  EXPECT_FALSE(empty.Intersect({{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}}, VectorSoup(), hit));
  EXPECT_EQ(hit.triangle, 42);
}

// Every leaf lists exactly the triangles whose boxes touch its cell, in increasing
// order; leaves are small unless at the depth limit; no cell is thinner than the
// half-width rule allows.
TEST(KdTreeBuild, LeavesListExactlyTheTrianglesTouchingTheirCell) {
  ForEachShapeTree([](const VectorSoup& soup, const std::vector<Tessivar::BuildTriangle>& records, const KdTree& tree) {
    int leaves = 0, maxDepth = 0;
    ForEachNode(tree, [&](const KdTreeNode& node, int depth, const Bounds3f& cell) {
      maxDepth = std::max(maxDepth, depth);
      if (!node.IsLeaf()) {
        EXPECT_EQ(node.triangles.num, 0);
        EXPECT_EQ(node.triangles.items, nullptr);
        const float width = cell.max[node.axis] - cell.min[node.axis];
        EXPECT_GT(node.split, cell.min[node.axis]);
        EXPECT_LT(node.split, cell.max[node.axis]);
        EXPECT_GE(width, 0.002f);
        return;
      }
      ++leaves;
      if (node.triangles.num > 16 && depth < 24) {
        EXPECT_FALSE(SplitWouldPay(node.triangles, records.data(), cell)) << "a full leaf at depth " << depth;
      }
      std::vector<int> expected;
      for (int t = 0; t < soup.NumTriangles(); ++t) {
        if (records[static_cast<size_t>(t)].bounds.Overlaps(cell)) expected.push_back(t);
      }
      ASSERT_EQ(std::vector<int>(node.triangles.begin(), node.triangles.end()), expected);
    });
    EXPECT_LE(maxDepth, 24);
    EXPECT_GT(leaves, 1);
  });
}

// A child's list is filled at once rather than appended to, and must end as the
// appends would leave it: granularity 128, room for half the parent's triangles,
// grown in steps of 128 past that.
TEST(KdTreeBuild, ChildListsHaveTheCapacityTheirAppendsWouldGive) {
  ForEachShapeTree([](const VectorSoup&, const std::vector<Tessivar::BuildTriangle>& records, const KdTree& tree) {
    ForEachNode(tree, [&](const KdTreeNode& node, int, const Bounds3f& cell) {
      if (node.IsLeaf()) return;
      int n = 0;
      for (const Tessivar::BuildTriangle& record : records) n += record.bounds.Overlaps(cell) ? 1 : 0;
      for (int c = 0; c < 2; ++c) {
        const List<int>& list = node.children[c].triangles;
        if (!node.children[c].IsLeaf()) continue;
        const int room = std::max(n / 2, list.num);
        EXPECT_EQ(list.granularity, 128);
        EXPECT_EQ(list.size, (room + 127) / 128 * 128);
        EXPECT_EQ(list.items == nullptr, list.size == 0);
      }
    });
  });
}

// The depth limit holds even where splitting never stops paying: many copies of
// thin triangles stacked along z.
TEST(KdTreeBuild, NoLeafBelowTheDepthLimit) {
  VectorSoup soup;
  for (int i = 0; i < 400; ++i) {
    const float z = 0.01f * static_cast<float>(i);
    soup.AddTriangle({0, 0, z}, {10, 0, z}, {0, 10, z});
  }
  for (int limit : {3, 24}) {
    KdTree tree;
    tree.Build(soup, limit, 1);
    int deepest = 0;
    ForEachNode(tree, [&](const KdTreeNode&, int depth, const Bounds3f&) { deepest = std::max(deepest, depth); });
    EXPECT_LE(deepest, limit);
    EXPECT_GT(deepest, 0);
  }
}

TEST(KdTreeBuild, ChildPairsNeverSpanPoolBlocks) {
  const VectorSoup soup = sampler_test::MakeRandomTriangles(20000, {0, 0, 0}, {30, 30, 30}, 0.3f, 5);
  KdTree tree;
  tree.Build(soup, 24, 2);
  const Tessivar::KdNodePool& pool = tree.Pool();
  ASSERT_GT(pool.NumBlocks(), 1);
  int nodes = 0;
  for (int b = 0; b < pool.NumBlocks(); ++b) {
    EXPECT_LE(pool.BlockCount(b), Tessivar::KdNodePool::kBlockSize);
    nodes += pool.BlockCount(b);
  }
  int visited = 0;
  ForEachNode(tree, [&](const KdTreeNode& node, int, const Bounds3f&) {
    ++visited;
    if (node.IsLeaf()) return;
    bool inOneBlock = false;
    for (int b = 0; b < pool.NumBlocks(); ++b) {
      const KdTreeNode* first = pool.BlockNodes(b);
      if (node.children >= first && node.children + 1 < first + pool.BlockCount(b)) inOneBlock = true;
    }
    EXPECT_TRUE(inOneBlock);
  });
  EXPECT_EQ(visited, nodes);
  EXPECT_EQ(tree.root, pool.BlockNodes(0));

  // A rebuild releases the old nodes and describes the new soup only.
  tree.Build(sampler_test::MakeBox({0, 0, 0}, {1, 1, 1}), 24, 16);
  EXPECT_EQ(tree.Pool().NumBlocks(), 1);
  EXPECT_EQ(tree.bounds.max.x, 1.00001f);
}

// The sorted sweep is a fast path: on every shape it builds the same tree, plane
// for plane and list for list, as the sweep that re-walks the straddling triangles.
TEST(KdTreeBuild, SortedSweepBuildsTheLiteralTree) {
  for (const NamedSoup& shape : ShapeTable()) {
    SCOPED_TRACE(shape.name);
    const VectorSoup soup = shape.make();
    KdTree fast, literal;
    fast.Build(soup, 24, 16, Tessivar::SweepMethod::kSorted);
    literal.Build(soup, 24, 16, Tessivar::SweepMethod::kLiteral);
    std::function<void(const KdTreeNode&, const KdTreeNode&)> same = [&](const KdTreeNode& a, const KdTreeNode& b) {
      ASSERT_EQ(a.IsLeaf(), b.IsLeaf());
      ASSERT_EQ(std::vector<int>(a.triangles.begin(), a.triangles.end()),
                std::vector<int>(b.triangles.begin(), b.triangles.end()));
      if (a.IsLeaf()) return;
      ASSERT_EQ(a.axis, b.axis);
      ASSERT_EQ(a.split, b.split);
      same(a.children[0], b.children[0]);
      same(a.children[1], b.children[1]);
    };
    same(*fast.root, *literal.root);
  }
}

// A triangle spanning [x0, x1] in x and the unit square in y and z (flat when
// x0 == x1).
void AddSlab(VectorSoup& soup, float x0, float x1) { soup.AddTriangle({x0, 0, 0}, {x1, 1, 0}, {x0, 1, 1}); }

// The sweep's rules, each on the smallest soup that shows it, in the cell
// [0, 4] x [0, 1] x [0, 1].
TEST(KdSplit, SweepChoosesByTheCountingRules) {
  const Bounds3f cell{{0, 0, 0}, {4, 1, 1}};
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> slabs;
    float split;
    int nLeft, nRight;
  };
  const std::vector<Case> cases = {
      {"an empty side at least 0.1 thick is cut off first", {{0.5f, 1}}, 0.5f, 0, 1},
      {"an empty side thinner than 0.1 is not free", {{0.05f, 1}}, 1.0f, 1, 0},
      {"a candidate within 1e-5 of the last one is skipped", {{0.05f, 1}, {0.999995f, 4}}, 0.999995f, 1, 2},
      {"a flat triangle in the plane counts on both sides", {{0.05f, 2}, {2, 2}, {2, 3.95f}}, 2.0f, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorSoup soup;
    for (auto [x0, x1] : c.slabs) AddSlab(soup, x0, x1);
    const auto records = Records(soup);
    const List<int> all = AllTriangles(soup.NumTriangles());
    const Tessivar::SplitChoice choice = Tessivar::SahSplit(all, records.data(), 0, cell);
    EXPECT_EQ(choice.split, c.split);
    EXPECT_EQ(choice.cost, Tessivar::SplitCost(c.nLeft, c.nRight, c.split, 0, cell));
  }
  EXPECT_EQ(Tessivar::SplitCost(0, 1, 0.5f, 0, cell), 0.3f);
}

// The sorted sweep against the literal one on many small soups snapped to a
// coarse grid, so that equal edges, flat and thin triangles and candidates closer
// than 1e-5 are common, in cells that cut through them.
TEST(KdSplit, SortedSweepMatchesLiteralOnSnappedSoups) {
  std::mt19937 random(17);
  std::uniform_int_distribution<int> grid(0, 20), size(1, 40), pick(0, 9);
  for (int round = 0; round < 300; ++round) {
    VectorSoup soup;
    // Every tenth soup is large enough for its ends to span several of the sorted
    // sweep's 64-end words.
    const int n = round % 10 == 9 ? 200 + size(random) : size(random);
    for (int i = 0; i < n; ++i) {
      auto corner = [&] {
        Vec3f p(0.05f * static_cast<float>(grid(random)), 0.05f * static_cast<float>(grid(random)),
                0.05f * static_cast<float>(grid(random)));
        if (pick(random) == 0) p.x += 0.000004f;  // within the candidate merge distance
        if (pick(random) == 0) p.y += 0.0005f;    // thin but not flat in extent terms
        return p;
      };
      Vec3f a = corner();
      if (round % 4 == 3) a = a * -1.0f;  // ends below zero, and -0 beside +0
      Vec3f b = corner(), c = corner();
      if (pick(random) < 3) b.z = c.z = a.z;  // flat along z
      soup.AddTriangle(a, b, c);
    }
    const auto records = Records(soup);
    const List<int> all = AllTriangles(n);
    Bounds3f cell = soup.ComputeBounds();
    for (int a = 0; a < 3; ++a) {
      if (pick(random) < 4) cell.min[a] += 0.05f * static_cast<float>(pick(random));
      if (pick(random) < 4) cell.max[a] -= 0.05f * static_cast<float>(pick(random));
    }
    for (int a = 0; a < 3; ++a) {
      const Tessivar::SplitChoice literal = Tessivar::SahSplit(all, records.data(), a, cell);
      const Tessivar::SplitChoice sorted = Tessivar::SahSplitSorted(all, records.data(), a, cell);
      ASSERT_EQ(literal.split, sorted.split) << "round " << round << " axis " << a;
      ASSERT_EQ(literal.cost, sorted.cost) << "round " << round << " axis " << a;
    }
  }
}

// Runs of equal ends longer than the sorted sweep's chunk of edges, so that a
// run's counts carry across chunks: many triangles sharing one x end, flat ones
// among them, in cells whose faces fall on the run, before it and after it.
TEST(KdSplit, SortedSweepMatchesLiteralOnLongRuns) {
  VectorSoup soup;
  for (int i = 0; i < 450; ++i) {  // a run of 600 ends at x = 1
    const float other = 0.01f * static_cast<float>(i % 37);
    switch (i % 3) {
      case 0: AddSlab(soup, 1.0f, 1.5f + other); break;   // min end on the run
      case 1: AddSlab(soup, 0.25f + other, 1.0f); break;  // max end on the run
      default: AddSlab(soup, 1.0f, 1.0f); break;          // flat in the run's plane
    }
  }
  const auto records = Records(soup);
  const List<int> all = AllTriangles(soup.NumTriangles());
  for (auto [lo, hi] : {std::pair{0.0f, 4.0f}, {1.0f, 4.0f}, {0.0f, 1.0f}, {0.5f, 1.2f}}) {
    SCOPED_TRACE(testing::Message() << "cell x in [" << lo << ", " << hi << "]");
    const Bounds3f cell{{lo, 0, 0}, {hi, 1, 1}};
    const Tessivar::SplitChoice literal = Tessivar::SahSplit(all, records.data(), 0, cell);
    const Tessivar::SplitChoice sorted = Tessivar::SahSplitSorted(all, records.data(), 0, cell);
    EXPECT_EQ(literal.split, sorted.split);
    EXPECT_EQ(literal.cost, sorted.cost);
  }
}

// The box ends come out of the radix sort in the order a comparison sort gives
// them: the same sequence of values, each end with its own tags, on value sets
// Two mirror-image clusters of 256 slabs each: the plane after the first cluster
// and the one before the second cost exactly the same, and lie hundreds of
// candidates apart, so the sweep has costed them in different batches; the first
// must win, as in the literal sweep.
TEST(KdSplit, EqualCostsFarApartGoToTheFirst) {
  VectorSoup soup;
  for (int k = 0; k < 256; ++k) {
    const float x0 = static_cast<float>(k) / 128.0f, x1 = static_cast<float>(k + 1) / 128.0f;
    AddSlab(soup, x0, x1);
    AddSlab(soup, 8.0f - x1, 8.0f - x0);
  }
  const auto records = Records(soup);
  const List<int> all = AllTriangles(soup.NumTriangles());
  const Bounds3f cell{{0, 0, 0}, {8, 1, 1}};
  ASSERT_EQ(Tessivar::CostAtPlane(all, records.data(), 0, cell, 2.0f),
            Tessivar::CostAtPlane(all, records.data(), 0, cell, 6.0f));
  const Tessivar::SplitChoice literal = Tessivar::SahSplit(all, records.data(), 0, cell);
  EXPECT_EQ(literal.split, 2.0f);
  const Tessivar::SplitChoice sorted = Tessivar::SahSplitSorted(all, records.data(), 0, cell);
  EXPECT_EQ(sorted.split, literal.split);
  EXPECT_EQ(sorted.cost, literal.cost);
}
// where the float bit patterns are awkward for a key-based sort.
TEST(KdSplit, EdgeOrderMatchesAComparisonSort) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> slabs;  // x extent of each triangle
  };
  const float tiny = std::numeric_limits<float>::denorm_min();
  const std::vector<Case> cases = {
      {"negative and positive", {{-3, -1}, {-2, 2}, {0.5f, 1.5f}, {-0.25f, -0.125f}}},
      {"both zeros and denormals", {{-0.0f, 0.0f}, {0.0f, tiny}, {-tiny, -0.0f}, {-tiny, tiny}}},
      {"far apart", {{-3e38f, -1e-30f}, {1e-30f, 3e38f}, {-1, 1e20f}}},
      {"many equal ends", {{1, 1}, {1, 2}, {0, 1}, {1, 1}, {-1, 1}, {1, 3}}},
      {"all ends equal", {{2, 2}, {2, 2}, {2, 2}}},
      // A few thousand keys apart: sorted in two passes of the low bits only.
      {"narrow range", [] {
         std::mt19937 random(5);
         std::uniform_real_distribution<float> x(1.0f, 1.0005f);
         std::vector<std::pair<float, float>> slabs;
         for (int i = 0; i < 600; ++i) {
           const float a = x(random), b = x(random);
           slabs.emplace_back(std::min(a, b), std::max(a, b));
         }
         return slabs;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorSoup soup;
    for (auto [x0, x1] : c.slabs) AddSlab(soup, x0, x1);
    const auto records = Records(soup);
    std::vector<Tessivar::SweepEdge> edges;
    Tessivar::MakeSweepEdges(AllTriangles(soup.NumTriangles()), records.data(), 0, edges);
    ASSERT_EQ(edges.size(), 2 * c.slabs.size());
    std::vector<float> expected;
    for (auto [x0, x1] : c.slabs) expected.insert(expected.end(), {x0, x1});
    std::sort(expected.begin(), expected.end(), [](float x, float y) { return x - y < 0.0f; });
    for (size_t k = 0; k < edges.size(); ++k) {
      EXPECT_EQ(edges[k].value, expected[k]) << k;
      const uint32_t t = edges[k].tagged & Tessivar::kEdgeTriangle;
      const Bounds3f& b = records[t].bounds;
      EXPECT_EQ(edges[k].value, (edges[k].tagged & Tessivar::kEdgeIsMax) ? b.max.x : b.min.x) << k;
    }
  }
}

TEST(KdSplit, PlaneCostOutsideTheCellAndNoCandidate) {
  const Bounds3f cell{{0, 0, 0}, {4, 1, 1}};
  VectorSoup soup;
  soup.AddTriangle({2, 0, 0}, {2, 1, 0}, {2, 0, 1});            // flat at x = 2
  soup.AddTriangle({0.5f, 0, 0}, {1.5f, 0, 0}, {0.5f, 1, 1});   // left only
  soup.AddTriangle({2.5f, 0, 0}, {3.5f, 0, 0}, {2.5f, 1, 1});   // right only
  const auto records = Records(soup);
  const List<int> all = AllTriangles(3);
  const float atTwo = Tessivar::CostAtPlane(all, records.data(), 0, cell, 2.0f);
  EXPECT_EQ(atTwo, Tessivar::SplitCost(2, 2, 2.0f, 0, cell));
  // A plane outside the open cell is no candidate.
  EXPECT_EQ(Tessivar::CostAtPlane(all, records.data(), 0, cell, 0.0f), FLT_MAX);
  EXPECT_EQ(Tessivar::CostAtPlane(all, records.data(), 0, cell, 4.0f), FLT_MAX);
  // No edge strictly inside the cell: nothing qualifies.
  VectorSoup outside;
  outside.AddTriangle({-1, 0, 0}, {0, 1, 0}, {-1, 1, 1});
  const auto outsideRecords = Records(outside);
  const Tessivar::SplitChoice none = Tessivar::SahSplit(AllTriangles(1), outsideRecords.data(), 0, cell);
  EXPECT_EQ(none.split, FLT_MAX);
  EXPECT_EQ(none.cost, FLT_MAX);
}

TEST(KdSplit, MedianOfCentroids) {
  VectorSoup soup;
  for (float x : {5.0f, 1.0f, 3.0f, 9.0f}) soup.AddTriangle({x - 0.3f, 0, 0}, {x, 1, 0}, {x + 0.3f, 0, 1});
  const auto records = Records(soup);
  const float c[4] = {records[0].centroid.x, records[1].centroid.x, records[2].centroid.x, records[3].centroid.x};
  // Even count: halfway between the two middle centroids (3 and 5).
  EXPECT_EQ(Tessivar::MedianSplit(AllTriangles(4), records.data(), 0), c[2] + (c[0] - c[2]) * 0.5f);
  // Odd count: the middle one.
  EXPECT_EQ(Tessivar::MedianSplit(AllTriangles(3), records.data(), 0), c[2]);
}

// The radix select against a full sort, on counts around the digit sizes, with
// repeated centroids and both signs; the median's plane cost as CostAtPlane gives.
TEST(KdSplit, MedianMatchesASortAndCarriesThePlaneCost) {
  std::mt19937 random(9);
  for (int count : {1, 2, 5, 64, 2047, 2048, 5001, 12000}) {
    for (float spread : {0.001f, 3.0f}) {
      SCOPED_TRACE(testing::Message() << count << " triangles, spread " << spread);
      std::uniform_real_distribution<float> x(-spread, spread);
      VectorSoup soup;
      for (int i = 0; i < count; ++i) {
        // Every third triangle repeats an earlier one's x, so that middle values repeat.
        const float at = i % 3 == 2 ? soup.Corner(i - 1, 0).x : x(random);
        soup.AddTriangle({at, 0, 0}, {at + 0.01f, 1, 0}, {at, 0, 1});
      }
      const auto records = Records(soup);
      std::vector<float> centroids;
      for (const auto& r : records) centroids.push_back(r.centroid.x);
      std::sort(centroids.begin(), centroids.end());
      const size_t half = centroids.size() / 2;
      const float expected = count % 2 == 1 ? centroids[half]
                                            : centroids[half - 1] + (centroids[half] - centroids[half - 1]) * 0.5f;
      const List<int> all = AllTriangles(count);
      EXPECT_EQ(Tessivar::MedianSplit(all, records.data(), 0), expected);
      const Bounds3f cell{{-4, -1, -1}, {4, 2, 2}};
      Tessivar::SplitChoice choices[3];
      Tessivar::MedianSplitChoices(all.items, all.num, records.data(), cell, choices);
      EXPECT_EQ(choices[0].split, expected);
      EXPECT_EQ(choices[0].cost, Tessivar::CostAtPlane(all, records.data(), 0, cell, expected));
      for (int a = 1; a < 3; ++a) {
        EXPECT_EQ(choices[a].split, Tessivar::MedianSplit(all, records.data(), a));
        EXPECT_EQ(choices[a].cost, Tessivar::CostAtPlane(all, records.data(), a, cell, choices[a].split));
      }
    }
  }
}

// Node-step rules seen on whole trees.
TEST(KdTreeBuild, NodeStepRules) {
  // A box 20000 across grows by 0.2 per side, so on every axis the first candidate
  // cuts off an empty slab 0.2 thick at cost 0.3: the three axes tie and x wins.
  VectorSoup spread = sampler_test::MakeRandomTriangles(40, {0, 0, 0}, {20000, 20000, 20000}, 50.0f, 9);
  KdTree tie;
  tie.Build(spread, 24, 16);
  const auto records = Records(spread);
  const List<int> all = AllTriangles(spread.NumTriangles());
  for (int a = 0; a < 3; ++a) EXPECT_EQ(Tessivar::SahSplit(all, records.data(), a, tie.bounds).cost, 0.3f);
  ASSERT_FALSE(tie.root->IsLeaf());
  EXPECT_EQ(tie.root->axis, 0);
  EXPECT_EQ(tie.root->split, spread.ComputeBounds().min.x);

  // Everything inside a cell 0.0015 wide: a cut would pay, but would leave a
  // child narrower than 0.002, so the root stays a leaf.
  VectorSoup thin;
  for (int i = 0; i < 20; ++i) {
    const float s = 0.00007f * static_cast<float>(i);
    thin.AddTriangle({s, s, 0}, {s + 0.0001f, s, 0.0015f}, {s, s + 0.0001f, 0.0015f});
  }
  thin.AddTriangle({0, 0, 0}, {0.0015f, 0.0015f, 0.0015f}, {0, 0.0015f, 0});
  KdTree narrow;
  narrow.Build(thin, 24, 16);
  const auto thinRecords = Records(thin);
  EXPECT_LT(Tessivar::SahSplit(AllTriangles(21), thinRecords.data(), 0, narrow.bounds).cost, 21.0f);
  EXPECT_TRUE(narrow.root->IsLeaf());
  EXPECT_EQ(narrow.root->triangles.num, 21);
}

}  // namespace
