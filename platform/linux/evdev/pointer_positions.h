#pragma once

#include <memory>
#include <optional>

#include "platform/geometry.h"

namespace qc::linux_desktop {

// Where the pointer is, for the clicks and scrolls of input devices, which
// report motion but never a position on the desktop.
class PointerPositions {
 public:
  virtual ~PointerPositions() = default;
  // The latest position in points (origin top-left of the primary display,
  // y down); none while it is not known.
  virtual std::optional<platform::Point> latest() const = 0;
};

// For a desktop that tells no program where the pointer is.
std::shared_ptr<const PointerPositions> unknownPointerPositions();

}  // namespace qc::linux_desktop
