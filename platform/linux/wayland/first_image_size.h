#pragma once

#include <chrono>
#include <cstdint>

#include "platform/clock.h"
#include "platform/linux/owned_fd.h"
#include "platform/result.h"

namespace qc::linux_desktop {

struct ImageSize {
  int width = 0;  // pixels
  int height = 0;
};

// The size of the first image a PipeWire node sends, its crop region
// applied: a window's cast tells the window's size only there (mutter's
// portal gives the monitor's size, and sends a window in larger buffers).
// Connects through remote and is gone again when it returns; fails when the
// node ends or sends nothing within timeout.
platform::Result<ImageSize> firstImageSize(OwnedFd remote, uint32_t nodeId,
                                           platform::HostClock& clock,
                                           std::chrono::milliseconds timeout);

}  // namespace qc::linux_desktop
