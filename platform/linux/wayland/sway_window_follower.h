#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/wake_fd.h"
#include "platform/linux/wayland/shared_output_window.h"
#include "platform/linux/wayland/sway_ipc.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// Keeps a recorded sway window's place on the shared output current. Sway's
// window events tell when a window closes or changes workspace, but not
// when it moves or is resized, so its layout tree is also read at the
// window-bounds poll's rate, every 100 ms, and at once after any window
// event. A window on a workspace not shown is hidden. A tree that cannot be
// read is skipped: sway going away ends the screen cast on its own.
//
// The image path catches up with the events before each image (see
// SharedOutputWindow::setBeforeImage), so a close that has come is known to
// each image however late this thread runs; sway may still draw the output
// without the window before it sends the event.
//
// Thread: one of its own; closed runs there or on the image path, once.
// Nothing runs after the destructor returns.
class SwayWindowFollower {
 public:
  static platform::Result<std::unique_ptr<SwayWindowFollower>> start(
      uint32_t windowId, std::shared_ptr<SharedOutputWindow> area, std::function<void()> closed);
  SwayWindowFollower(uint32_t windowId, std::shared_ptr<SharedOutputWindow> area,
                     std::function<void()> closed, WakeFd stop);
  ~SwayWindowFollower();
  SwayWindowFollower(const SwayWindowFollower&) = delete;
  SwayWindowFollower& operator=(const SwayWindowFollower&) = delete;

 private:
  void follow();
  // Handles the window events that have come; false once the window closed.
  bool catchUp();
  // Reads the tree and places the window; false once it is gone.
  bool look();
  // Hides the window and tells closed, the first time only; mutex_ held.
  void close();

  const uint32_t windowId_;
  const std::shared_ptr<SharedOutputWindow> area_;
  const std::function<void()> closed_;
  const WakeFd stop_;                     // raised by the destructor
  std::mutex mutex_;                      // one reader of the events at a time
  std::optional<SwayConnection> events_;  // none when sway refused them; guarded by mutex_
  bool done_ = false;                     // the window closed; guarded by mutex_
  std::thread thread_;                    // last: starts once the rest is made
};

}  // namespace qc::linux_desktop
