/*
 * Tallies each triangle side under its unordered point pair, split by direction, and judges the
 * cover from those tallies and the signed areas. The usable rim segments go into a second table
 * with the same keys. The two tables are then compared both ways: rim against sides, then sides
 * against rim.
 */
#include "cap/CapCheck.h"

#include <map>
#include <utility>

#include "cap/ConstrainedDelaunay.h"

namespace {

// Counter-clockwise triangles on either side of a shared side run along it in opposite directions,
// so a sound inner side counts 1 and 1.
struct SideUse {
  int32_t forward = 0;   // runs from the lower index to the higher
  int32_t backward = 0;
};

std::pair<int32_t, int32_t> Key(int32_t p, int32_t q) { return p < q ? std::make_pair(p, q) : std::make_pair(q, p); }

}  // namespace

CapCheckReport CheckCap(const ArenaList<Vec2f>& points, const ArenaList<int>& segments,
                        const ArenaList<int>& triangles, int32_t firstEntry) {
  CapCheckReport report;
  std::map<std::pair<int32_t, int32_t>, SideUse> sides;
  for (int32_t i = firstEntry; i + 2 < triangles.num; i += 3) {
    ++report.triangleCount;
    const Vec2f& a = points[triangles[i]];
    const Vec2f& b = points[triangles[i + 1]];
    const Vec2f& c = points[triangles[i + 2]];
    const double twiceArea = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                             (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
    report.area += 0.5 * twiceArea;
    if (twiceArea <= 0.0) ++report.notCounterClockwise;
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t p = triangles[i + k], q = triangles[i + (k + 1) % 3];
      SideUse& use = sides[Key(p, q)];
      ++(p < q ? use.forward : use.backward);
    }
  }
  // A segment listed twice, or once each way, makes one entry and is judged once.
  std::map<std::pair<int32_t, int32_t>, bool> rim;
  for (int32_t k = 0; 2 * k + 1 < segments.num; ++k) {
    int32_t p, q;
    if (SegmentEnds(segments, k, points.num, p, q)) rim[Key(p, q)] = true;
  }
  for (const auto& [key, isRim] : rim) {
    const auto found = sides.find(key);
    if (found == sides.end() || found->second.forward + found->second.backward != 1) ++report.rimSegmentsNotOnBoundary;
  }
  for (const auto& [key, use] : sides) {
    // Tested per direction: 2 and 0 is an overlap, although its sum equals that of a sound 1 and
    // 1.
    if (use.forward > 1 || use.backward > 1) {
      ++report.overusedSides;
    } else if (use.forward + use.backward == 1 && rim.find(key) == rim.end()) {
      ++report.openSides;
    }
  }
  return report;
}
