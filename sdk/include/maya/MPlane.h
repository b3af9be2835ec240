// Host plane a*x + b*y + c*z + d = 0. The normal (a, b, c) is stored as given:
// callers pass a unit vector or zero, and a zero normal must stay zero.
#pragma once

#include "maya/MVector.h"

class MPlane {
 public:
  MPlane() = default;

  void setPlane(double a, double b, double c, double d) {
    a_ = a;
    b_ = b;
    c_ = c;
    d_ = d;
  }
  MVector normal() const { return {a_, b_, c_}; }
  double d() const { return d_; }
  // Positive on the side the normal points to.
  double directedDistance(const MVector& v) const { return a_ * v.x + b_ * v.y + c_ * v.z + d_; }
  double distance(const MVector& v) const {
    const double s = directedDistance(v);
    return s < 0 ? -s : s;
  }

 private:
  double a_ = 0.0, b_ = 0.0, c_ = 0.0, d_ = 0.0;
};
