// Constants shared by the geometry code.
#pragma once

// Degrees to radians in single precision, computed from pi = 3.1415927 as a float:
// the super-tetrahedron and the cap's super-triangle are built with exactly this.
inline const float kDegreesToRadians = 3.1415927f / 180.0f;
