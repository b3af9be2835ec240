// Indexed point location; see IndexedLocation.h for the argument that makes its
// answers identical to the literal walk from record 0.
#include "delaunay/IndexedLocation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "delaunay/Predicates.h"

namespace {

// About two seeds per finest cell: walks from a hint are a few steps, and a
// cell's registry list stays short.
constexpr int32_t kSeedsPerCell = 2;
constexpr int32_t kMaxCellsPerAxis = 1024;
// Rounding slack of the distance computations, relative to the coordinates'
// magnitude. Far above the double rounding error of a dot product, far below the
// margins it is compared with.
constexpr double kRelativeSlack = 1e-9;
// Folds are rare and come in small clusters (none on a million uniform seeds);
// the cap bounds the per-query cost on inputs that fold everywhere.
constexpr size_t kMaxFoldBoxes = 64;

double MaxAbs(const Vec3d& p) { return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}); }

// Slot that face f of t lacks (the slots of a face are three distinct of 0..3).
int MissingSlot(const Tetrahedron& t, int f) { return 6 - t.faces[f][0] - t.faces[f][1] - t.faces[f][2]; }

}  // namespace

void IndexedLocator::Init(const List<Vec3d>& points, int32_t seedCount) {
  seedCount_ = seedCount;
  Vec3d lo = seedCount > 0 ? points[0] : Vec3d();
  Vec3d hi = lo;
  for (int32_t i = 1; i < seedCount; ++i) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], points[i][a]);
      hi[a] = std::max(hi[a], points[i][a]);
    }
  }
  origin_ = lo;
  const Vec3d extent = hi - lo;
  const double largest = std::max({extent.x, extent.y, extent.z});
  int32_t dims[3] = {1, 1, 1};
  cellSize_ = 1.0;
  if (largest > 0.0) {
    // Flat seed sets (coplanar layers) get cells sized by their two wide axes.
    const double floor = largest / kMaxCellsPerAxis;
    const double volume = std::max(extent.x, floor) * std::max(extent.y, floor) * std::max(extent.z, floor);
    const double cells = std::max(1, seedCount / kSeedsPerCell);
    cellSize_ = std::max(std::cbrt(volume / cells), floor);
    for (int a = 0; a < 3; ++a) {
      const double n = std::ceil(extent[a] / cellSize_);
      dims[a] = static_cast<int32_t>(std::clamp(n, 1.0, static_cast<double>(kMaxCellsPerAxis)));
    }
  }
  levels_.clear();
  for (;;) {
    Level level;
    const int64_t count = static_cast<int64_t>(dims[0]) * dims[1] * dims[2];
    for (int a = 0; a < 3; ++a) level.dims[a] = dims[a];
    level.hints.assign(static_cast<size_t>(count), -1);
    level.entries.resize(static_cast<size_t>(count));
    levels_.push_back(std::move(level));
    if (count == 1) break;
    for (int32_t& d : dims) d = (d + 1) / 2;
  }
  lastHint_ = -1;
  stamps_.clear();
  processed_.clear();
  foldMask_.clear();
  updatePass_ = 0;
  foldedFaces_ = 0;
  foldBoxes_.clear();
}

void IndexedLocator::CellCoords(const Vec3d& p, int32_t coords[3]) const {
  for (int a = 0; a < 3; ++a) {
    const double c = std::floor((p[a] - origin_[a]) / cellSize_);
    coords[a] = static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(levels_[0].dims[a] - 1)));
  }
}

int32_t IndexedLocator::CellIndex(const Level& level, const int32_t coords[3]) const {
  return (coords[2] * level.dims[1] + coords[1]) * level.dims[0] + coords[0];
}

void IndexedLocator::SetFoldBit(int32_t r, int f, bool folded, const Vec3d* corners[3]) {
  const uint8_t bit = static_cast<uint8_t>(1u << f);
  const bool was = (foldMask_[r] & bit) != 0;
  if (folded == was) return;
  foldMask_[r] = static_cast<uint8_t>(folded ? foldMask_[r] | bit : foldMask_[r] & ~bit);
  foldedFaces_ += folded ? 1 : -1;
  if (folded) {
    Box face;
    face.Clear();
    for (int c = 0; c < 3; ++c) face.Add(*corners[c]);
    AddFoldBox(face);
  } else if (foldedFaces_ == 0) {
    foldBoxes_.clear();
  }
}

void IndexedLocator::AddFoldBox(Box box) {
  // Merge until the box meets no other: the boxes stay pairwise disjoint, so
  // their union leaves the rest of space connected. Beyond the cap the new box
  // joins the first one, which only makes the covered region larger.
  for (;;) {
    size_t k = 0;
    while (k < foldBoxes_.size() && !foldBoxes_[k].Meets(box)) ++k;
    if (k == foldBoxes_.size() && foldBoxes_.size() >= kMaxFoldBoxes) k = 0;
    if (k == foldBoxes_.size()) break;
    box.Add(foldBoxes_[k].min);
    box.Add(foldBoxes_[k].max);
    foldBoxes_[k] = foldBoxes_.back();
    foldBoxes_.pop_back();
  }
  foldBoxes_.push_back(box);
}

bool IndexedLocator::FoldsMayReach(const Vec3d& q, double radius) const {
  Box ball;
  ball.min = q - Vec3d(radius, radius, radius);
  ball.max = q + Vec3d(radius, radius, radius);
  for (const Box& box : foldBoxes_) {
    // A box that reaches the grid box's border (a fold on a face with a super
    // corner, or on the seeds' hull) might cut the outer region apart, so the
    // count-1 argument needs every box strictly inside.
    for (int a = 0; a < 3; ++a) {
      const double top = origin_[a] + levels_[0].dims[a] * cellSize_;
      if (!(box.min[a] > origin_[a] && box.max[a] < top)) return true;
    }
    if (box.Meets(ball)) return true;
  }
  return false;
}

void IndexedLocator::Register(const Entry& entry, const Vec3d& lo, const Vec3d& hi) {
  const double reach = entry.reach;
  const auto push = [&](std::vector<Entry>& list) {
    if (list.size() == list.capacity() && list.size() >= 8) {
      std::erase_if(list, [&](const Entry& e) { return e.stamp != stamps_[e.record]; });
    }
    list.push_back(entry);
  };
  if (!std::isfinite(reach)) {
    push(levels_.back().entries[0]);
    return;
  }
  // Seeds all lie in the grid box; a region missing it can hold no query.
  for (int a = 0; a < 3; ++a) {
    const double top = origin_[a] + levels_[0].dims[a] * cellSize_;
    if (hi[a] < origin_[a] || lo[a] > top) return;
  }
  int32_t cmin[3], cmax[3];
  CellCoords(lo, cmin);
  CellCoords(hi, cmax);
  size_t l = 0;
  // The finest level at which the box covers at most two cells per axis.
  while (l + 1 < levels_.size() && ((cmax[0] >> l) - (cmin[0] >> l) > 1 || (cmax[1] >> l) - (cmin[1] >> l) > 1 ||
                                    (cmax[2] >> l) - (cmin[2] >> l) > 1)) {
    ++l;
  }
  Level& level = levels_[l];
  int32_t c[3];
  for (c[2] = cmin[2] >> l; c[2] <= (cmax[2] >> l); ++c[2]) {
    for (c[1] = cmin[1] >> l; c[1] <= (cmax[1] >> l); ++c[1]) {
      for (c[0] = cmin[0] >> l; c[0] <= (cmax[0] >> l); ++c[0]) push(level.entries[CellIndex(level, c)]);
    }
  }
}

void IndexedLocator::Classify(int32_t r, const List<Vec3d>& points, const List<Tetrahedron>& tetrahedra) {
  const Tetrahedron& t = tetrahedra[r];
  for (const int32_t k : t.neighbours) {
    if (k >= 0) __builtin_prefetch(&tetrahedra[k]);  // see Detach
  }
  Vec3d normal[4];
  double offset[4], ownSide[4];
  int missing[4];
  double scale = 0.0;
  for (int c = 0; c < 4; ++c) scale = std::max(scale, MaxAbs(points[t.vertices[c]]));
  for (int f = 0; f < 4; ++f) {
    int32_t s[3];
    t.FaceVertices(f, s);
    missing[f] = MissingSlot(t, f);
    // The same normal and offset IsInsideTetrahedron computes.
    normal[f] = Normalized(Cross(points[s[2]] - points[s[0]], points[s[1]] - points[s[0]]));
    offset[f] = Dot(normal[f], points[s[0]]);
    ownSide[f] = Dot(normal[f], points[t.vertices[missing[f]]]) - offset[f];

    // A face pair is sound when the two far corners lie strictly on opposite
    // sides of the shared plane and the links match; NaN counts as folded.
    const int32_t k = t.neighbours[f];
    const Vec3d* corners[3] = {&points[s[0]], &points[s[1]], &points[s[2]]};
    bool folded;
    if (k < 0) {
      folded = s[0] < seedCount_ || s[1] < seedCount_ || s[2] < seedCount_;
    } else {
      const Tetrahedron& other = tetrahedra[k];
      const int g = other.IsLive() ? other.FindFace(s) : -1;
      if (g < 0 || other.neighbours[g] != r) {
        folded = true;
      } else {
        const double farSide = Dot(normal[f], points[other.OppositeVertex(g)]) - offset[f];
        folded = !((ownSide[f] < 0.0 && farSide > 0.0) || (ownSide[f] > 0.0 && farSide < 0.0));
        SetFoldBit(k, g, folded, corners);
      }
    }
    SetFoldBit(r, f, folded, corners);
  }

  if (t.IsFlat(points)) return;  // a flat record accepts nothing
  const double infinity = std::numeric_limits<double>::infinity();
  const Vec3d everywhere(infinity, infinity, infinity);
  // The entry keeps the plane of the face farthest from its own corner: for a
  // needle towards a super corner that is the face on the seeds' hull, which
  // every seed inside the hull lies beyond.
  int widest = 0;
  for (int f = 1; f < 4; ++f) {
    if (std::fabs(ownSide[f]) > std::fabs(ownSide[widest])) widest = f;
  }
  Entry entry{r, stamps_[r], infinity, normal[widest], offset[widest]};
  for (int f = 0; f < 4; ++f) {
    // An inward face makes the accepted region unbounded: test it for every seed.
    if (!(ownSide[f] < 0.0)) {
      Register(entry, everywhere * -1.0, everywhere);
      return;
    }
  }
  const double tolerance = kInsideTolerance + 1e-12 * (1.0 + scale);
  double maxW = 0.0;
  Vec3d lo = everywhere, hi = everywhere * -1.0;
  for (int slot = 0; slot < 4; ++slot) {
    int at[3], n = 0;
    for (int f = 0; f < 4; ++f) {
      if (missing[f] != slot && n < 3) at[n++] = f;
    }
    if (n < 3) {  // a corrupted face table: no three faces meet at this corner
      Register(entry, everywhere * -1.0, everywhere);
      return;
    }
    const Vec3d& na = normal[at[0]];
    const Vec3d& nb = normal[at[1]];
    const Vec3d& nc = normal[at[2]];
    const Vec3d bc = Cross(nb, nc);
    // w solves na.w = nb.w = nc.w = 1: the direction in which this corner moves
    // when its three face planes are pushed out by one unit.
    const Vec3d w = (bc + Cross(nc, na) + Cross(na, nb)) / Dot(na, bc);
    const double length = Length(w);
    if (!std::isfinite(length)) {
      Register(entry, everywhere * -1.0, everywhere);
      return;
    }
    maxW = std::max(maxW, length);
    const Vec3d corner = points[t.vertices[slot]] + w * tolerance;
    lo = Vec3d(std::min(lo.x, corner.x), std::min(lo.y, corner.y), std::min(lo.z, corner.z));
    hi = Vec3d(std::max(hi.x, corner.x), std::max(hi.y, corner.y), std::max(hi.z, corner.z));
  }
  const double slack = kRelativeSlack * (1.0 + scale) * (1.0 + maxW);
  const double reach = tolerance * maxW + slack;
  if (reach <= kUniqueMargin) return;
  const Vec3d pad(slack, slack, slack);
  entry.reach = reach;
  Register(entry, lo - pad, hi + pad);
}

void IndexedLocator::Update(int32_t seed, const List<int32_t>& written, const List<Vec3d>& points,
                            const List<Tetrahedron>& tetrahedra) {
  const size_t records = static_cast<size_t>(tetrahedra.num);
  if (stamps_.size() < records) {
    stamps_.resize(records, 0);
    processed_.resize(records, 0);
    foldMask_.resize(records, 0);
  }
  if (++updatePass_ == 0) {
    std::fill(processed_.begin(), processed_.end(), 0);
    updatePass_ = 1;
  }
  // Forget the old state of every written record first, so that classifying one
  // never reads a neighbour's stale fold bits as current.
  for (int32_t k = 0; k < written.num; ++k) {
    const int32_t r = written[k];
    if (processed_[r] == updatePass_) continue;
    processed_[r] = updatePass_;
    ++stamps_[r];
    foldedFaces_ -= std::popcount(static_cast<unsigned>(foldMask_[r]));
    foldMask_[r] = 0;
  }
  for (int32_t k = 0; k < written.num; ++k) {
    const int32_t r = written[k];
    if (processed_[r] != updatePass_) continue;
    processed_[r] = updatePass_ - 1;  // classify once
    if (tetrahedra[r].IsLive()) Classify(r, points, tetrahedra);
  }
  if (seed < 0) return;
  for (int32_t k = written.num - 1; k >= 0; --k) {
    const Tetrahedron& t = tetrahedra[written[k]];
    if (!t.IsLive() || std::find(t.vertices, t.vertices + 4, seed) == t.vertices + 4) continue;
    int32_t c0[3];
    CellCoords(points[seed], c0);
    for (size_t l = 0; l < levels_.size(); ++l) {
      const int32_t c[3] = {c0[0] >> l, c0[1] >> l, c0[2] >> l};
      levels_[l].hints[CellIndex(levels_[l], c)] = written[k];
    }
    lastHint_ = written[k];
    return;
  }
}

int32_t IndexedLocator::Walk(const Vec3d& q, int32_t start, const List<Vec3d>& points,
                             const List<Tetrahedron>& tetrahedra, VisitMarks& marks) const {
  marks.Begin(tetrahedra.num);
  int32_t cur = start;
  for (;;) {
    marks.Visit(cur);
    const Tetrahedron& t = tetrahedra[cur];
    int32_t next = -1;
    int exit = 0;
    for (int f = 0; f < 4 && next < 0; ++f) {
      const int32_t k = t.neighbours[f];
      if (k < 0 || marks.Visited(k) || !tetrahedra[k].IsLive()) continue;
      int32_t s[3];
      t.FaceVertices(f, s);
      if (Orient3D(points[s[0]], points[s[1]], points[s[2]], q) > 0.0) {
        next = k;
        exit = f;
      }
    }
    if (AcceptsPoint(q, t, points, exit)) return cur;
    if (next < 0) return -1;
    cur = next;
  }
}

bool IndexedLocator::OthersMayAccept(const Vec3d& q, int32_t found, double margin, const List<Vec3d>& points,
                                     const List<Tetrahedron>& tetrahedra) {
  int32_t c0[3];
  CellCoords(q, c0);
  for (size_t l = 0; l < levels_.size(); ++l) {
    const int32_t c[3] = {c0[0] >> l, c0[1] >> l, c0[2] >> l};
    std::vector<Entry>& list = levels_[l].entries[CellIndex(levels_[l], c)];
    for (size_t k = 0; k < list.size();) {
      const Entry& e = list[k];
      // A stale entry rejected here stays until its list is next cleaned; it
      // could only ever be skipped.
      if (e.record == found || e.reach < margin || Dot(e.normal, q) - e.offset > kInsideTolerance) {
        ++k;
        continue;
      }
      if (e.stamp != stamps_[e.record]) {
        list[k] = list.back();
        list.pop_back();
        continue;
      }
      ++k;
      if (AcceptsPoint(q, tetrahedra[e.record], points)) return true;
    }
  }
  return false;
}

int32_t IndexedLocator::Locate(int32_t seed, const List<Vec3d>& points, const List<Tetrahedron>& tetrahedra,
                               VisitMarks& marks, bool* usedIndex) {
  const Vec3d& q = points[seed];
  *usedIndex = false;
  const auto literal = [&] { return LocateTetrahedron(q, 0, points, tetrahedra, &marks); };
  const auto usable = [&](int32_t r) { return r >= 0 && r < tetrahedra.num && tetrahedra[r].IsLive(); };
  int32_t start = -1;
  int32_t c0[3];
  CellCoords(q, c0);
  for (size_t l = 0; l < levels_.size() && start < 0; ++l) {
    const int32_t c[3] = {c0[0] >> l, c0[1] >> l, c0[2] >> l};
    const int32_t hint = levels_[l].hints[CellIndex(levels_[l], c)];
    if (usable(hint)) start = hint;
  }
  if (start < 0 && usable(lastHint_)) start = lastHint_;
  if (start < 0) return literal();

  const int32_t found = Walk(q, start, points, tetrahedra, marks);
  if (found < 0) return literal();
  const Tetrahedron& t = tetrahedra[found];
  double depth = std::numeric_limits<double>::infinity();
  bool outward = true;
  for (int f = 0; f < 4; ++f) {
    int32_t s[3];
    t.FaceVertices(f, s);
    depth = std::min(depth, -FacePlaneDistance(points[s[0]], points[s[1]], points[s[2]], q));
    if (foldedFaces_ > 0) {
      outward = outward && FacePlaneDistance(points[s[0]], points[s[1]], points[s[2]],
                                             points[t.vertices[MissingSlot(t, f)]]) < 0.0;
    }
  }
  const double margin = depth - kRelativeSlack * (1.0 + MaxAbs(q));
  if (!(margin > kUniqueMargin) || !outward || FoldsMayReach(q, margin) ||
      OthersMayAccept(q, found, margin, points, tetrahedra)) {
    return literal();
  }
  *usedIndex = true;
  return found;
}
