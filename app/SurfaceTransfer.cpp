// One locator for the whole input, shared read-only by the workers.
#include "app/SurfaceTransfer.h"

#include "attributes/AttributeTransfer.h"
#include "core/OrderedParallel.h"

namespace app {

// With an empty surface the fragments keep the sources and cap flags they came with.
void FindFragmentSources(std::vector<Fragment>& fragments, const attributes::SurfaceAttributes& surface, int threads) {
  if (surface.empty()) return;
  const attributes::SourceLocator locator(surface);
  // Each worker writes only to the fragment of its own index k. The int result carries nothing, so
  // the consumer is empty.
  ForEachInOrder<int>(
      static_cast<int32_t>(fragments.size()), ResolveThreadCount(threads), [] {}, [] {},
      [&](int32_t k) {
        Fragment& f = fragments[static_cast<size_t>(k)];
        // Existing flags survive the resize and added entries start at 0, so the lookup and the
        // loop below find one per triangle.
        f.capFlags.resize(f.mesh.triangles.size(), 0);
        f.sourceTriangles = attributes::FindSourceTriangles(locator, f.mesh.points, f.mesh.triangles, f.capFlags);
        for (int32_t& source : f.sourceTriangles) {
          // Negative entries stay negative for the next loop, and an index past the end of chartOf
          // keeps naming the triangle itself.
          if (source >= 0 && static_cast<size_t>(source) < surface.chartOf.size()) source = surface.chartOf[static_cast<size_t>(source)];
        }
        for (size_t t = 0; t < f.sourceTriangles.size(); ++t) {
          if (f.sourceTriangles[t] < 0) f.capFlags[t] = 1;
        }
        return 0;
      },
      [](int32_t, int&) {});
}

}  // namespace app
