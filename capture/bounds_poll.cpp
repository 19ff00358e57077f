#include "capture/bounds_poll.h"

#include <chrono>
#include <cmath>

#include "output/records.h"

namespace qc {
namespace {

constexpr std::chrono::milliseconds kBoundsPollInterval{100};

// Moves under half a point and scale changes under a hundredth are noise.
bool samePlacement(const WindowPlacement& a, const WindowPlacement& b) {
  // A difference that is not a number fails every comparison: a change.
  return std::fabs(a.bounds.x - b.bounds.x) < 0.5 && std::fabs(a.bounds.y - b.bounds.y) < 0.5 &&
         std::fabs(a.bounds.width - b.bounds.width) < 0.5 &&
         std::fabs(a.bounds.height - b.bounds.height) < 0.5 &&
         std::fabs(a.scaleFactor - b.scaleFactor) < 0.01;
}

}  // namespace

BoundsPoll::BoundsPoll(platform::MainQueue& mainQueue, platform::WindowList& windowList,
                       platform::Screens& screens, uint32_t windowId, WindowPlacement reported)
    : windowList_(windowList),
      screens_(screens),
      windowId_(windowId),
      lastReported_(reported),
      // The timer dies with this object, on this thread, so it may hold `this`.
      timer_(mainQueue.context(), kBoundsPollInterval, [this] { tick(); }) {}

void BoundsPoll::tick() {
  // A window that is gone or has no bounds writes nothing; the poll goes on.
  const auto placement = getWindowBounds(windowList_, screens_, windowId_);
  if (!placement || samePlacement(*placement, lastReported_)) return;
  lastReported_ = *placement;
  const platform::Rect& bounds = placement->bounds;
  output::emitBoundsEvent(bounds.x, bounds.y, bounds.width, bounds.height, placement->scaleFactor);
}

}  // namespace qc
