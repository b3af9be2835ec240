// The JSON report of one fracture run.
//
// Lists the input (name, counts, volume, closedness), the seeds used with what
// became of each (its fragments, or why it has none), every
// fragment in emission order (the seed-list index it came from, its island
// number within that seed's cell, counts, volume, centroid, closedness,
// T-junctions sealed, and the rigid-body data when the post steps gave it), totals, the warnings the nodes raised and the
// time spent per stage: "timings" holds the tool's stages in seconds and, under
// "fractureStages", those of the fracture node. Timings are the only part that
// differs between runs and thread counts. Coordinates and volumes are in the input's units.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/MeshModel.h"

namespace app {

// A seed of the list that gave no fragment, as the fracture node showed it.
struct SeedWithoutFragment {
  int seed = -1;
  std::string fate;     // outside, gap, noCell, nothingLeft, lostToArena or merged
  int mergedInto = -1;  // with "merged": the seed it joined
};

// What the report gives of a fragment that takes a pass over its triangles.
struct FragmentFigures {
  double volume = 0.0;
  Vec3d centroid;
  bool closed = false;
};

// The figures of every fragment, in order, measured on `threads` workers (0: every core).
std::vector<FragmentFigures> MeasureFragments(const std::vector<Fragment>& fragments, int threads);

struct RunSummary {
  std::string inputName;
  const TriangleMesh* input = nullptr;
  std::string seedSource;       // "sampler" or the seeds file's name
  std::vector<Vec3d> seeds;     // in input coordinates, in seed-list order
  double shrinking = 0.0;       // in input units
  bool normalized = true;
  double workingScale = 1.0;    // working units per input unit
  const std::vector<Fragment>* fragments = nullptr;
  // MeasureFragments(*fragments) when the caller has them; measured here otherwise.
  const std::vector<FragmentFigures>* figures = nullptr;
  int threads = 1;  // workers that measure and describe the fragments (0: every core)
  std::vector<SeedWithoutFragment> seedsWithoutFragment;  // empty when every seed gave one
  nlohmann::ordered_json moreOptions = nlohmann::ordered_json::object();  // added to "options" as they are
  std::vector<std::string> warnings;
  std::vector<std::pair<std::string, double>> timings;  // stage name, seconds, in run order
  // The fracture node's own stages (tetrahedralize, cell planes, clipping steps,
  // emit), in the node's order; clipping stages are thread-seconds.
  std::vector<std::pair<std::string, double>> fractureStages;
};

nlohmann::ordered_json BuildReport(const RunSummary& summary);

// The report's file text: report.dump(2) and a newline, the plain dump that
// stays the reference, with the entries of "fragments" (most of a large
// report) dumped on `threads` workers (0: every core) and put in their place.
std::string ReportText(const nlohmann::ordered_json& report, int threads);

}  // namespace app
