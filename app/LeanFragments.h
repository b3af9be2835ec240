// The tool's lean-triangles step: every fragment re-triangulated by planar
// region (simplify/LeanTriangles.h) on the worker threads, in place.
#pragma once

#include <vector>

#include "app/MeshModel.h"

namespace app {

struct LeanSummary {
  int changed = 0;    // fragments made lean
  int unchanged = 0;  // fragments left as they were (open, or the lean mesh failed a check)
  long long trianglesBefore = 0;
  long long trianglesAfter = 0;
};

LeanSummary MakeFragmentsLean(std::vector<Fragment>& fragments, int threads);

}  // namespace app
