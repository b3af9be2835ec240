// Fracturing the largest fragments again, level after level, for the uneven
// sizes of real breakage: a few big pieces broken into smaller ones.
#pragma once

#include <functional>
#include <vector>

#include "app/MeshModel.h"

namespace app {

struct RefractureSettings {
  int levels = 0;          // refracture passes after the first fracture
  double fraction = 0.25;  // share of a level's fragments, the largest by volume, fractured again
  int count = 8;           // seeds the sampler places in each of them
};

// Fractures one closed mesh into fragments with about `count` sampled seeds.
using FractureOne = std::function<std::vector<Fragment>(const TriangleMesh& mesh, int count)>;

struct RefractureSummary {
  int fractured = 0;    // fragments replaced by their own fragments
  int skippedOpen = 0;  // chosen fragments left whole because they are not closed
};

// Pass l (1..levels) takes the fragments of level l - 1, the largest
// ceil(fraction x their number) by volume (ties by position), and replaces each
// in place by what fractureOne makes of it; the new fragments keep their
// parent's seed and get level l. A chosen fragment that is not closed, or that
// gives no fragment, stays as it is. progress(done, total) after each chosen
// fragment of a pass.
RefractureSummary FractureLargestAgain(std::vector<Fragment>& fragments, const RefractureSettings& settings,
                                       const FractureOne& fractureOne,
                                       const std::function<void(int level, int done, int total)>& progress = {});

}  // namespace app
