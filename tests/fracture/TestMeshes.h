// Closed triangle meshes for the fracture tests, and the checks their fragments
// must pass: closed by position, volume, containment by winding number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/List.h"
#include "core/Vec.h"
#include "maya/MIntArray.h"
#include "maya/MObject.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

namespace fracture_test {

struct TriMesh {
  MPointArray points;
  MIntArray triangles;  // three point indices per triangle, counter-clockwise seen from outside
};

// Axis-aligned box from lo to hi.
TriMesh Box(const MPoint& lo, const MPoint& hi);
// Subdivided icosahedron projected on the sphere.
TriMesh Icosphere(const MPoint& centre, double radius, int subdivisions);
// Torus around the z axis with tube radius r, nu segments around, nv around the tube.
TriMesh Torus(double majorRadius, double minorRadius, int nu, int nv);
// L-shaped prism: the L (0,0) (10,0) (10,4) (4,4) (4,10) (0,10) extruded over z in [0, height].
TriMesh LPrism(double height);

// A mesh as a clip works on it: points, triangles and one cap marker per
// triangle, all zero at the start (the markers come from the caller's arena).
struct WorkingMesh {
  MPointArray points;
  MIntArray triangles;
  ArenaList<uint8_t> flags;
};
WorkingMesh StartClipping(const TriMesh& mesh);

// Puts the mesh into the headless scene; returns its shape.
MObject AddToScene(const std::string& name, const TriMesh& mesh);

// Empty when every used edge, by vertex position, is run exactly once in each
// direction; otherwise a description of the first fault.
std::string ClosedByPosition(const MPointArray& points, const MIntArray& triangles);
// Signed volume (positive for outward orientation).
double Volume(const MPointArray& points, const MIntArray& triangles);
// Volume-weighted centroid of the enclosed solid.
MPoint SolidCentroid(const MPointArray& points, const MIntArray& triangles);
// Whether q lies within `distance` of some triangle of the mesh.
bool NearSurface(const TriMesh& mesh, const MPoint& q, double distance);
// Generalized winding number: ~1 inside a closed outward mesh, ~0 outside.
double WindingNumber(const MPointArray& points, const MIntArray& triangles, const MPoint& q);

// Exact volume of the part of a closed outward mesh on the kept side of the plane
// (signed distance at most 0), from the triangles clipped exactly in double
// precision: the cut face lies in the plane and adds nothing when the volume is
// taken about a point of it.
double ClippedVolume(const TriMesh& mesh, const MPlane& plane);

// Reads a clip recorded as text: the plane's a b c d, the point count, the
// points' x y z, the triangle count and the triangles' three indices. False
// when the file is missing or malformed.
bool ReadClip(const std::string& path, TriMesh& mesh, MPlane& plane);

// Up to `count` random points inside the closed mesh (winding number at least
// 0.5), at least `spacing` apart, drawn from a Mersenne Twister seeded with
// randomSeed; fewer when 200 draws per point do not find room.
std::vector<Vec3d> InteriorSeeds(const TriMesh& mesh, int count, double spacing, unsigned randomSeed);

// Plain vectors of the fragment geometry stored by the headless host.
MPointArray ToPointArray(const std::vector<MPoint>& points);
MIntArray ToIntArray(const std::vector<int>& values);

}  // namespace fracture_test
