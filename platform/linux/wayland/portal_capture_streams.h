#pragma once

#include <memory>

#include "platform/capture_stream.h"
#include "platform/clock.h"
#include "platform/linux/media_module/media_services.h"
#include "platform/linux/wayland/picked_window.h"
#include "platform/linux/wayland/stream_pointer.h"

namespace qc::linux_desktop {

// Screen capture on Wayland: each stream starts a ScreenCast portal session
// with the user's kept grant (the desktop asks the user only when there is
// none) and captures what the portal shares through PipeWire. The desktop
// closing the session ends the stream like a lost display. A window on its
// own is the window's own stream where the portal offers windows (the
// picked window's cast), else the shared output cut to the window where
// sway's IPC shows it, and refused where the desktop shows neither. The
// stream's cursor metadata, where the desktop gives it, goes to pointer.
std::unique_ptr<platform::CaptureStreamFactory> makePortalCaptureStreams(
    platform::HostClock& clock, MediaServicesAccess media, std::shared_ptr<StreamPointer> pointer,
    std::shared_ptr<PickedWindow> pickedWindow);

}  // namespace qc::linux_desktop
