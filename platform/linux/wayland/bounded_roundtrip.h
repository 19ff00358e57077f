#pragma once

#include <wayland-client.h>

#include <chrono>

namespace qc::linux_desktop {

// How long a compositor may take to answer before it counts as hung.
inline constexpr std::chrono::seconds kCompositorAnswerTime{10};

// wl_display_roundtrip that gives up after kCompositorAnswerTime: a
// compositor that hangs must not hold the recorder, whose parent is waiting
// for it. False when the display failed or did not answer in time.
bool boundedRoundtrip(wl_display* display);

}  // namespace qc::linux_desktop
