#include "capture/window_bounds.h"

#include <optional>

namespace qc {
namespace {

// The screen containing the point, else the main screen, else the first one.
std::optional<platform::Screen> screenHolding(platform::Screens& screens, platform::Point point) {
  const std::vector<platform::Screen> all = screens.screens();
  for (const platform::Screen& screen : all) {
    if (screen.frame.contains(point)) return screen;
  }
  if (auto main = screens.mainScreen()) return main;
  if (!all.empty()) return all.front();
  return std::nullopt;
}

}  // namespace

bool getWindowBounds(platform::WindowList& windowList, platform::Screens& screens,
                     uint32_t windowId, platform::Rect& bounds, double& scaleFactor) {
  const auto entries = windowList.windowIncluding(windowId);
  if (!entries || entries->empty()) return false;
  const std::optional<platform::Rect> rect = entries->front().bounds;
  if (!rect || rect->isEmpty()) return false;
  bounds = *rect;

  const auto screen = screenHolding(screens, {rect->midX(), rect->midY()});
  scaleFactor = screen && screen->backingScaleFactor > 0 ? screen->backingScaleFactor : 1.0;
  return true;
}

}  // namespace qc
