// Host type id: the number that identifies a registered node or data type.
#pragma once

class MTypeId {
 public:
  MTypeId() = default;
  explicit MTypeId(unsigned int id) : id_(id) {}

  unsigned int id() const { return id_; }
  friend bool operator==(const MTypeId& a, const MTypeId& b) { return a.id_ == b.id_; }
  friend bool operator!=(const MTypeId& a, const MTypeId& b) { return a.id_ != b.id_; }

 private:
  unsigned int id_ = 0;
};
