#pragma once

#include <cstdio>
#include <string>

namespace qc::test {

// Redirects the program's standard output and standard error into memory for
// the lifetime of the object.
class CapturedStreams {
 public:
  CapturedStreams();
  ~CapturedStreams();
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;

  std::string out();
  std::string err();

 private:
  char* outBuffer_ = nullptr;
  size_t outSize_ = 0;
  char* errBuffer_ = nullptr;
  size_t errSize_ = 0;
  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace qc::test
