#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/window_list.h"

namespace qc {

// Reads one window's bounds (points) and the backing scale factor of the
// screen that holds its midpoint. False, leaving both untouched, when the
// window list gives no usable (non-empty) bounds. Thread-safe; keeps no state.
bool getWindowBounds(platform::WindowList& windowList, platform::Screens& screens,
                     uint32_t windowId, platform::Rect& bounds, double& scaleFactor);

}  // namespace qc
