#include "capture/window_bounds.h"

namespace qc {

std::optional<WindowPlacement> getWindowBounds(platform::WindowList& windowList,
                                               platform::Screens& screens, uint32_t windowId) {
  const auto entries = windowList.findWindow(windowId);
  if (!entries || entries->empty()) return std::nullopt;
  const std::optional<platform::Rect> rect = entries->front().bounds;
  if (!rect || rect->isEmpty()) return std::nullopt;
  return WindowPlacement{*rect, platform::scaleAt(screens, {rect->midX(), rect->midY()})};
}

}  // namespace qc
