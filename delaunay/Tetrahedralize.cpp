// The tetrahedralization driver and the super-tetrahedron.
//
// The super-tetrahedron is built around the single-precision box of the seeds
// with an inscribed ball of twice the box's half-diagonal, so every seed lies
// well inside it; its corners are rounded to float like the box. Seeds are then
// inserted in index order. Once the indexed location is in use the driver keeps
// the locator's tables current from the log of written records.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core/Bounds.h"
#include "core/Constants.h"
#include "delaunay/Delaunay.h"
#include "delaunay/IndexedLocation.h"
#include "delaunay/Insertion.h"
#include "delaunay/Predicates.h"

namespace {

// Kept out of line: g++ 12 at -O2 vectorizes the corner arithmetic and drops
// the narrowing of some lanes when this is inlined, leaving unrounded corners.
[[gnu::noinline]] double ToSinglePrecision(double v) { return static_cast<float>(v); }

// Records reserved per seed before the insertions (see Tetrahedralize).
constexpr int64_t kReservedRecordsPerSeed = 16;

// The smallest multiple of `step` that is at least `count`, within int32.
int32_t RoundedUpTo(int64_t count, int32_t step) {
  const int64_t limit = INT32_MAX - INT32_MAX % step;
  return static_cast<int32_t>(std::min((count + step - 1) / step * step, limit));
}

Vec3d RoundedToFloat(double x, double y, double z) {
  return Vec3d(ToSinglePrecision(x), ToSinglePrecision(y), ToSinglePrecision(z));
}

}  // namespace

void BuildSuperTetrahedron(const Vec3f& centre, float size, Tetrahedron& record, List<Vec3d>& points) {
  const double r = size;
  const double cx = centre.x, cy = centre.y, cz = centre.z;
  const double degrees = static_cast<double>(kDegreesToRadians);
  const double edge = r * std::sqrt(24.0);  // regular tetrahedron with inradius r
  const double hb = std::tan(30.0 * degrees) * edge / 2.0;
  const double hc = std::sin(60.0 * degrees) * edge - hb;
  const double margin = 0.005 * edge;
  const int32_t n = points.num;
  points.Append(RoundedToFloat(cx - edge / 2.0 - margin, cy + r + margin, cz - hb - margin));
  points.Append(RoundedToFloat(cx + edge / 2.0 + margin, cy + r + margin, cz - hb - margin));
  points.Append(RoundedToFloat(cx, cy + r + margin, cz + hc + margin));
  points.Append(RoundedToFloat(cx, cy + r - hb - hc + margin, cz));
  for (int k = 0; k < 4; ++k) record.vertices[k] = n + k;
}

bool Tetrahedralize(List<Vec3d>& points, List<Tetrahedron>& tetrahedra, TetrahedralizeStats* stats,
                    PointLocation location, FlipLinks links, OrientationTests orientation) {
  TetrahedralizeStats counts;
  if (stats) *stats = counts;
  if (points.num == 0) return false;
  const int32_t n = points.num;
  Bounds3f box;
  for (int32_t i = 0; i < n; ++i) box.Add(points[i]);
  const Vec3f centre = (box.min + box.max) * 0.5f;
  const float halfDiagonal = Distance(centre, box.max);
  const float size = n < 2 ? 1.0f : 2.0f * halfDiagonal;

  tetrahedra.Alloc();
  BuildSuperTetrahedron(centre, size, tetrahedra[0], points);
  tetrahedra[0].OrientFaces(points);
  tetrahedra.SetGranularity(4 * n);
  // Every step that appends records first grows the list to the next multiple
  // of the granularity, so the capacity always ends as the record count rounded
  // up to it. Uniform seeds make some 13 to 15 records per seed: taking 16n at
  // once and refitting at the end gives that same capacity without the
  // intermediate blocks of 4n, 8n and 12n, each allocated, constructed,
  // faulted in and copied.
  tetrahedra.Resize(RoundedUpTo(kReservedRecordsPerSeed * static_cast<int64_t>(n), 4 * n));

  bool indexed = false;
  IndexedLocator locator;
  List<int32_t> written(256);
  FlipStack stack;
  std::vector<double> lifted;
  stack.links = links;
  if (orientation == OrientationTests::kDerived) {
    double largest = 0.0;
    for (const Vec3d& p : points) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    stack.orientationTests = OrientationTests::kDerived;
    stack.orientationBound = Orient3DRoundingBound(largest);
    Vec3d lo = points[0], hi = points[0];
    for (const Vec3d& p : points) {
      lo = Vec3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = Vec3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    stack.outwardBelow = Tetrahedron::ClearlyOutwardBelow(largest, Length(hi - lo));
    lifted.resize(static_cast<size_t>(points.num));
    for (int32_t i = 0; i < points.num; ++i) lifted[static_cast<size_t>(i)] = Lifted(points[i]);
    stack.lifted = lifted.data();
  }
  VisitMarks marks;
  // Classifies every record there is, so that the tables describe the mesh as
  // if the locator had followed every insertion.
  const auto startIndex = [&] {
    locator.Init(points, n);
    written.SetNum(0);
    for (int32_t r = 0; r < tetrahedra.num; ++r) written.Append(r);
    locator.Update(-1, written, points, tetrahedra);
    stack.written = &written;
    indexed = true;
  };
  if (location == PointLocation::kIndexed) startIndex();
  int64_t windowVisits = 0;
  int32_t windowSeeds = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!indexed) {
      counts.seedsBeforeIndex = i;
      if (location == PointLocation::kAdaptive && windowSeeds == kWalkWindowSeeds) {
        if (windowVisits > static_cast<int64_t>(kIndexAfterWalkVisits) * kWalkWindowSeeds) startIndex();
        windowVisits = 0;
        windowSeeds = 0;
      }
    }
    bool usedIndex = false;
    const int32_t t = indexed ? locator.Locate(i, points, tetrahedra, marks, &usedIndex)
                              : LocateTetrahedron(points[i], 0, points, tetrahedra, &marks);
    ++(usedIndex ? counts.indexedLocations : counts.literalLocations);
    if (!indexed) {
      windowVisits += marks.visits;
      ++windowSeeds;
    }
    if (t < 0 || CoincidesWithCorner(i, tetrahedra[t], points)) {
      ++counts.unplacedSeeds;
      continue;
    }
    written.SetNum(0);
    if (!InsertLocatedPoint(i, t, points, tetrahedra, stack)) ++counts.flipBoundHits;
    counts.skippedFlips44 += stack.skippedFlips44;
    counts.flips += stack.flips;
    stack.skippedFlips44 = 0;
    if (indexed) locator.Update(i, written, points, tetrahedra);
  }
  if (!indexed) counts.seedsBeforeIndex = n;
  const int32_t capacity = RoundedUpTo(tetrahedra.num, 4 * n);
  if (tetrahedra.size != capacity) tetrahedra.Resize(capacity);
  if (stats) *stats = counts;
  return true;
}
