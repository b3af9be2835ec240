// A cell's Delaunay neighbours are its Voronoi neighbours only where the
// tetrahedralization is Delaunay; on regular grids, lattices and co-spherical
// seeds the flips stop short of it and a seed can miss a true neighbour, whose
// bisector then never cuts the cell: the fragment keeps space that belongs to
// another seed and overlaps that seed's fragment. Whatever the tetrahedra, the
// fragment shows it: a vertex lies beyond the bisector of its seed and another
// (moved by the gap like the cell planes). The driver finds those seeds through
// a SeedIndex and cuts by their bisectors until no vertex is beyond any.
//
// Added planes are bisectors of the cell's own seed, so they only cut away
// space outside its Voronoi cell: cells of seeds in general position, whose
// vertices are all nearer their own seed, are left exactly as they were.
#pragma once

#include <cstdint>
#include <vector>

#include "core/List.h"
#include "core/Vec.h"
#include "fracture/SeedIndex.h"
#include "fracture/Tolerances.h"
#include "maya/MIntArray.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

// How far beyond another seed's bisector a fragment vertex may lie before that
// seed counts as missed: the weld and the 3D rim merge move a vertex of a
// correct cell by up to this much, across the faces where the cell only touches
// another (the corners and edges of a grid cell, shared by eight and four).
inline constexpr double kNearerSeedTolerance = fracture_tolerance::kWeldDistance + fracture_tolerance::kCapMerge3D;

// The bisector plane of seed and other: unit normal from seed towards other,
// through their midpoint, moved `shrinking` towards seed (the cell plane's form).
void BisectorPlane(const Vec3d& seed, const Vec3d& other, float shrinking, MPlane& plane);

// The seeds other than s (and than those in `cutBy`, sorted ascending) whose
// bisector plane with s some vertex used by the triangles lies beyond by more
// than kNearerSeedTolerance: for each such vertex the seed it lies farthest
// beyond (ties to the lower index), each seed once, ascending. points: seeds,
// the index's point list.
void SeedsNearerThanOwn(int32_t s, const List<Vec3d>& seeds, const SeedIndex& index, float shrinking,
                        const MPointArray& points, const MIntArray& triangleVertices,
                        const std::vector<int32_t>& cutBy, std::vector<int32_t>& nearer);
