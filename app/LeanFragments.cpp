// Fragments are moved into the lean step's records and back, so nothing is copied.
#include "app/LeanFragments.h"

#include "core/OrderedParallel.h"
#include "simplify/LeanTriangles.h"

namespace app {

LeanSummary MakeFragmentsLean(std::vector<Fragment>& fragments, int threads) {
  LeanSummary summary;
  const auto produce = [&fragments](int32_t i) {
    Fragment& f = fragments[static_cast<size_t>(i)];
    LeanMesh mesh{std::move(f.mesh.points), std::move(f.mesh.triangles), std::move(f.capFlags)};
    const LeanResult result = MakeLean(mesh);
    f.mesh.points = std::move(mesh.points);
    f.mesh.triangles = std::move(mesh.triangles);
    f.capFlags = std::move(mesh.materials);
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
