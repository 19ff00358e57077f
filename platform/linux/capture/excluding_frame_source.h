#pragma once

#include <memory>
#include <vector>

#include "platform/linux/capture/frame_source.h"
#include "platform/linux/x11/x11_monitors.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// One monitor as it would look without some windows: the desktop background
// and every other window's own pixels, painted bottom to top.
platform::Result<std::unique_ptr<FrameSource>> makeExcludingFrameSource(
    Display* display, const X11Monitor& monitor, std::vector<Window> excludedClients);

}  // namespace qc::linux_desktop
