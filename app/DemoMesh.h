// The built-in demo mesh: a rounded rock, generated in code.
//
// A subdivided icosahedron whose vertices are pushed in and out along their
// directions by a smooth sum of waves, then squashed a little, so it reads as
// a pebble. Every vertex moves only along its own ray from the centre, so the
// surface stays closed, outward-wound and free of self-intersections.
#pragma once

#include "app/MeshModel.h"

namespace app {

// subdivisions 0..6: 20 * 4^subdivisions triangles, about 2 units across.
TriangleMesh MakeRockMesh(int subdivisions = 3);

}  // namespace app
