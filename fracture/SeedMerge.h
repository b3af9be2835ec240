// Seeds closer together than the fracture can separate, merged before the
// tetrahedralization: the first of them is kept and the later ones dropped.
//
// The clipper welds any two points up to the weld distance apart, so it cannot
// keep two seeds that close apart either; and the tetrahedra such a pair shares
// are too flat for the tetrahedralization's fixed tolerances: a lone close pair
// used to leave both seeds unplaced or every cell without planes (no fragment
// at all), and a pair among others a cell with no planes whose space no
// fragment took. Merging keeps a seed within kSeedMergeDistance of an earlier
// kept seed out of the list; the fragments keep the names of the original list.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Vec.h"
#include "fracture/Tolerances.h"

// Seeds at most this far from an earlier kept seed are merged into it.
inline constexpr double kSeedMergeDistance = fracture_tolerance::kWeldDistance;

struct SeedMerge {
  List<Vec3d> seeds;            // the kept seeds, in their original order
  List<int32_t> originalIndex;  // entry k: the original index of seeds[k]
  List<int32_t> mergedInto;     // entry i of the original list: -1 when kept, else the kept seed it joined
  int32_t merged = 0;           // seeds left out
};

// Seeds visited in list order; seed i is merged into the earliest kept seed
// within `distance` of it (so a seed near only merged ones is kept).
SeedMerge MergeCloseSeeds(const List<Vec3d>& seeds, double distance = kSeedMergeDistance);

// Once the tetrahedralization has appended the four super-tetrahedron corners
// to merge.seeds, gives them the names that follow the original list
// (originalCount to originalCount + 3), as they have without a merge.
void NameSuperTetrahedronCorners(SeedMerge& merge, int32_t originalCount);
