// Fracturing a mesh of several solids that touch, one solid at a time.
//
// The fracture welds points that lie within its weld distance anywhere in the
// mesh it cuts, so two solids that share a face (neighbouring fragments of an
// earlier run, parts of an assembly) would be welded into one non-manifold
// piece. Cutting each solid on its own with all the seeds keeps the Voronoi
// cells of the whole seed set and never lets two solids meet in one cut.
#pragma once

#include <vector>

#include "app/HostSession.h"
#include "app/MeshModel.h"

namespace app {

// The solids of the mesh (SplitIntoSolids) when there are several and the
// boxes of some two of them meet; empty otherwise, when cutting the mesh whole
// is the same.
std::vector<TriangleMesh> SolidsThatMayTouch(const TriangleMesh& mesh);

// Fractures every solid with all the seeds and gathers the results as one
// evaluation would give them: fragments in seed order (for one seed, solid by
// solid), times summed, and a seed without a fragment only when no solid gave
// it one (merged when merged in any; otherwise why the solids give, outside
// only when outside all of them). progress covers all the solids.
FractureOutcome FractureSolidBySolid(HostSession& session, const std::vector<TriangleMesh>& solids,
                                     const std::vector<Vec3d>& seeds, double shrinking,
                                     const ProgressCallback& progress);

}  // namespace app
