// Kinds of value a numeric attribute holds (the host's numbers).
#pragma once

class MFnNumericData {
 public:
  enum Type {
    kInvalid = 0,
    kBoolean = 1,
    kInt = 7,
    kFloat = 10,
    kDouble = 11,
  };
};
