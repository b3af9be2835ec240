// The weld pairs carried through clips against the all-pairs loop: clouds of
// points cut again and again (points appended, the far side discarded) keep,
// after every cut, exactly the pairs a search of all their points gives; and the
// pairs of a start are searched once, whichever thread asks first.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "fracture/InputPieces.h"
#include "fracture/ClipSteps.h"
#include "fracture/Weld.h"
#include "fracture/WeldCarry.h"

namespace {

class WeldCarryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override { ScratchArena::Close(); }
};

std::vector<IndexPair> AllPairs(const MPointArray& points) {
  ArenaList<IndexPair> pairs(kWeldPairGranularity);
  EXPECT_TRUE(FindWeldPairsByAllPairs(points, pairs));
  return {pairs.begin(), pairs.end()};
}

struct Cloud {
  const char* name;
  MPoint centre;
  double radius;       // of the cloud
  double crowd;        // points come in clumps of this radius (0: none)
  bool zeroNormal;     // one cut has a zero normal: every point lies as far from it
  bool nonFinite;      // a few points with NaN or infinite coordinates
  double appendedSpread;  // appended points lie this far from the plane at most
};

// Cuts the cloud by planes through it: each cut appends points near the plane,
// discards the far side, then carries the pairs.
void CutAndCompare(const Cloud& cloud, unsigned randomSeed) {
  std::mt19937 random(randomSeed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const auto offset = [&](double size) { return MVector(unit(random), unit(random), unit(random)) * size; };
  MPointArray points;
  while (points.length() < 1500) {
    const MPoint clump = cloud.centre + offset(cloud.radius);
    for (int k = 0; k < (cloud.crowd > 0.0 ? 5 : 1); ++k) points.append(clump + offset(cloud.crowd));
  }
  if (cloud.nonFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    points[17] = MPoint(nan, 0, 0);
    points[400] = MPoint(inf, cloud.centre.y, cloud.centre.z);
  }
  WeldCarry carry;
  carry.pairs = AllPairs(points);
  carry.pointCount = static_cast<int32_t>(points.length());
  for (int cut = 0; cut < 8; ++cut) {
    SCOPED_TRACE("cut " + std::to_string(cut));
    ScratchArena::Reset();
    MVector normal = offset(1.0);
    normal.normalize();
    if (cloud.zeroNormal && cut == 3) normal = MVector(0, 0, 0);
    const MPoint through = cloud.centre + offset(0.6 * cloud.radius);
    MPlane plane;
    plane.setPlane(normal.x, normal.y, normal.z, -(normal * MVector(through)));
    const int32_t before = static_cast<int32_t>(points.length());
    // Onto the plane (nudged off it by up to the spread), where the splits put
    // theirs: from random points, and from every point within the weld distance
    // of the plane, which then pairs with the new one along the normal, the
    // farthest a partner can lie from the new points' band.
    const auto project = [&](const MPoint& p) {
      points.append(p - normal * plane.directedDistance(p) + normal * (cloud.appendedSpread * unit(random)));
    };
    for (int k = 0; k < 150; ++k) {
      const MPoint p = points[static_cast<unsigned>(random() % static_cast<unsigned>(before))];
      if (std::isfinite(p.x)) project(p);
    }
    for (int32_t i = 0; i < before; ++i) {
      const MPoint p = points[static_cast<unsigned>(i)];
      if (std::fabs(plane.directedDistance(p)) <= 0.021) project(p);
    }
    MIntArray noTriangles;
    ArenaList<uint8_t> noMarkers;
    DiscardedPoints discarded;
    DiscardPositiveSide(points, noTriangles, noMarkers, plane, &discarded);
    CarryWeldPairs(points, plane, discarded, before, carry);
    ASSERT_EQ(carry.pointCount, static_cast<int32_t>(points.length()));
    const std::vector<IndexPair> expected = AllPairs(points);
    ASSERT_EQ(carry.pairs, expected) << carry.pairs.size() << " carried, " << expected.size() << " by all pairs";
    if (points.length() < 200) break;
  }
}

TEST_F(WeldCarryTest, CarriedPairsAreThoseOfAllPairsAfterEveryCut) {
  const Cloud clouds[] = {
      {"sparse", MPoint(0, 0, 0), 1.0, 0.0, false, false, 0.0001},
      {"clumps within the weld distance", MPoint(0.3, -0.2, 0.1), 0.6, 0.01, false, false, 0.0001},
      {"appended points spread off the plane", MPoint(0, 0, 0), 0.5, 0.008, false, false, 0.05},
      {"far from the origin", MPoint(1e6, -1e6, 1e6), 0.5, 0.01, false, false, 0.0001},
      {"very far from the origin", MPoint(3e11, 2e11, -1e11), 0.5, 0.01, false, false, 0.0001},
      {"a zero normal", MPoint(0, 0, 0), 0.5, 0.01, true, false, 0.0001},
      {"non-finite points", MPoint(0, 0, 0), 0.5, 0.01, false, true, 0.0001},
  };
  unsigned randomSeed = 40;
  for (const Cloud& cloud : clouds) {
    SCOPED_TRACE(cloud.name);
    CutAndCompare(cloud, randomSeed++);
    if (HasFatalFailure()) return;
  }
}

// Several threads ask for the same start at once: all get the pairs of the
// all-pairs loop.
TEST_F(WeldCarryTest, StartPairsAreThoseOfAllPairsForEveryThread) {
  std::mt19937 random(8);
  std::uniform_real_distribution<double> unit(-0.3, 0.3);
  MPointArray points;
  for (int i = 0; i < 800; ++i) points.append(unit(random), unit(random), unit(random));
  const std::vector<IndexPair> expected = AllPairs(points);
  ASSERT_FALSE(expected.empty());
  StartWeldPairs starts(3);
  std::vector<WeldCarry> carries(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < carries.size(); ++t) {
    threads.emplace_back([&, t] { carries[t] = starts.CarryFor(2, points); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const WeldCarry& carry : carries) {
    EXPECT_EQ(carry.pointCount, static_cast<int32_t>(points.length()));
    EXPECT_EQ(carry.pairs, expected);
  }
}

// The input pieces carry the pairs of their points from the clips that cut them,
// and the seeds start from those: each must be what a search of its points gives.
TEST_F(WeldCarryTest, EveryInputPieceCarriesThePairsOfItsPoints) {
  // Edges about the weld distance, so that the pieces hold pairs to carry.
  const fracture_test::TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 0.6, 5);
  const InputPieces pieces(sphere.points, sphere.triangles, 0.01, 0.1, 2);
  ASSERT_GT(pieces.Count(), 4);
  const auto searched = [](const MPointArray& points) {
    ArenaList<IndexPair> pairs(kWeldPairGranularity);
    EXPECT_TRUE(FindWeldPairs(points, pairs));
    return std::vector<IndexPair>(pairs.begin(), pairs.end());
  };
  EXPECT_EQ(pieces.Piece(0).weldPairs, searched(sphere.points)) << "the root holds the input's pairs";
  size_t carried = 0;
  for (int32_t i = 1; i < pieces.Count(); ++i) {
    const InputPiece& piece = pieces.Piece(i);
    EXPECT_EQ(piece.weldPairs, searched(piece.points)) << "piece " << i;
    carried += piece.weldPairs.size();
  }
  EXPECT_GT(carried, 0u) << "the case must carry pairs";
}

}  // namespace
