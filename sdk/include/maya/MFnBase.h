// Common base of the host's function sets: a function set is attached to one object.
#pragma once

#include "maya/MFn.h"
#include "maya/MObject.h"
#include "maya/MStatus.h"

class MFnBase {
 public:
  MFnBase() = default;
  virtual ~MFnBase() = default;

  virtual MFn::Type type() const { return MFn::kBase; }
  MObject object(MStatus* status = nullptr) const;
  // Attaches to the object when it supports this function set.
  virtual MStatus setObject(const MObject& object);
  bool hasObj(const MObject& object) const { return object.hasFn(type()); }

 protected:
  MObject object_;
};
