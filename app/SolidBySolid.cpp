// Per-solid evaluations and their merged outcome.
#include "app/SolidBySolid.h"

#include <algorithm>
#include <map>
#include <string>

namespace app {

std::vector<TriangleMesh> SolidsThatMayTouch(const TriangleMesh& mesh) {
  // Most inputs are one shell: no copies of them are made.
  std::vector<int> shellOf;
  if (FindShells(mesh, shellOf) < 2) return {};
  std::vector<TriangleMesh> solids = SplitIntoSolids(mesh);
  if (solids.size() < 2) return {};
  std::vector<Box> boxes;
  for (const TriangleMesh& solid : solids) boxes.push_back(ComputeBox(solid.points));
  for (size_t a = 0; a < boxes.size(); ++a) {
    for (size_t b = a + 1; b < boxes.size(); ++b) {
      bool meet = true;
      for (int axis = 0; axis < 3; ++axis) {
        meet = meet && boxes[a].min[axis] <= boxes[b].max[axis] && boxes[b].min[axis] <= boxes[a].max[axis];
      }
      if (meet) return solids;
    }
  }
  return {};
}

namespace {

// Why a seed without a fragment in any solid gave none: a merge holds for every
// solid; the arena, a missing cell, the gap and an unexplained loss outrank
// lying outside, which holds only when it held in every solid.
int Rank(const std::string& fate) {
  static const char* const order[] = {"merged", "lostToArena", "noCell", "gap", "nothingLeft", "outside"};
  for (int i = 0; i < 6; ++i) {
    if (fate == order[i]) return i;
  }
  return 6;
}

}  // namespace

FractureOutcome FractureSolidBySolid(HostSession& session, const std::vector<TriangleMesh>& solids,
                                     const std::vector<Vec3d>& seeds, double shrinking,
                                     const ProgressCallback& progress) {
  FractureOutcome merged;
  std::vector<std::pair<int, SceneFragment>> fragments;  // (solid, fragment)
  std::map<int, SeedWithoutFragment> without;             // the worst reason over the solids
  std::map<int, int> outsideIn;                           // solids in which the seed lay outside
  std::vector<char> hasFragment;
  const int count = static_cast<int>(solids.size());
  for (int k = 0; k < count; ++k) {
    const ProgressCallback overall = [&, k](int done, int total) {
      if (progress) progress(k * total + done, count * total);
    };
    FractureOutcome one = session.FractureSeeded(solids[static_cast<size_t>(k)], seeds, shrinking, overall);
    if (k == 0) merged.seeds = one.seeds;
    merged.fractureSeconds += one.fractureSeconds;
    for (const auto& [stage, seconds] : one.stageSeconds) {
      const auto it = std::find_if(merged.stageSeconds.begin(), merged.stageSeconds.end(),
                                   [&stage](const auto& entry) { return entry.first == stage; });
      if (it == merged.stageSeconds.end()) {
        merged.stageSeconds.emplace_back(stage, seconds);
      } else {
        it->second += seconds;
      }
    }
    for (SceneFragment& f : one.fragments) {
      if (f.seedIndex >= static_cast<int>(hasFragment.size())) hasFragment.resize(static_cast<size_t>(f.seedIndex) + 1, 0);
      if (f.seedIndex >= 0) hasFragment[static_cast<size_t>(f.seedIndex)] = 1;
      fragments.emplace_back(k, std::move(f));
    }
    for (const SeedWithoutFragment& s : one.seedsWithoutFragment) {
      if (s.fate == "outside") ++outsideIn[s.seed];
      const auto it = without.find(s.seed);
      if (it == without.end() || Rank(s.fate) < Rank(it->second.fate)) without[s.seed] = s;
    }
  }
  std::stable_sort(fragments.begin(), fragments.end(),
                   [](const auto& a, const auto& b) { return a.second.seedIndex < b.second.seedIndex; });
  for (auto& [solid, fragment] : fragments) merged.fragments.push_back(std::move(fragment));
  for (auto& [seed, reason] : without) {
    const bool gaveOne = seed < static_cast<int>(hasFragment.size()) && hasFragment[static_cast<size_t>(seed)];
    if (reason.fate != "merged" && gaveOne) continue;
    // The worst reason is "outside" only when the seed lay outside every solid;
    // a solid it did not mention gave it a fragment or held it otherwise.
    if (reason.fate == "outside" && outsideIn[seed] < count) continue;
    merged.seedsWithoutFragment.push_back(reason);
  }
  return merged;
}

}  // namespace app
