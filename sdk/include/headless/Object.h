// Base of every object the headless host hands out through MObject.
#pragma once

#include <memory>

#include "maya/MFn.h"
#include "maya/MObject.h"

namespace headless {

class ObjectImpl {
 public:
  virtual ~ObjectImpl() = default;
  virtual MFn::Type Type() const = 0;
  // True when a function set of the given kind can attach; derived kinds extend it.
  virtual bool HasFn(MFn::Type type) const { return type == Type() || type == MFn::kBase; }
};

// The object behind a handle as a given implementation type, or null.
template <typename Impl>
Impl* As(const MObject& object) {
  return dynamic_cast<Impl*>(object.impl());
}

template <typename Impl>
std::shared_ptr<Impl> SharedAs(const MObject& object) {
  return std::dynamic_pointer_cast<Impl>(object.shared());
}

}  // namespace headless
