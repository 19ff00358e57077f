#pragma once

#include <memory>

#include "platform/linux/capture/frame_source.h"
#include "platform/linux/x11/x11_monitors.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// One monitor of the screen as the server shows it.
platform::Result<std::unique_ptr<FrameSource>> makeDisplayFrameSource(Display* display,
                                                                      const X11Monitor& monitor);

}  // namespace qc::linux_desktop
