// Host string value.
#pragma once

#include <ostream>
#include <string>

class MString {
 public:
  MString() = default;
  // A null pointer becomes the empty string, since constructing std::string from null is
  // undefined. Implicit, so literals can be passed wherever an MString is expected.
  MString(const char* text) : text_(text ? text : "") {}
  MString(const std::string& text) : text_(text) {}

  // The pointer belongs to this string and must not be used after the string is changed or
  // destroyed.
  const char* asChar() const { return text_.c_str(); }
  // Counts bytes, not characters: an accented letter stored as two UTF-8 bytes counts as 2.
  unsigned int length() const { return static_cast<unsigned int>(text_.size()); }
  unsigned int numChars() const { return length(); }
  const std::string& str() const { return text_; }

  MString& operator+=(const MString& other) {
    text_ += other.text_;
    return *this;
  }
  friend MString operator+(const MString& a, const MString& b) { return MString(a.text_ + b.text_); }
  friend bool operator==(const MString& a, const MString& b) { return a.text_ == b.text_; }
  friend bool operator!=(const MString& a, const MString& b) { return a.text_ != b.text_; }
  // Orders by character code, so "B" comes before "a".
  friend bool operator<(const MString& a, const MString& b) { return a.text_ < b.text_; }
  friend std::ostream& operator<<(std::ostream& out, const MString& s) { return out << s.text_; }

 private:
  std::string text_;
};
