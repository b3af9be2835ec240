// Sampling runs: the face sweep over the accelerator's box and the parity walk
// along each line.
#include "sampler/InteriorSampler.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "maya/MGlobal.h"
#include "sampler/BoundsOps.h"
#include "sampler/Tolerances.h"

namespace {

using Tessivar::kHaltonPairsPerSample;

// Where the lines of one box face start and which way they run: origin
// ((corner - direction) + a * u) + b * v for a table pair (a, b).
struct FaceFrame {
  Vec3f direction;
  Vec3f corner;
  Vec3f u;
  Vec3f v;
};

FaceFrame FaceFrameOf(const Bounds3f& box, int face) {
  const Vec3f size = Tessivar::Size(box);
  const Vec3f& lo = box.min;
  const Vec3f& hi = box.max;
  const Vec3f ux(size.x, 0.0f, 0.0f), uy(0.0f, size.y, 0.0f), uz(0.0f, 0.0f, size.z);
  switch (face) {
    case 0: return {{0.0f, 1.0f, 0.0f}, lo, ux, uz};
    case 1: return {{0.0f, -1.0f, 0.0f}, {lo.x, hi.y, lo.z}, ux, uz};
    case 2: return {{1.0f, 0.0f, 0.0f}, lo, uy, uz};
    case 3: return {{-1.0f, 0.0f, 0.0f}, {hi.x, lo.y, lo.z}, uy, uz};
    case 4: return {{0.0f, 0.0f, 1.0f}, lo, ux, uy};
    default: return {{0.0f, 0.0f, -1.0f}, {lo.x, lo.y, hi.z}, ux, uy};
  }
}

// The run's table of count * 100 Halton pairs, filled in growing chunks as lines
// use it: every pair read holds exactly what a table filled up front would hold,
// but a run that needs a few passes does not compute (or hold) the 100 passes'
// worth it never reads, and the size is counted in 64 bits.
class HaltonPairs {
 public:
  HaltonPairs(int64_t pairCount, int base) : pairCount_(pairCount), base_(base) {}

  // The next pair, or false once all pairCount pairs are used.
  bool Next(float& a, float& b) {
    if (next_ >= pairCount_) return false;
    if (next_ >= filled_) Grow();
    a = values_[static_cast<size_t>(2 * next_)];
    b = values_[static_cast<size_t>(2 * next_ + 1)];
    ++next_;
    return true;
  }

 private:
  void Grow() {
    const int64_t chunk = std::min(pairCount_ - filled_, std::max<int64_t>(filled_, 4096));
    values_.resize(static_cast<size_t>(2 * (filled_ + chunk)));
    FillHaltonTable(values_.data() + 2 * filled_, chunk, base_, filled_);
    filled_ += chunk;
  }

  int64_t pairCount_;
  int base_;
  int64_t filled_ = 0;
  int64_t next_ = 0;
  std::vector<float> values_;
};

void ShowPassBoundError(int found, int count) {
  MGlobal::displayError(MString("Sampler:: stopped with " + std::to_string(found) + " of " + std::to_string(count) +
                                " points: no line crossed the input mesh twice in " +
                                std::to_string(Tessivar::kMaxFruitlessPasses) +
                                " passes over its bounding box; the input mesh is probably not closed"));
}

}  // namespace

int SmallestExtentAxis(const Bounds3f& box) {
  const Vec3f d = Tessivar::Size(box);
  if (d.x < d.y && d.x < d.z) return 0;
  if (d.y < d.z) return 1;
  return 2;
}

SamplingPlan PlanSampling(const Bounds3f& box, int count) {
  SamplingPlan plan;
  plan.raysPerFace = std::min(count, std::max(Tessivar::kMinRaysPerFace, count / 6));
  plan.axis = SmallestExtentAxis(box);
  plan.step = Tessivar::Size(box)[plan.axis] / std::sqrt(static_cast<float>(plan.raysPerFace));
  return plan;
}

void InteriorSampler::RebuildAccelerator(const MFnMesh& mesh, MSpace::Space space) {
  tree_.reset();
  soup_.reset();
  tree_.emplace();
  soup_.emplace(mesh, space);
  tree_->Build(*soup_, Tessivar::kSamplerMaxDepth, Tessivar::kSamplerMaxLeafSize);
}

void InteriorSampler::ComputeSamples(const MFnMesh& mesh, int count, MPointArray& points, MVectorArray& normals) {
  points.clear();
  normals.clear();
  SampleInterior(mesh, count, points, normals);
}

void InteriorSampler::SampleInterior(const MFnMesh& mesh, int count, MPointArray& points, MVectorArray& normals) {
  hitPassBound_ = false;
  if (!tree_) RebuildAccelerator(mesh, space_);

  const Bounds3f box = tree_->bounds;
  const SamplingPlan plan = PlanSampling(box, count);
  const int raysPerFace = plan.raysPerFace;
  const float step = plan.step;
  HaltonPairs table(static_cast<int64_t>(count) * kHaltonPairsPerSample, Tessivar::kHaltonSecondBase);
  if (step < Tessivar::kMinSampleStep) {
    MGlobal::displayError(kDegenerateMeshError);
    return;
  }
  if (count <= 0) return;

  int face = 0;
  int total = 0;
  int fruitlessFaces = 0;  // face sweeps in a row that appended nothing
  for (;;) {
    face = (face + 1) % 6;
    const FaceFrame frame = FaceFrameOf(box, face);
    const int totalBefore = total;
    for (int j = 0; j < raysPerFace; ++j) {
      float a, b;
      if (!table.Next(a, b)) {
        b = RandomUnit();
        a = RandomUnit();
      }
      const Vec3f origin = ((frame.corner - frame.direction) + frame.u * a) + frame.v * b;
      const int appended = SampleAlongLine(origin, frame.direction, step, points, normals);
      if (lineListener_) lineListener_(origin, frame.direction, appended);
      total += appended;
      if (total >= count) return;
    }
    // Without this bound a mesh that no line crosses twice (an open sheet) would
    // keep the host in this loop for ever.
    fruitlessFaces = total == totalBefore ? fruitlessFaces + 1 : 0;
    if (fruitlessFaces == 6 * Tessivar::kMaxFruitlessPasses) {
      hitPassBound_ = true;
      ShowPassBoundError(total, count);
      return;
    }
  }
}

template <typename OnCrossing>
void InteriorSampler::ForEachCrossing(const Vec3f& origin, const Vec3f& direction, OnCrossing&& onCrossing) const {
  if (!tree_) return;
  const Vec3f end = origin + direction * Tessivar::kLineLength;
  Vec3f start = origin;
  float startDistance = 0.0f;
  Tessivar::RayHit hit;
  while (tree_->Intersect({start, end}, *soup_, hit)) {
    const float d = startDistance + hit.t;
    onCrossing(d);
    start = (start + direction * hit.t) + direction * Tessivar::kCrossingAdvance;
    startDistance = d + Tessivar::kCrossingAdvance;
  }
}

int InteriorSampler::SampleAlongLine(const Vec3f& origin, const Vec3f& direction, float step, MPointArray& points,
                                     MVectorArray& normals) const {
  bool inside = false;
  float entry = 0.0f;
  int appended = 0;
  ForEachCrossing(origin, direction, [&](float d) {
    inside = !inside;
    if (!inside) {
      const int n = static_cast<int>(std::ceil((d - entry) / step));
      if (n > 0) {
        float lo = entry;
        float hi = std::min(entry + step, d);
        for (int k = 0; k < n; ++k) {
          const float r = RandomUnit();
          const float pos = lo + r * (hi - lo);
          const Vec3f p = origin + direction * pos;
          points.append(p.x, p.y, p.z, 1.0);
          normals.append(MVector(0.0, 0.0, 0.0));
          lo = hi;
          hi = std::min(hi + step, d);
        }
        appended += n;
      }
    }
    entry = d;
  });
  return appended;
}

int InteriorSampler::CountCrossings(const Vec3f& origin, const Vec3f& direction) const {
  int crossings = 0;
  ForEachCrossing(origin, direction, [&](float) { ++crossings; });
  return crossings;
}
