// Fragments are moved into the lean step's records and back, so nothing is copied.
// Triangles are keyed by cap flag, or, when the fragment knows its sources,
// by source chart (caps -1): a region never spans two charts, whose UVs need
// not be one affine map, and every lean triangle still names the chart it lies in.
#include "app/LeanFragments.h"

#include "core/OrderedParallel.h"
#include "simplify/LeanTriangles.h"

namespace app {

LeanSummary MakeFragmentsLean(std::vector<Fragment>& fragments, int threads) {
  LeanSummary summary;
  const auto produce = [&fragments](int32_t i) {
    Fragment& f = fragments[static_cast<size_t>(i)];
    const bool bySource = !f.sourceTriangles.empty();
    LeanMesh mesh{std::move(f.mesh.points), std::move(f.mesh.triangles), {}};
    mesh.materials.reserve(f.capFlags.size());
    for (size_t t = 0; t < f.capFlags.size(); ++t) {
      mesh.materials.push_back(!bySource ? f.capFlags[t] : f.capFlags[t] ? -1 : f.sourceTriangles[t]);
    }
    const LeanResult result = MakeLean(mesh);
    f.mesh.points = std::move(mesh.points);
    f.mesh.triangles = std::move(mesh.triangles);
    f.capFlags.resize(mesh.materials.size());
    for (size_t t = 0; t < mesh.materials.size(); ++t) {
      f.capFlags[t] = static_cast<uint8_t>(bySource ? mesh.materials[t] < 0 : mesh.materials[t] != 0);
    }
    if (bySource) f.sourceTriangles = std::move(mesh.materials);
    return result;
  };
  const auto consume = [&summary](int32_t, LeanResult& result) {
    (result.changed ? summary.changed : summary.unchanged) += 1;
    summary.trianglesBefore += result.trianglesBefore;
    summary.trianglesAfter += result.trianglesAfter;
  };
  ForEachInOrder<LeanResult>(static_cast<int32_t>(fragments.size()), ResolveThreadCount(threads), [] {}, [] {},
                             produce, consume);
  return summary;
}

}  // namespace app
