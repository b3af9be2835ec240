// The tool's attribute-transfer step: every fragment's surface triangles told
// the input triangle they lie in (attributes/AttributeTransfer.h), named by
// its chart (attributes/Charts.h), on the worker threads, before the lean step
// keys its regions by them: a flat piece under one UV map stays one region.
//
// A surface triangle that lies in no input triangle (the face a fragment
// fractured again got from its parent's cut) is a cut face and becomes a cap.
#pragma once

#include <vector>

#include "app/MeshModel.h"
#include "attributes/SurfaceAttributes.h"

namespace app {

// Fills every fragment's sourceTriangles; nothing when the input has no attributes.
void FindFragmentSources(std::vector<Fragment>& fragments, const attributes::SurfaceAttributes& surface, int threads);

}  // namespace app
