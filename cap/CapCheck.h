// Checker of a finished cap: is it an exact, consistently wound cover of the
// region its rim segments bound?
//
// It looks only at the combinatorics and the signed areas of the triangles, so it
// accepts any correct triangulation, not just the one TriangulateCap builds. A rim
// segment counts as present only as one whole triangle side; a cap point lying on
// a rim segment therefore shows as a missing segment and two open sides.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Vec.h"

struct CapCheckReport {
  int32_t triangleCount = 0;
  // Triangles whose signed area is not positive.
  int32_t notCounterClockwise = 0;
  // Usable rim segments that are not the side of exactly one cap triangle: absent
  // (an open cap) or shared by two (the cap spills across the rim).
  int32_t rimSegmentsNotOnBoundary = 0;
  // Sides used by one triangle only that are no rim segment: holes in the cap.
  int32_t openSides = 0;
  // Sides used twice in one direction or by more than two triangles: overlaps.
  int32_t overusedSides = 0;
  // Sum of the triangles' signed areas, in double precision.
  double area = 0.0;

  bool ExactCover() const {
    return notCounterClockwise == 0 && rimSegmentsNotOnBoundary == 0 && openSides == 0 && overusedSides == 0;
  }
};

// Checks the triangles (three point indices each) from entry `firstEntry` of
// `triangles` against the usable segments (as TriangulateCap reads them).
CapCheckReport CheckCap(const ArenaList<Vec2f>& points, const ArenaList<int>& segments,
                        const ArenaList<int>& triangles, int32_t firstEntry = 0);
