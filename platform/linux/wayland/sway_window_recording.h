#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/error.h"
#include "platform/linux/wayland/pipewire_capture_stream.h"
#include "platform/linux/wayland/portal_screen_cast.h"
#include "platform/linux/wayland/shared_output_window.h"
#include "platform/linux/wayland/sway_window_follower.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// One window recorded on a Wayland desktop whose portal shares whole
// outputs: the output, cut to the window's rectangle that sway's IPC gives.
// The crop shows what covers the window, as the compositor draws it.

// Why the window cannot be recorded here, before any portal session starts:
// the desktop offers no way to (see chooseWindowRecordingWay), or sway holds
// no such window. None when the crop can go ahead.
std::optional<platform::Error> windowRecordingRefusal(uint32_t windowId);

// Where the window lies on the output the stream shows, read afresh; fails
// when the window is gone or lies (by its midpoint) on another output.
platform::Result<std::shared_ptr<SharedOutputWindow>> windowOnSharedOutput(
    uint32_t windowId, const ScreenCastStream& source);

// Keeps area on the window's moves and resizes, and ends stream when the
// window closes, as a recorded X11 window ends its stream; from then on its
// last image repeats.
platform::Result<std::unique_ptr<SwayWindowFollower>> followWindow(
    uint32_t windowId, std::shared_ptr<SharedOutputWindow> area,
    std::shared_ptr<PipeWireCaptureStream> stream);

}  // namespace qc::linux_desktop
