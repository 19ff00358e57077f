#pragma once

#include <memory>

#include "platform/linux/capture/frame_source.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// One window with its frame, from its own composite pixmap, so whatever covers
// it does not show. Fails once the window is destroyed.
platform::Result<std::unique_ptr<FrameSource>> makeWindowFrameSource(Display* display,
                                                                     Window client);

}  // namespace qc::linux_desktop
