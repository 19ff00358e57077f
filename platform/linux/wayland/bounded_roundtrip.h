#pragma once

#include <wayland-client.h>

#include <chrono>
#include <functional>
#include <memory>

namespace qc::linux_desktop {

struct DisplayCloser {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
// A client's own connection to the compositor.
using WaylandConnection = std::unique_ptr<wl_display, DisplayCloser>;

// How long a compositor may take to answer before it counts as hung.
inline constexpr std::chrono::seconds kCompositorAnswerTime{10};

// wl_display_roundtrip that gives up after kCompositorAnswerTime: a
// compositor that hangs must not hold the recorder, whose parent is waiting
// for it. False when the display failed or did not answer in time.
bool boundedRoundtrip(wl_display* display);

// Dispatches the display's events until done() holds (true), the display
// fails, kCompositorAnswerTime passes, or stopFd (unless -1) becomes
// readable (false).
bool dispatchUntil(wl_display* display, const std::function<bool()>& done, int stopFd = -1);

}  // namespace qc::linux_desktop
