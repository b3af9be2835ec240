// Levels are processed one at a time over the whole list, so the result does not
// depend on the order in which fragments of one level are fractured.
#include "app/Refracture.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace app {

RefractureSummary FractureLargestAgain(std::vector<Fragment>& fragments, const RefractureSettings& settings,
                                       const FractureOne& fractureOne,
                                       const std::function<void(int level, int done, int total)>& progress) {
  RefractureSummary summary;
  for (int level = 1; level <= settings.levels; ++level) {
    std::vector<size_t> candidates;
    std::vector<double> volumes(fragments.size(), 0.0);
    for (size_t k = 0; k < fragments.size(); ++k) {
      // Fragments left whole in an earlier pass keep their lower level, so they are not considered
      // again.
      if (fragments[k].level != level - 1) continue;
      candidates.push_back(k);
      volumes[k] = SignedVolume(fragments[k].mesh);
    }
    if (candidates.empty()) break;
    // Indices are sorted instead of fragments, so the list keeps its order; the stable sort leaves
    // equal volumes in list order.
    std::stable_sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) { return volumes[a] > volumes[b]; });
    // Rounding up picks at least one candidate for any positive fraction: 0.25 of 5 gives
    // ceil(1.25) = 2. The minimum caps fractions above 1.
    const size_t chosenCount = std::min(
        candidates.size(), static_cast<size_t>(std::ceil(settings.fraction * static_cast<double>(candidates.size()))));
    std::vector<uint8_t> chosen(fragments.size(), 0);
    for (size_t i = 0; i < chosenCount; ++i) chosen[candidates[i]] = 1;

    std::vector<Fragment> next;
    next.reserve(fragments.size());
    int done = 0;
    for (size_t k = 0; k < fragments.size(); ++k) {
      // The old list is emptied by moves as the new one fills, so a parent must not be read after
      // its move. Here its seed is read while it is still in place.
      Fragment& parent = fragments[k];
      if (!chosen[k]) {
        next.push_back(std::move(parent));
        continue;
      }
      std::vector<Fragment> children;
      if (IsClosed(parent.mesh)) {
        children = fractureOne(parent.mesh, settings.count);
      } else {
        ++summary.skippedOpen;
      }
      // Covers both an open parent and a fracture that gave nothing. Either way the parent keeps
      // its level, and progress still counts it.
      if (children.empty()) {
        next.push_back(std::move(parent));
      } else {
        ++summary.fractured;
        for (Fragment& child : children) {
          child.seedIndex = parent.seedIndex;
          child.level = level;
          next.push_back(std::move(child));
        }
      }
      if (progress) progress(level, ++done, static_cast<int>(chosenCount));
    }
    fragments = std::move(next);
  }
  return summary;
}

}  // namespace app
