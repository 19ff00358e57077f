#pragma once

#include <cstdint>

#include "capture/window_bounds.h"
#include "platform/main_queue.h"
#include "platform/repeating_timer.h"
#include "platform/screens.h"
#include "platform/window_list.h"

namespace qc {

// The poll of a recorded window's placement, every 100 ms: a bounds record on
// standard output whenever the window moved, was resized or changed scale.
// Ticks while it exists; it never keeps its owner alive.
//
// Thread: the main queue only (made, ticked and destroyed there).
class BoundsPoll {
 public:
  // reported: the placement the start has already written; the first tick is due at once.
  BoundsPoll(platform::MainQueue& mainQueue, platform::WindowList& windowList,
             platform::Screens& screens, uint32_t windowId, WindowPlacement reported);

  // One tick: reads the placement again and reports a change.
  void tick();

 private:
  platform::WindowList& windowList_;
  platform::Screens& screens_;
  const uint32_t windowId_;
  WindowPlacement lastReported_;    // lastWindowBounds and lastWindowScaleFactor
  platform::RepeatingTimer timer_;  // last: no tick before the rest is made
};

}  // namespace qc
