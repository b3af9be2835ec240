// Every tolerance and cost constant of the sampling subsystem, written once.
//
// All are single-precision values compared against single-precision quantities:
// the kd-tree, the ray queries and the sampler compute in 32-bit floats, and a
// float compared with the float rounding of a constant gives the same answer as
// the comparison the constant names (for these values), so no comparison here
// silently widens to double.
#pragma once

namespace Tessivar {

// Kd-tree construction.
inline constexpr float kTreeBoundsGrowth = 1e-5f;       // tree box grows by this share of its extent per side
inline constexpr float kCentroidWeight = 0.33333334f;   // centroid = (p1 + p0 + p2) * this
inline constexpr float kLeafTriangleCost = 1.0f;        // leafCost = n * this
inline constexpr float kSahTraversalCost = 0.3f;        // constant part of every split's cost
inline constexpr float kSahIntersectionCost = 1.0f;     // weight of the triangle counts in a split's cost
inline constexpr float kSahFlatTriangle = 0.001f;       // triangle extent along the axis below which it lies "in" a plane
inline constexpr float kSahFlatCell = 0.1f;             // a side thinner than this on any axis never counts as empty
inline constexpr float kSahCandidateMerge = 1e-5f;      // candidate planes closer than this to the last one are skipped
inline constexpr float kMinSplitHalfWidth = 0.001f;     // a child cell narrower than twice this is not made
inline constexpr int kMedianSplitMinTriangles = 4096;   // nodes this large near the top take the median split

// Ray queries.
inline constexpr float kTriangleDeterminantEpsilon = 1e-5f;  // |det| below this: ray parallel or triangle too small
inline constexpr float kSlabParallelEpsilon = 1e-6f;         // |dir[a]| below this: segment parallel to the slab
inline constexpr int kTraversalStackSize = 50;
// A query stops once its best hit lies before the next cell by more than this
// share of (distance + coordinate magnitude): the rounding of a triangle's t stays
// far below it for all but grazing hits.
inline constexpr float kQueryExitSlack = 1e-5f;

// Interior sampler.
inline constexpr int kSamplerMaxDepth = 24;
inline constexpr int kSamplerMaxLeafSize = 16;
inline constexpr int kMinRaysPerFace = 10;
inline constexpr int kHaltonPairsPerSample = 100;      // table size = count * this
inline constexpr int kHaltonSecondBase = 7;
inline constexpr float kMinSampleStep = 0.0001f;       // a smaller step means the mesh is flat
inline constexpr float kLineLength = 999999.0f;        // sampling lines end this far from their origin
inline constexpr float kCrossingAdvance = 0.1f;        // the next query starts this far past a crossing
inline constexpr int kMaxFruitlessPasses = 100;        // passes over the six faces without a sample before giving up

}  // namespace Tessivar
