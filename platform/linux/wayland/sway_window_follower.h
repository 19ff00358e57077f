#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/linux/wayland/sway_window_list.h"

namespace qc::linux_desktop {

// Follows one sway window while it is recorded. Sway tells no client when a
// window moves or is resized (its window events cover opening, closing,
// focus, title and floating changes), so its layout tree is read at the
// window-bounds poll's rate, every 100 ms. A tree that cannot be read is
// skipped: sway going away ends the screen cast on its own.
// Thread: one of its own, on which the handlers run; none runs after the
// destructor returns.
class SwayWindowFollower {
 public:
  struct Handlers {
    std::function<void(const SwayView&)> seen;  // each reading while the window exists
    std::function<void()> closed;               // once; the following ends there
  };
  SwayWindowFollower(uint32_t windowId, Handlers handlers);
  ~SwayWindowFollower();
  SwayWindowFollower(const SwayWindowFollower&) = delete;
  SwayWindowFollower& operator=(const SwayWindowFollower&) = delete;

 private:
  void follow();

  const uint32_t windowId_;
  const Handlers handlers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // signalled when stopping_ is set
  bool stopping_ = false;         // guarded by mutex_
  std::thread thread_;            // last: starts once the rest is made
};

}  // namespace qc::linux_desktop
