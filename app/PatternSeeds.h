// The tool's seed patterns (--pattern): "lines" is the sampler node as it is;
// "uniform", "surface" and "cluster" place the seeds here with
// sampler/SeedPatterns.h, in the sampler's working frame (core/WorkingFrame.h),
// and the fracture node gets them as given seeds, in the input's units, as are
// the impact point and the radius.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/MeshModel.h"

namespace app {

struct PatternOptions {
  std::string name = "lines";  // lines, uniform, surface or cluster
  std::optional<uint64_t> randomSeed;  // default 0; not for lines
  std::optional<Vec3d> impact;   // cluster only, required there
  std::optional<double> radius;  // cluster only; default a quarter of the box diagonal
};

// Whether the seeds come from here rather than from the sampler node.
inline bool PlacesOwnSeeds(const PatternOptions& options) { return options.name != "lines"; }

// Fails with kExitUsage when the options do not fit together.
void CheckPatternOptions(const PatternOptions& options);

// "X,Y,Z" with finite numbers, or nothing.
std::optional<Vec3d> ParseImpactPoint(const std::string& text);

// The pattern's seeds for the mesh, in its units: `count` of them, or fewer with a warning appended when the
// pattern runs out of attempts (see sampler/SeedPatterns.h). None is an
// AppError (kExitInvalidMesh) naming the input.
std::vector<Vec3d> PlacePatternSeeds(const TriangleMesh& mesh, int count, const PatternOptions& options,
                                     const std::string& inputName, std::vector<std::string>& warnings);

}  // namespace app
