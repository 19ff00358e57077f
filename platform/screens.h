#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace qc::platform {

struct Screen {
  Rect bounds;                 // points
  std::optional<uint32_t> id;  // the display id of the screen, when known
  double scale = 1.0;          // pixels per point
};

// The desktop's screens. Thread-safe; every call reads the current state.
class Screens {
 public:
  virtual ~Screens() = default;
  virtual std::vector<Screen> screens() = 0;
  virtual std::optional<Screen> primaryScreen() = 0;
};

// The scale (pixels per point) of the screen whose bounds hold the point, else
// of the primary screen, else of the first; 1 when there is no screen or it
// reports none above 0.
double scaleAt(Screens& screens, Point point);

}  // namespace qc::platform
