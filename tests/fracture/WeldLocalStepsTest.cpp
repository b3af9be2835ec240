// The weld's and the sealing's fast steps against their references on the same
// inputs: merges and fin removal from one sweep against the scans and the map
// walk, chain resolution over sparse values against the passes, and the sealing
// fed the discard's distances (one call after another on one thread) against
// the literal sealing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "fracture/MergePairs.h"
#include "fracture/SealSlivers.h"
#include "fracture/Weld.h"

namespace {

using fracture_test::TriMesh;

class WeldLocalSteps : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override { ScratchArena::Close(); }

  static ArenaList<uint8_t> Flags(const std::vector<uint8_t>& values) {
    ArenaList<uint8_t> flags;
    for (const uint8_t v : values) flags.Append(v);
    return flags;
  }
  static std::vector<uint8_t> Values(const ArenaList<uint8_t>& flags) {
    return std::vector<uint8_t>(flags.begin(), flags.end());
  }
};

std::vector<std::array<int32_t, 2>> Records(const ArenaList<IndexPair>& pairs) {
  std::vector<std::array<int32_t, 2>> records;
  for (const IndexPair& p : pairs) records.push_back({p.from, p.to});
  return records;
}

// Sphere triangles with fins planted (copies of a triangle, most reversed, at a
// merge target or away from every target), merge records along edges, chains
// through earlier sources, sources no triangle holds (points merged away
// before), self records and, in some rounds, negative points. The last rounds
// start with a collapsed triangle, which sends both ways to the scans.
TEST_F(WeldLocalSteps, MergesAndFinsFromOneSweepGiveTheScansAndTheMapWalk) {
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5.0, 3);
  const int sphereCount = static_cast<int>(sphere.triangles.length() / 3);
  const int32_t pointCount = static_cast<int32_t>(sphere.points.length());
  int32_t finsRemoved = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScratchArena::Reset();
    std::mt19937 random(seed);
    std::vector<int> flat(sphere.triangles.values().begin(), sphere.triangles.values().end());
    const auto corner = [&flat](int t, int k) { return flat[static_cast<size_t>(3 * t + k)]; };
    ArenaList<IndexPair> pairs;
    const int pairCount = 1 + static_cast<int>(random() % (seed % 3 == 0 ? 600 : 60));
    for (int i = 0; i < pairCount; ++i) {
      const int t = static_cast<int>(random() % static_cast<unsigned>(sphereCount));
      const int a = corner(t, static_cast<int>(random() % 3)), b = corner(t, static_cast<int>(random() % 3));
      switch (random() % 8) {
        case 0:
          pairs.Append({pointCount + static_cast<int32_t>(random() % 50), std::min(a, b)});  // nothing holds it
          break;
        case 1:
          if (i > 0) {
            pairs.Append({std::max(a, b), pairs[static_cast<int>(random() % static_cast<unsigned>(i))].from});
            break;
          }
          [[fallthrough]];
        case 2:
          pairs.Append({a, a});
          break;
        default:
          pairs.Append({std::max(a, b), std::min(a, b)});
      }
    }
    if (seed % 10 == 7) pairs.Append({-3, -5});
    // Fins: the reverse of a triangle next to a target, and of one anywhere.
    for (int k = 0; k < 12; ++k) {
      int t = static_cast<int>(random() % static_cast<unsigned>(sphereCount));
      if (k % 2 == 0) {
        const int32_t target = pairs[static_cast<int>(random() % static_cast<unsigned>(pairs.num))].to;
        for (int s = 0; s < sphereCount; ++s) {
          if (corner(s, 0) == target || corner(s, 1) == target || corner(s, 2) == target) t = s;
        }
      }
      // One to three copies, most reversed, some the same way round.
      for (unsigned copy = 0; copy < 1 + random() % 3; ++copy) {
        const std::array<int, 3> reverse = {corner(t, 0), corner(t, 2), corner(t, 1)};
        const std::array<int, 3> same = {corner(t, 1), corner(t, 2), corner(t, 0)};
        const std::array<int, 3>& planted = random() % 4 == 0 ? same : reverse;
        const size_t at = 3 * (random() % (flat.size() / 3 + 1));
        flat.insert(flat.begin() + static_cast<long>(at), planted.begin(), planted.end());
      }
    }
    if (seed > 55) flat.insert(flat.end(), {corner(0, 0), corner(0, 0), corner(0, 1)});
    std::vector<uint8_t> markers;
    for (size_t t = 0; t < flat.size() / 3; ++t) markers.push_back(static_cast<uint8_t>(random() % 2));
    if (seed % 2 == 0) {
      // The lists welds make (each record from a higher point to a lower one,
      // chains resolved); odd seeds keep everything, raw chains included.
      ArenaList<IndexPair> resolved;
      for (const IndexPair& p : pairs) {
        if (p.from > p.to) resolved.Append(p);
      }
      ResolveMergeChainsByPasses(resolved);
      pairs = resolved;
    }

    MIntArray reference = fracture_test::ToIntArray(flat), fast = reference;
    ArenaList<uint8_t> referenceFlags = Flags(markers), fastFlags = Flags(markers);
    ApplyMergePairsByScans(pairs, reference, referenceFlags);
    std::vector<int32_t> targets;
    for (const IndexPair& p : pairs) targets.push_back(p.to);
    const unsigned afterMerges = reference.length();
    RemoveOppositeTwinsAtByMap(targets, reference, referenceFlags);
    finsRemoved += static_cast<int32_t>(afterMerges - reference.length()) / 3;
    ApplyMergePairsAndRemoveFins(pairs, fast, fastFlags);
    ASSERT_EQ(fast.values(), reference.values());
    ASSERT_EQ(Values(fastFlags), Values(referenceFlags));
  }
  EXPECT_GT(finsRemoved, 100);
}

// Records over values far apart and of both signs (numbered by the hash table,
// not by their order), with stars of many records on one source or one target
// (more than a value keeps inline): the indexed resolution must give the list
// of the passes, order included.
TEST_F(WeldLocalSteps, ChainResolutionOverSparseValuesGivesTheListOfThePasses) {
  std::mt19937 random(29);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchArena::Reset();
    const int32_t values = 150 + static_cast<int32_t>(random() % 150);
    const auto spread = [round](int32_t v) { return round % 2 == 0 ? v * 7919 - 1000000 : v * 1000003; };
    std::vector<std::pair<int32_t, int32_t>> toFrom;
    for (int32_t to = 0; to < values; ++to) {
      for (int32_t from = to + 1; from < values; ++from) {
        const bool star = to % 17 == 0 || from % 23 == 0;
        if (random() % 100 < (star ? 40u : 3u)) toFrom.emplace_back(to, from);
      }
    }
    ArenaList<IndexPair> indexed(kWeldPairGranularity);
    for (const auto& [to, from] : toFrom) indexed.Append({spread(from), spread(to)});
    ASSERT_GE(indexed.num, 512) << "too few records for the indexed resolution";
    ArenaList<IndexPair> passes = indexed;
    ResolveMergeChains(indexed);
    ResolveMergeChainsByPasses(passes);
    ASSERT_EQ(Records(indexed), Records(passes));
  }
}

// A tetrahedron A C D E whose face A C E is split at B near A-C, lying on the
// plane z = 0 (the sealing splits its bottom face), raised by `lift` so that the
// plane can pass by it.
struct Sliver {
  MPointArray points;
  MIntArray triangles;
  ArenaList<uint8_t> flags;
};

Sliver SplitTetrahedron(const MPoint& b, double lift) {
  Sliver s;
  for (const MPoint& p : {MPoint(0, 0, 0), MPoint(2, 0, 0), MPoint(1, 2, 0), MPoint(1, 1, 2), b}) {
    s.points.append(p.x, p.y, p.z + lift);
  }
  for (const int v : {0, 2, 1, 0, 4, 3, 4, 1, 3, 1, 2, 3, 2, 0, 3}) s.triangles.append(v);
  for (const uint8_t marker : {1, 0, 0, 0, 0}) s.flags.Append(marker);
  return s;
}

// Calls of different sizes, one after the other on this thread, so that every
// call finds the first-edge table as the one before left it: the sealing fed
// the signed distances must seal what the literal one seals.
TEST_F(WeldLocalSteps, SealingFedTheDistancesMatchesTheLiteralSealingCallAfterCall) {
  MPlane cut;
  cut.setPlane(0, 0, 1, 0);
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0.01), 1.0, 3);
  const struct {
    const char* name;
    bool sphere;
    MPoint b;
    double lift;
    int sealed;
  } cases[] = {
      {"a closed sphere through the plane", true, MPoint(), 0.0, 0},
      {"T-junction on the plane", false, MPoint(1, 0, 0), 0.0, 1},
      {"sliver 0.015 wide", false, MPoint(1, -0.015, 0), 0.0, 1},
      {"the sphere again", true, MPoint(), 0.0, 0},
      {"sliver within the reach above the plane", false, MPoint(1, 0.01, 0), 0.04, 1},
      {"sliver beyond the reach", false, MPoint(1, 0.01, 0), 0.06, 0},
      {"T-junction after the sphere", false, MPoint(1.9, 0.01, 0.01), 0.0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArena::Reset();
    Sliver literal;
    if (c.sphere) {
      literal.points = sphere.points;
      literal.triangles = sphere.triangles;
      for (unsigned t = 0; t < sphere.triangles.length() / 3; ++t) literal.flags.Append(static_cast<uint8_t>(t % 2));
    } else {
      literal = SplitTetrahedron(c.b, c.lift);
    }
    Sliver fed = literal;
    std::vector<double> deltas;
    for (unsigned i = 0; i < fed.points.length(); ++i) deltas.push_back(cut.directedDistance(fed.points[i]));
    std::vector<DirectedRun> runs;
    EXPECT_EQ(SealSlivers(literal.points, literal.triangles, literal.flags, cut, true), c.sealed);
    EXPECT_EQ(SealSlivers(fed.points, fed.triangles, fed.flags, cut, false, &runs, &deltas), c.sealed);
    EXPECT_EQ(fed.triangles.values(), literal.triangles.values());
    EXPECT_EQ(Values(fed.flags), Values(literal.flags));
    // Runs are handed on only when nothing was sealed: then exactly the near-cut ones, sorted.
    if (c.sealed == 0 && c.sphere) {
      EXPECT_FALSE(runs.empty());
      EXPECT_TRUE(std::is_sorted(runs.begin(), runs.end()));
    }
  }
}

}  // namespace
