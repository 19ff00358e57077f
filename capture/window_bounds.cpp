#include "capture/window_bounds.h"

namespace qc {
bool getWindowBounds(platform::WindowList& windowList, platform::Screens& screens,
                     uint32_t windowId, platform::Rect& bounds, double& scaleFactor) {
  const auto entries = windowList.windowIncluding(windowId);
  if (!entries || entries->empty()) return false;
  const std::optional<platform::Rect> rect = entries->front().bounds;
  if (!rect || rect->isEmpty()) return false;
  bounds = *rect;

  scaleFactor = platform::backingScaleFactorAt(screens, {rect->midX(), rect->midY()});
  return true;
}

}  // namespace qc
