// Point location from a spatial hint, giving exactly the literal walk's result.
//
// The literal walk from record 0 returns the first record it reaches that
// accepts the seed (IsInsideTetrahedron). When exactly one live record accepts
// the seed, that is its result whatever the path; this locator returns a record
// only when it can prove that uniqueness, and otherwise runs the literal walk.
//
// The proof. Let T accept q with every face plane farther than delta from q, and
// let the mesh be a tessellation (no folded face pair, every open face on the
// super-tetrahedron). Then every other record T' lies at distance >= delta from q.
// T' accepts only points of its offset tetrahedron A(T') (each face plane pushed
// out by the inside tolerance); A(T') has corners v_i + tol * w_i, with w_i
// solving n_f . w = 1 for the three faces at v_i, so it lies within
// reach(T') = tol * max|w_i| of T'. Records with reach <= kUniqueMargin cannot
// accept q once delta > kUniqueMargin. Records with a larger reach (slivers,
// needles towards the super corners) and records that are not outward are
// registered in a multi-level grid under the bounding box of A(T'), and the
// query tests those in q's cells with the same IsInsideTetrahedron. Flat records
// never accept anything.
//
// Folds. A face pair is folded when both far corners lie on one side of the
// shared plane, or the link is broken, or the face is open inside. Crossing a
// sound face pair keeps the number of records covering a point; only folded
// faces change it, so the count is 1 on any connected region that holds no
// folded face and reaches the super-tetrahedron's faces. Every folded face lies
// in one of a few fold boxes, kept pairwise disjoint (merged when they meet) and
// strictly inside the seeds' grid box, so that the rest of the super-tetrahedron
// is such a region. There the argument above holds unchanged: a seed whose ball
// of radius delta inside an outward T misses every fold box takes the fast path,
// any other seed the literal walk.
//
// The grid also keeps, per cell, a record from the last insertion in that cell
// as the start of a short walk. All tables are O(1) per record and per seed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/List.h"
#include "core/Vec.h"
#include "delaunay/Insertion.h"
#include "delaunay/Tetrahedron.h"

// A located record must have every face plane farther than this from the seed
// for the fast path; it also separates records whose offset region must be
// registered from those that cannot reach that far. Small compared with the
// spacing of seeds over tens of units, large compared with the 0.0001 inside
// tolerance times the |w| of well-shaped tetrahedra (3 for a regular one).
inline constexpr double kUniqueMargin = 0.002;

class IndexedLocator {
 public:
  // Sets up the grids over the first `seedCount` points (the seeds).
  void Init(const List<Vec3d>& points, int32_t seedCount);

  // The record LocateTetrahedron(points[seed], 0, ...) returns. `usedIndex`
  // reports whether the fast path decided it.
  int32_t Locate(int32_t seed, const List<Vec3d>& points, const List<Tetrahedron>& tetrahedra, VisitMarks& marks,
                 bool* usedIndex);

  // Brings the tables up to date after records were written or killed; `seed` is
  // the point just inserted (-1 for none).
  void Update(int32_t seed, const List<int32_t>& written, const List<Vec3d>& points,
              const List<Tetrahedron>& tetrahedra);

 private:
  // A registered record with one of its face planes, computed as
  // IsInsideTetrahedron computes it: a query beyond that plane by more than the
  // inside tolerance is rejected from the entry alone, without reading the
  // record, its points or its stamp (entries lie far apart in memory).
  struct Entry {
    int32_t record;
    uint32_t stamp;
    double reach;
    Vec3d normal;
    double offset;
  };
  // Double-precision box (the float boxes of core would round it inwards).
  struct Box {
    Vec3d min, max;
    void Clear() {
      const double big = std::numeric_limits<double>::max();
      min = Vec3d(big, big, big);
      max = Vec3d(-big, -big, -big);
    }
    void Add(const Vec3d& p) {
      for (int a = 0; a < 3; ++a) {
        min[a] = std::min(min[a], p[a]);
        max[a] = std::max(max[a], p[a]);
      }
    }
    // Closed boxes: touching counts.
    bool Meets(const Box& o) const {
      for (int a = 0; a < 3; ++a) {
        if (o.max[a] < min[a] || o.min[a] > max[a]) return false;
      }
      return true;
    }
  };
  struct Level {
    int32_t dims[3];
    std::vector<int32_t> hints;
    std::vector<std::vector<Entry>> entries;
  };

  int32_t CellIndex(const Level& level, const int32_t coords[3]) const;
  void CellCoords(const Vec3d& p, int32_t coords[3]) const;
  void Classify(int32_t r, const List<Vec3d>& points, const List<Tetrahedron>& tetrahedra);
  void Register(const Entry& entry, const Vec3d& lo, const Vec3d& hi);
  // Sets or clears the fold bit of face f of record r; `corners` are the face's
  // points, added to the fold box when the face becomes folded.
  void SetFoldBit(int32_t r, int f, bool folded, const Vec3d* corners[3]);
  // Adds a folded face's box to the fold boxes, merging the boxes it meets.
  void AddFoldBox(Box box);
  // Whether the ball of `radius` about q may meet a folded face (its bounding
  // cube meets a fold box, or some fold box is not inside the grid box).
  bool FoldsMayReach(const Vec3d& q, double radius) const;
  int32_t Walk(const Vec3d& q, int32_t start, const List<Vec3d>& points, const List<Tetrahedron>& tetrahedra,
               VisitMarks& marks) const;
  bool OthersMayAccept(const Vec3d& q, int32_t found, double margin, const List<Vec3d>& points,
                       const List<Tetrahedron>& tetrahedra);

  int32_t seedCount_ = 0;
  Vec3d origin_;
  double cellSize_ = 1.0;
  std::vector<Level> levels_;
  int32_t lastHint_ = -1;
  // Per record: bumped whenever the record is written or killed (grid entries
  // with an older stamp are stale), last update that processed it, folded faces.
  std::vector<uint32_t> stamps_;
  std::vector<uint32_t> processed_;
  std::vector<uint8_t> foldMask_;
  uint32_t updatePass_ = 0;
  int64_t foldedFaces_ = 0;
  // Pairwise disjoint boxes holding every face folded since the count was last
  // zero (they only grow while folds exist, so they may cover more than the
  // current folds).
  std::vector<Box> foldBoxes_;
};
