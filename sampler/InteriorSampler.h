// Interior sampling: seed points inside a closed mesh by ray parity along
// axis-parallel lines.
//
// Lines enter the accelerator's box from its six faces in turn (1, 2, 3, 4, 5, 0,
// 1, ...), raysPerFace lines per face, at positions from a 2D Halton sequence
// (bases 2 and 7) over the face, later from the random generator. Along a line the
// successive surface crossings come from the kd-tree; every stretch between an
// entering and the following leaving crossing gets one sample per step length,
// each uniformly placed in its own sub-interval. Points are appended with w = 1
// and each comes with a zero vector.
//
// Kept as behaviour, not hardened: two surfaces closer than 0.1 along a line are
// stepped over as one, which reverses the inside/outside alternation for the rest
// of that line; a run stops after the line that reaches the count, so it can end
// with more points than asked; an accelerator, once built, is reused whatever
// mesh is passed until RebuildAccelerator.
//
// Not handled: meshes whose coordinates are so large (about 1e6 and beyond) that
// a 0.1 advance is lost in float rounding, or whose box is longer than the
// 999999-unit lines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "core/Bounds.h"
#include "core/Vec.h"
#include "maya/MFnMesh.h"
#include "maya/MPointArray.h"
#include "maya/MTypes.h"
#include "maya/MVectorArray.h"
#include "sampler/KdTree.h"
#include "sampler/TriangleSoupMaya.h"

// Shown when the smallest extent of the box divided by sqrt(raysPerFace) is
// below 0.0001.
inline constexpr const char* kDegenerateMeshError = "Sampler:: input mesh is degenerate";

// The accelerator (soup, tree, space) of one sampler node and the sampling runs
// that use it.
class InteriorSampler {
 public:
  // Called once per line of a run with its origin, unit direction and the number
  // of points it appended.
  using LineListener = std::function<void(const Vec3f& origin, const Vec3f& direction, int appended)>;

  InteriorSampler() = default;
  InteriorSampler(const InteriorSampler&) = delete;
  InteriorSampler& operator=(const InteriorSampler&) = delete;

  // Replaces the accelerator: a new soup of the mesh's points in `space` and a
  // kd-tree over it (maxDepth 24, maxLeafSize 16). The space stored for later
  // builds is not changed.
  void RebuildAccelerator(const MFnMesh& mesh, MSpace::Space space);

  // Empties both arrays, then SampleInterior.
  void ComputeSamples(const MFnMesh& mesh, int count, MPointArray& points, MVectorArray& normals);

  // Appends at least `count` points inside the mesh (and as many zero vectors),
  // in the soup's space. Builds the accelerator from `mesh` in Space() when there
  // is none; an existing one is reused even when `mesh` differs. Appends nothing
  // and shows kDegenerateMeshError when the mesh is flat (step below 0.0001);
  // appends nothing when count <= 0. When 100 passes over the six faces in a row
  // add no point (an open mesh that no line crosses twice), stops with what it has,
  // shows an error that the mesh is probably not closed and LastRunHitPassBound()
  // becomes true.
  void SampleInterior(const MFnMesh& mesh, int count, MPointArray& points, MVectorArray& normals);

  // Samples the line origin + s * direction (direction a unit vector, s from 0 to
  // 999999) with one point per `step` between each entering and the following
  // leaving crossing; after each crossing the next query starts 0.1 further on.
  // Returns the number of points appended; 0 without an accelerator.
  int SampleAlongLine(const Vec3f& origin, const Vec3f& direction, float step, MPointArray& points,
                      MVectorArray& normals) const;

  // The number of crossings SampleAlongLine finds on that line, with the same
  // queries and without sampling (for measuring the query share of a run).
  int CountCrossings(const Vec3f& origin, const Vec3f& direction) const;

  bool HasAccelerator() const { return tree_.has_value(); }
  MSpace::Space Space() const { return space_; }
  // Whether the last SampleInterior stopped at the pass bound.
  bool LastRunHitPassBound() const { return hitPassBound_; }
  // The kd-tree, null before the first build.
  const Tessivar::KdTree* Tree() const { return tree_ ? &*tree_ : nullptr; }

  // Observes every line of later runs; an empty function stops observing.
  void SetLineListener(LineListener listener) { lineListener_ = std::move(listener); }

 private:
  template <typename OnCrossing>
  void ForEachCrossing(const Vec3f& origin, const Vec3f& direction, OnCrossing&& onCrossing) const;

  // Declared in this order: the tree is destroyed before the soup it was built on.
  std::optional<TriangleSoupMaya> soup_;
  std::optional<Tessivar::KdTree> tree_;
  MSpace::Space space_ = MSpace::kWorld;
  bool hitPassBound_ = false;
  LineListener lineListener_;
};

// Writes `count` pairs: pair k (at values[2k], values[2k + 1]) holds the radical
// inverses of i = first + k in base 2 and in `base` (>= 2), in float. Pair 0 is
// (0, 0), pair 1 (0.5, 1/7) and pair 2 (0.25, 2/7) for base 7.
void FillHaltonTable(float* values, int64_t count, int base, int64_t first = 0);

// The next output of the library's generator as a float in [0, 1]: the output
// times 2^-32, rounded to float, so outputs just below 2^32 give 1.0.
float RandomUnit();

// The float RandomUnit makes of one generator output.
float UnitFloatFromBits(uint32_t bits);

// The library's one generator: the 32-bit Mersenne Twister, seeded with 5489 on
// first use and never again, shared by every sampler in the process.
std::mt19937& SamplerRandomGenerator();

// How a run over the box samples `count` points: raysPerFace = min(count, max(10,
// count / 6)) lines per face, and one sample per step = (extent along the
// smallest axis) / sqrt(raysPerFace) along each inside stretch, in float.
struct SamplingPlan {
  int raysPerFace;
  int axis;
  float step;
};
SamplingPlan PlanSampling(const Bounds3f& box, int count);

// Axis of the box's smallest extent: 0 when dx < dy and dx < dz, else 1 when
// dy < dz, else 2 (ties go to the higher axis).
int SmallestExtentAxis(const Bounds3f& box);
