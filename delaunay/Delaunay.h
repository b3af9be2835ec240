// 3D Delaunay tetrahedralization of seed points inside a super-tetrahedron.
//
// Seeds are inserted one by one in index order: each is located by a visibility
// walk, splits its tetrahedron in four, and the empty-sphere property is restored
// by 2-3, 3-2 and 4-4 flips. All decisions use the double-precision predicates of
// Predicates.h with fixed absolute tolerances (no exact arithmetic), so results
// depend on the scale of the scene: seeds spread over well under one unit meet
// flat and nearly coplanar cases often.
//
// Output form: the point list gains the four super-tetrahedron corners at ids
// n..n+3 (n seeds); the tetrahedron list holds every record ever created, live
// tetrahedra (corners >= 0, possibly super corners, faces outward) and dead
// holes (default records). Consumers walk it in index order and skip dead ones.
//
// Guards that keep the result a tessellation: a 4-4 flip whose quadrilateral is
// not strictly convex is skipped, so is a 3-2 flip whose edge misses the plane
// of its ring (both corners clearly on one side, which a flat record among the
// three brings about), an inverted record left by a seed accepted
// just outside its tetrahedron is flipped away, a flat record whose 2-3 flip
// would build an inverted record beside an edge (a seed within about 0.001 of an
// edge of its tetrahedron, or seeds all in one plane) has that edge's ring split
// at the seed instead, every face lookup that finds nothing leaves its pair
// unflipped, and each insertion stops flipping after kFlipBudgetPerInsertion
// flips (regular grids make the flip rules cycle).
//
// Not handled: seeds that cannot be located (all seeds at one position, seeds
// inside a tetrahedron that counts as flat) and seeds at exactly the position of
// an earlier seed are left out and counted; they are corners of no record. A
// flat record next to a corner rather than an edge (its 2-3 flip would pass
// beyond two edges), or beside an edge whose ring the seed does not see from
// inside, is left flat and unflipped: the cover stays exact but the mesh need
// not be Delaunay there.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Vec.h"
#include "delaunay/Tetrahedron.h"

// What a tetrahedralization could not do, and how point location went.
struct TetrahedralizeStats {
  // Insertions whose flip loop reached its budget (kFlipBudgetPerInsertion) and
  // stopped with records still pending; the mesh is then a valid tessellation
  // that may not be Delaunay around that seed.
  int flipBoundHits = 0;
  // Seeds that point location could not place, or that repeat the position of
  // an earlier seed; they are corners of no record.
  int unplacedSeeds = 0;
  // 4-4 flips skipped because their quadrilateral was not strictly convex (the
  // flip would have created overlapping tetrahedra).
  int skippedFlips44 = 0;
  // Seeds placed by the indexed fast path, and seeds that needed the walk from
  // record 0 (near-face cases, seeds near a folded face pair, or the literal mode).
  int indexedLocations = 0;
  int literalLocations = 0;
  // Seeds located before the adaptive location built its index (all seeds when
  // it never did, none in the indexed mode).
  int seedsBeforeIndex = 0;
  // Flips performed, all insertions together.
  int64_t flips = 0;
};

// How seeds are located. All modes give identical record lists: the indexed
// location returns a tetrahedron only where it is provably the only one that
// accepts the seed, and otherwise runs the literal walk.
//
// Keeping the index current costs a fixed amount per insertion (about 25 record
// classifications, as much work as a walk through some 100 records), while the
// walk from record 0 grows with the cube root of the seed count (about 30
// records at 1e3 uniform seeds, 80 at 1e4, 150 at 1e5): below some 1e5 seeds
// the walk is the cheaper of the two. The adaptive mode walks from record 0
// until the walks' average length passes kIndexAfterWalkVisits, then builds the
// index from every live record and uses it for the remaining seeds.
enum class PointLocation {
  kAdaptive,     // literal walk while walks are short, then indexed (default)
  kIndexed,      // walk from a spatial hint, verified unique, from the first seed
  kLiteralWalk,  // always the walk from record 0 (quadratic-ish; for reference)
};

// How the 2-3 and 3-2 flips link their new records. Both give identical record
// lists. The searched form is the literal one: every old record is detached by
// searching each neighbour for the face it shares with it, and every new face
// is linked by searching the old records and then the neighbour for its ids.
// The direct form first checks, before writing anything, that every neighbour
// around the flip holds exactly one face of the flip's outer boundary (three
// corners in common with its old record) and is none of the flipped records;
// then the neighbour's searched face is the one found once by its ids, whatever
// the faces' orientations, each unlink is overwritten by the new link to the
// same face, and the flip writes every link straight into place. When the check
// fails the flip runs in the searched form.
// The direct form also hands the flip choice the shared face the flip loop
// already found (FlipFace searches it again in the searched form).
enum class FlipLinks {
  kDirect,    // default
  kSearched,  // the literal searches (for reference)
};

// How the flip loop takes the orientation tests of a record it examines: its
// own orientation, and the tests on reorderings of its corners (whether the
// seed lies behind the neighbour's face, the empty-sphere test's orientation,
// whether the seed lies in the plane of the shared face). Both give identical
// record lists: the derived form takes the record's orientation over from the
// flip that built it (the same Orient3D of the same corners), only skips a
// reordered test when its result provably follows from it
// (OrientationDecidesReorderings with the points' Orient3DRoundingBound), and
// lets new records pass OrientFaces on a clearly outward bound shared by all
// points (Tetrahedron::ClearlyOutwardBelow) before their own. It also keeps
// each point's lifted value for the empty-sphere tests (the same bits).
enum class OrientationTests {
  kDerived,   // default
  kComputed,  // every test evaluated (for reference)
};

// Average records visited per walk from record 0, over a window of
// kWalkWindowSeeds seeds, at which the adaptive location switches to the index.
inline constexpr int kIndexAfterWalkVisits = 100;
inline constexpr int kWalkWindowSeeds = 256;

// Tetrahedralizes `points` (the n seeds) into `tetrahedra`, which must be empty.
// Appends the super-tetrahedron corners to `points`, creates record 0 as the
// super-tetrahedron, sets the list's granularity to 4n and inserts every seed.
// Returns false, with nothing written, when `points` is empty; true otherwise.
// `stats`, when given, is overwritten with the counts of this call. `location`,
// `links` and `orientation` choose between ways of working that give identical
// results.
bool Tetrahedralize(List<Vec3d>& points, List<Tetrahedron>& tetrahedra, TetrahedralizeStats* stats = nullptr,
                    PointLocation location = PointLocation::kAdaptive, FlipLinks links = FlipLinks::kDirect,
                    OrientationTests orientation = OrientationTests::kDerived);

// Appends the four corners of the super-tetrahedron for centre `centre` and
// inscribed-ball radius `size` to `points` (ids n..n+3, each coordinate rounded to
// single precision) and writes those ids into `record.vertices`. The base
// V0 V1 V2 lies in the plane y = centre.y + size + margin with the apex V3 below;
// the ball of radius `size` about the centre lies inside. Size 0 gives four
// coincident corners (a flat record).
void BuildSuperTetrahedron(const Vec3f& centre, float size, Tetrahedron& record, List<Vec3d>& points);

// Report of CheckTetrahedralization; every count is 0 for a sound result.
struct TetrahedralizationCheck {
  int liveRecords = 0;
  // Links that break the adjacency invariant (dead or missing target, no face
  // with the same ids, no link back, same cyclic order), and open faces that are
  // not faces of the super-tetrahedron.
  int brokenLinks = 0;
  // Faces of non-flat live records whose normal points inward.
  int inwardFaces = 0;
  // Live non-flat records with a point strictly inside their circumsphere (by
  // more than the InSphere tolerance). Only seeds, not super corners, are tested.
  int sphereViolations = 0;
  // Sum of the unsigned volumes of live records; equals the super-tetrahedron's
  // volume exactly when the records cover it without overlap.
  double liveVolume = 0.0;
  double superVolume = 0.0;
};

// Checks the combinatorics and geometry of a finished tetrahedralization of
// `seedCount` seeds (points holds the seeds then the four super corners).
// The circumsphere test is skipped when `testSpheres` is false.
TetrahedralizationCheck CheckTetrahedralization(const List<Vec3d>& points, int32_t seedCount,
                                                const List<Tetrahedron>& tetrahedra, bool testSpheres = true);
