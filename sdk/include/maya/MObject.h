// Opaque handle to an object owned by the host. A null handle refers to nothing.
// Copies share the object; equality is identity.
#pragma once

#include <memory>

#include "maya/MFn.h"

namespace headless {
class ObjectImpl;
}

class MObject {
 public:
  MObject() = default;
  explicit MObject(std::shared_ptr<headless::ObjectImpl> impl) : impl_(std::move(impl)) {}

  bool isNull() const { return impl_ == nullptr; }
  MFn::Type apiType() const;
  bool hasFn(MFn::Type type) const;
  const char* apiTypeStr() const;

  friend bool operator==(const MObject& a, const MObject& b) { return a.impl_ == b.impl_; }
  friend bool operator!=(const MObject& a, const MObject& b) { return a.impl_ != b.impl_; }

  static const MObject kNullObj;

  // Stand-in access to the object behind the handle.
  headless::ObjectImpl* impl() const { return impl_.get(); }
  const std::shared_ptr<headless::ObjectImpl>& shared() const { return impl_; }

 private:
  std::shared_ptr<headless::ObjectImpl> impl_;
};
