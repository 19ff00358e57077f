#pragma once

#include <string>

namespace qc::platform {

// An error value as the program reports it: by printing its description.
struct Error {
  std::string domain;
  long code = 0;
  std::string description;
};

}  // namespace qc::platform
