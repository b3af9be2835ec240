// Host status codes. Success converts to true.
#pragma once

#include "maya/MString.h"

class MStatus {
 public:
  enum MStatusCode {
    kSuccess = 0,
    kFailure = 1,
    kInsufficientMemory = 2,
    kInvalidParameter = 3,
    kLicenseFailure = 4,
    kUnknownParameter = 5,
    kNotImplemented = 6,
    kNotFound = 7,
    kEndOfFile = 8,
  };

  MStatus() = default;
  // Implicit on purpose of use: functions returning MStatus can write a bare code in their return
  // statement.
  MStatus(MStatusCode code) : code_(code) {}

  bool error() const { return code_ != kSuccess; }
  // Test the object, not the raw code: kSuccess is 0, so a bare code reads as false on success
  // while the status reads as true. Being explicit, it works in conditions but does not turn
  // silently into a number.
  explicit operator bool() const { return code_ == kSuccess; }
  MStatusCode statusCode() const { return code_; }
  MString errorString() const;
  void clear() { code_ = kSuccess; }

  // Writes "context: error text" and an end of line to standard error.
  void perror(const MString& context) const;

  friend bool operator==(const MStatus& a, const MStatus& b) { return a.code_ == b.code_; }
  // Lets a status be compared with a bare code without building a second status.
  friend bool operator==(const MStatus& a, MStatusCode b) { return a.code_ == b; }
  friend bool operator!=(const MStatus& a, const MStatus& b) { return a.code_ != b.code_; }
  friend bool operator!=(const MStatus& a, MStatusCode b) { return a.code_ != b; }

 private:
  MStatusCode code_ = kSuccess;
};
