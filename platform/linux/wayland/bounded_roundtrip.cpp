#include "platform/linux/wayland/bounded_roundtrip.h"

#include <poll.h>

#include <cerrno>

namespace qc::linux_desktop {
namespace {

void onDone(void* data, wl_callback*, uint32_t) {
  *static_cast<bool*>(data) = true;
}
const wl_callback_listener kDoneListener = {onDone};

}  // namespace

bool boundedRoundtrip(wl_display* display) {
  bool done = false;
  wl_callback* callback = wl_display_sync(display);
  if (!callback) return false;
  wl_callback_add_listener(callback, &kDoneListener, &done);
  dispatchUntil(display, [&done] { return done; });
  wl_callback_destroy(callback);
  return done;
}

bool dispatchUntil(wl_display* display, const std::function<bool()>& done, int stopFd) {
  const auto deadline = std::chrono::steady_clock::now() + kCompositorAnswerTime;
  while (!done()) {
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) return false;
      if (done()) return true;
    }
    wl_display_flush(display);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready[2] = {{wl_display_get_fd(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int polled =
        left.count() > 0 ? ::poll(ready, stopFd >= 0 ? 2 : 1, static_cast<int>(left.count())) : 0;
    if (polled <= 0 || ready[1].revents != 0) {
      wl_display_cancel_read(display);
      if (polled < 0 && errno == EINTR) continue;
      return false;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace qc::linux_desktop
