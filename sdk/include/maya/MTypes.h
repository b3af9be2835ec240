// Basic host types shared by the headless host SDK headers.
#pragma once

#define MAYA_API_VERSION 201104

// Coordinate spaces for geometry queries.
class MSpace {
 public:
  enum Space { kInvalid = 0, kTransform = 1, kPreTransform = 2, kPostTransform = 3, kWorld = 4, kObject = kPreTransform, kLast = 5 };
};
