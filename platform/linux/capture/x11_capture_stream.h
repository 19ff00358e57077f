#pragma once

#include <memory>

#include "platform/capture_stream.h"
#include "platform/clock.h"
#include "platform/linux/media_module/media_services.h"

namespace qc::linux_desktop {

// Capture streams of X11 monitors and windows. The scaling of images comes
// from media. Samples are timed on clock when grabbed; an unchanged screen
// yields idle samples (no pixels) at the frame interval.
std::unique_ptr<platform::CaptureStreamFactory> makeX11CaptureStreams(platform::HostClock& clock,
                                                                      MediaServicesAccess media);

}  // namespace qc::linux_desktop
