#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace qc::platform {

struct Screen {
  Rect frame;                     // points
  std::optional<uint32_t> number;  // the display id of the screen, when known
  double backingScaleFactor = 1.0;
};

// The desktop's screens. Thread-safe; every call reads the current state.
class Screens {
 public:
  virtual ~Screens() = default;
  virtual std::vector<Screen> screens() = 0;
  virtual std::optional<Screen> mainScreen() = 0;
};

}  // namespace qc::platform
