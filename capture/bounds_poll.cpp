#include <chrono>
#include <cmath>

#include "capture/capture_engine.h"
#include "capture/window_bounds.h"
#include "output/records.h"

namespace qc {
namespace {

constexpr std::chrono::milliseconds kBoundsPollInterval{100};

bool sameBounds(const platform::Rect& a, double aScale, const platform::Rect& b, double bScale) {
  // A difference that is not a number fails every comparison: a change.
  return std::fabs(a.x - b.x) < 0.5 && std::fabs(a.y - b.y) < 0.5 &&
         std::fabs(a.width - b.width) < 0.5 && std::fabs(a.height - b.height) < 0.5 &&
         std::fabs(aScale - bScale) < 0.01;
}

}  // namespace

void CaptureEngine::startBoundsPoll() {
  if (!options_.windowId.has_value() || boundsTimer_) return;
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    if (stopRequested_) return;
  }
  boundsTimer_ = std::make_unique<platform::RepeatingTimer>(
      mainQueue_.context(), kBoundsPollInterval, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->pollWindowBounds();
      });
}

void CaptureEngine::pollWindowBounds() {
  if (!options_.windowId.has_value()) return;
  platform::Rect bounds;
  double scaleFactor = 1.0;
  if (!getWindowBounds(platform_.windowList(), platform_.screens(), *options_.windowId, bounds,
                       scaleFactor)) {
    return;
  }
  if (sameBounds(bounds, scaleFactor, lastWindowBounds_, lastWindowScaleFactor_)) return;
  lastWindowBounds_ = bounds;
  lastWindowScaleFactor_ = scaleFactor;
  output::emitBoundsEvent(bounds.x, bounds.y, bounds.width, bounds.height, scaleFactor);
}

}  // namespace qc
