#pragma once

#include <cstdint>
#include <optional>

#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/window_list.h"

namespace qc {

// Where a window is: its bounds in points and the backing scale factor of the
// screen that holds its midpoint.
struct WindowPlacement {
  platform::Rect bounds;
  double scaleFactor = 1.0;
};

// Reads one window's placement; none when the window list gives no usable
// (non-empty) bounds. Any thread; keeps no state.
std::optional<WindowPlacement> getWindowBounds(platform::WindowList& windowList,
                                               platform::Screens& screens, uint32_t windowId);

}  // namespace qc
