#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace qc::platform {

struct Screen {
  Rect frame;                      // points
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

// The backing scale factor of the screen whose frame holds the point, else of
// the main screen, else of the first; 1 when there is no screen or it reports
// none above 0.
double backingScaleFactorAt(Screens& screens, Point point);

}  // namespace qc::platform
