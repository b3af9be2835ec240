// The input pieces: the same tree for every thread count, every piece exactly
// what clipping the input by the planes of the boxes above it gives, the tree
// cut by its rules and numbered level by level, and a piece whose halves do not
// both fit its arena left uncut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "fracture/Fracture.h"
#include "fracture/InputPieces.h"
#include "fracture/Weld.h"

namespace {

using fracture_test::TriMesh;

class InputPiecesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override {
    ScratchArena::SetGrowthLimit(ScratchArena::kDefaultGrowthLimit);
    ScratchArena::Close();
  }
};

constexpr double kMargin = 0.05;
constexpr double kOverlap = 1.0;

// A sphere of 20480 triangles, off the origin: a thousand pieces, nine levels.
const TriMesh& Sphere() {
  static const TriMesh sphere = fracture_test::Icosphere(MPoint(0.3, -0.2, 0.1), 5, 5);
  return sphere;
}

void ExpectSameTree(const InputPieces& a, const InputPieces& b, const std::string& what) {
  ASSERT_EQ(a.Count(), b.Count()) << what;
  for (int32_t i = 0; i < a.Count(); ++i) {
    const InputPiece& p = a.Piece(i);
    const InputPiece& q = b.Piece(i);
    EXPECT_EQ(std::memcmp(&p.box, &q.box, sizeof(Box3d)), 0) << what << ", piece " << i;
    EXPECT_EQ(p.children[0], q.children[0]) << what << ", piece " << i;
    EXPECT_EQ(p.children[1], q.children[1]) << what << ", piece " << i;
    EXPECT_EQ(p.points.values(), q.points.values()) << what << ", piece " << i;
    EXPECT_EQ(p.triangleVertices.values(), q.triangleVertices.values()) << what << ", piece " << i;
    EXPECT_EQ(p.capFlags, q.capFlags) << what << ", piece " << i;
    EXPECT_EQ(p.weldPairs, q.weldPairs) << what << ", piece " << i;
  }
}

// Both halves of a cut piece or neither, numbered as a level-by-level cut appends
// them: the children of the pieces in order are the next pairs.
void ExpectPairsInLevelOrder(const InputPieces& pieces, const std::string& what) {
  int32_t nextChild = 1;
  for (int32_t i = 0; i < pieces.Count(); ++i) {
    const InputPiece& piece = pieces.Piece(i);
    if (piece.children[0] < 0 && piece.children[1] < 0) continue;
    EXPECT_EQ(piece.children[0], nextChild) << what << ", piece " << i;
    EXPECT_EQ(piece.children[1], nextChild + 1) << what << ", piece " << i;
    nextChild += 2;
  }
  EXPECT_EQ(nextChild, pieces.Count()) << what << ": every piece but the root is a child";
}

TEST_F(InputPiecesTest, TheTreeIsTheSameForEveryThreadCount) {
  const InputPieces one(Sphere().points, Sphere().triangles, kMargin, kOverlap, 1);
  ASSERT_GT(one.Count(), 100);
  for (const int threads : {2, 3, 8}) {
    ExpectSameTree(InputPieces(Sphere().points, Sphere().triangles, kMargin, kOverlap, threads), one,
                   std::to_string(threads) + " threads");
  }
}

// A mesh as the literal chain carries it down the tree.
struct ChainMesh {
  MPointArray points;
  MIntArray triangleVertices;
  std::vector<uint8_t> capFlags;
  std::vector<IndexPair> weldPairs;
};

// The plane that keeps `child` of `parent`: the one side of the box that moved.
MPlane KeepPlane(const Box3d& parent, const Box3d& child) {
  for (int axis = 0; axis < 3; ++axis) {
    double normal[3] = {0.0, 0.0, 0.0};
    normal[axis] = 1.0;
    MPlane plane;
    if (child.lo[axis] != parent.lo[axis]) {
      plane.setPlane(-normal[0], -normal[1], -normal[2], child.lo[axis]);
      return plane;
    }
    if (child.hi[axis] != parent.hi[axis]) {
      plane.setPlane(normal[0], normal[1], normal[2], -child.hi[axis]);
      return plane;
    }
  }
  ADD_FAILURE() << "a child box equal to its parent's";
  return MPlane();
}

// The mesh clipped by one plane in a fresh arena of `capacity` bytes, as
// ClipMeshByPlane leaves it (nothing when nothing is left), with its weld pairs;
// the flags are laid out in the arena as the pieces lay them out. False when the
// arena ran out.
bool ClipOnce(const ChainMesh& mesh, const MPlane& plane, int32_t capacity, ChainMesh& out) {
  EXPECT_TRUE(ScratchArena::Open(capacity));
  out = ChainMesh{mesh.points, mesh.triangleVertices, {}, {}};
  const int32_t triangles = static_cast<int32_t>(mesh.capFlags.size());
  ArenaList<uint8_t> flags(triangles > 0 ? triangles : 1);
  if (!flags.Resize(triangles)) return false;
  flags.num = triangles;
  std::copy(mesh.capFlags.begin(), mesh.capFlags.end(), flags.items);
  WeldCarry carry{mesh.weldPairs, static_cast<int32_t>(mesh.points.length())};
  const bool left = ClipMeshByPlane(out.points, out.triangleVertices, flags, plane, nullptr, &carry);
  if (ScratchArena::Exhausted()) return false;
  if (left) {
    out.capFlags.assign(flags.begin(), flags.end());
  } else {
    out.points.clear();
    out.triangleVertices.clear();
  }
  if (carry.pointCount == static_cast<int32_t>(out.points.length())) {
    out.weldPairs = carry.pairs;
  } else {
    std::vector<int32_t> all(out.points.length());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
    out.weldPairs = FindWeldPairsOfNewPoints(out.points, all, 0);
  }
  return true;
}

ChainMesh ClipOnce(const ChainMesh& mesh, const MPlane& plane) {
  ChainMesh out;
  EXPECT_TRUE(ClipOnce(mesh, plane, ScratchArena::kDefaultCapacity, out));
  return out;
}

// The input as the root's clips start from it.
ChainMesh InputMesh(const InputPieces& pieces) {
  return ChainMesh{Sphere().points, Sphere().triangles, std::vector<uint8_t>(Sphere().triangles.length() / 3u, 0),
                   pieces.Piece(0).weldPairs};
}

// Walks the tree from `index`, whose mesh the chain of clips from the input gave
// as `mesh`, and compares every piece below it with what its next clip gives.
void ExpectChainBelow(const InputPieces& pieces, int32_t index, const ChainMesh& mesh, int& compared) {
  const InputPiece& piece = pieces.Piece(index);
  for (const int32_t c : piece.children) {
    if (c < 0) continue;
    const InputPiece& child = pieces.Piece(c);
    const ChainMesh clipped = ClipOnce(mesh, KeepPlane(piece.box, child.box));
    EXPECT_EQ(child.points.values(), clipped.points.values()) << "piece " << c;
    EXPECT_EQ(child.triangleVertices.values(), clipped.triangleVertices.values()) << "piece " << c;
    EXPECT_EQ(child.capFlags, clipped.capFlags) << "piece " << c;
    EXPECT_EQ(child.weldPairs, clipped.weldPairs) << "piece " << c;
    ++compared;
    ExpectChainBelow(pieces, c, clipped, compared);
  }
}

TEST_F(InputPiecesTest, EveryPieceIsTheInputClippedByThePlanesAboveIt) {
  const InputPieces pieces(Sphere().points, Sphere().triangles, kMargin, kOverlap, 4);
  const ChainMesh input = InputMesh(pieces);
  std::vector<int32_t> all(input.points.length());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
  EXPECT_EQ(input.weldPairs, FindWeldPairsOfNewPoints(input.points, all, 0)) << "the root holds the input's pairs";
  int compared = 0;
  ExpectChainBelow(pieces, 0, input, compared);
  EXPECT_EQ(compared, pieces.Count() - 1);
}

// The cutting rules and the numbering.
TEST_F(InputPiecesTest, PiecesAreCutByTheRulesAndNumberedLevelByLevel) {
  const InputPieces pieces(Sphere().points, Sphere().triangles, kMargin, kOverlap, 4);
  const Box3d root = InputPieces::RootBox(Sphere().points, kMargin);
  EXPECT_EQ(std::memcmp(&pieces.Piece(0).box, &root, sizeof(Box3d)), 0);
  std::vector<int> depth(static_cast<size_t>(pieces.Count()), 0);
  int deepest = 0;
  for (int32_t i = 0; i < pieces.Count(); ++i) {
    const InputPiece& piece = pieces.Piece(i);
    const Vec3d extent = piece.box.hi - piece.box.lo;
    const double longest = std::max(extent.x, std::max(extent.y, extent.z));
    const int32_t triangles = static_cast<int32_t>(
        (i == 0 ? Sphere().triangles.length() : piece.triangleVertices.length()) / 3u);
    const bool cuttable = triangles > InputPieces::kLeafTriangles && longest >= 3.0 * kOverlap &&
                          depth[static_cast<size_t>(i)] < InputPieces::kMaxDepth;
    EXPECT_EQ(piece.children[0] >= 0, cuttable) << "piece " << i << ": every clip fits the default arena";
    if (piece.children[0] < 0) continue;
    for (const int32_t c : piece.children) {
      depth[static_cast<size_t>(c)] = depth[static_cast<size_t>(i)] + 1;
      deepest = std::max(deepest, depth[static_cast<size_t>(c)]);
    }
    const Box3d& below = pieces.Piece(piece.children[0]).box;
    const Box3d& above = pieces.Piece(piece.children[1]).box;
    // Across a longest side, near the middle, the halves overlapping by `overlap`.
    EXPECT_EQ(below.lo, piece.box.lo);
    EXPECT_EQ(above.hi, piece.box.hi);
    int axis = 0;
    while (axis < 2 && below.hi[axis] == piece.box.hi[axis]) ++axis;
    EXPECT_EQ(extent[axis], longest) << "piece " << i;
    EXPECT_NEAR(below.hi[axis] - above.lo[axis], kOverlap, 1e-9) << "piece " << i;
    EXPECT_NEAR(0.5 * (below.hi[axis] + above.lo[axis]), piece.box.lo[axis] + 0.5137 * longest, 1e-9) << "piece " << i;
    for (int other = 0; other < 3; ++other) {
      if (other == axis) continue;
      EXPECT_EQ(below.hi[other], piece.box.hi[other]) << "piece " << i;
      EXPECT_EQ(above.lo[other], piece.box.lo[other]) << "piece " << i;
    }
  }
  ExpectPairsInLevelOrder(pieces, "default arena");
  EXPECT_GE(deepest, 6);
}

// Where the largest arena holds one half's clip but not the other's, the piece
// is not cut, and the half that fitted is dropped with whatever was cut below
// it; the caller's capacity does not matter, only the limit.
TEST_F(InputPiecesTest, APieceWhoseHalvesDoNotBothFitIsLeftUncut) {
  const InputPieces full(Sphere().points, Sphere().triangles, kMargin, kOverlap, 1);
  ASSERT_GT(full.Count(), 2);
  // The least arena each of the root's halves fits.
  const ChainMesh input = InputMesh(full);
  int32_t need[2] = {0, 0};
  for (int h = 0; h < 2; ++h) {
    const MPlane plane = KeepPlane(full.Piece(0).box, full.Piece(1 + h).box);
    int32_t fails = 1 << 10, fits = 1 << 26;
    ChainMesh out;
    ASSERT_TRUE(ClipOnce(input, plane, fits, out));
    ASSERT_FALSE(ClipOnce(input, plane, fails, out));
    while (fits - fails > 1) {
      const int32_t middle = fails + (fits - fails) / 2;
      (ClipOnce(input, plane, middle, out) ? fits : fails) = middle;
    }
    need[h] = fits;
  }
  const int32_t larger = std::max(need[0], need[1]);
  ASSERT_LT(std::min(need[0], need[1]), larger - 1) << "the halves must need different arenas";

  const struct {
    int32_t limit;
    bool rootCut;
  } cases[] = {{larger - 1, false}, {larger, true}};
  for (const auto& c : cases) {
    ScratchArena::SetGrowthLimit(c.limit);
    for (const int32_t callerCapacity : {1 << 12, c.limit}) {
      const std::string what = "limit " + std::to_string(c.limit) + ", caller " + std::to_string(callerCapacity);
      ASSERT_TRUE(ScratchArena::Open(callerCapacity));
      const InputPieces one(Sphere().points, Sphere().triangles, kMargin, kOverlap, 1);
      ASSERT_TRUE(ScratchArena::Open(callerCapacity));
      const InputPieces four(Sphere().points, Sphere().triangles, kMargin, kOverlap, 4);
      ExpectSameTree(four, one, what + ", 4 threads");
      ExpectPairsInLevelOrder(one, what);
      EXPECT_EQ(one.Piece(0).children[0] >= 0, c.rootCut) << what;
      if (!c.rootCut) {
        EXPECT_EQ(one.Count(), 1) << what;
      }
    }
  }
}

}  // namespace
