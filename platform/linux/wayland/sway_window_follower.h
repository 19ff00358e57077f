#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/linux/wake_fd.h"
#include "platform/linux/wayland/sway_window_list.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// Follows one sway window while it is recorded. Sway's window events tell at
// once when a window closes (before the compositor draws the output without
// it) or changes workspace, but not when it moves or is resized, so its
// layout tree is also read at the window-bounds poll's rate, every 100 ms. A
// tree that cannot be read is skipped: sway going away ends the screen cast
// on its own.
// Thread: one of its own, on which the handlers run; none runs after the
// destructor returns.
class SwayWindowFollower {
 public:
  struct Handlers {
    std::function<void(const SwayView&)> seen;  // each reading while the window exists
    std::function<void()> closed;               // once; the following ends there
  };
  static platform::Result<std::unique_ptr<SwayWindowFollower>> start(uint32_t windowId,
                                                                     Handlers handlers);
  SwayWindowFollower(uint32_t windowId, Handlers handlers, WakeFd stop);
  ~SwayWindowFollower();
  SwayWindowFollower(const SwayWindowFollower&) = delete;
  SwayWindowFollower& operator=(const SwayWindowFollower&) = delete;

 private:
  void follow();
  // Reads the tree and tells what it shows; false once the window is gone.
  bool look();

  const uint32_t windowId_;
  const Handlers handlers_;
  const WakeFd stop_;   // raised by the destructor
  std::thread thread_;  // last: starts once the rest is made
};

}  // namespace qc::linux_desktop
