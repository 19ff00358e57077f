#pragma once

#include <memory>

#include "platform/capture_stream.h"
#include "platform/cursors.h"
#include "platform/event_tap.h"
#include "platform/screens.h"
#include "platform/shareable_content.h"
#include "platform/window_list.h"

namespace qc::linux_desktop {

// The Wayland services that this build does not have yet. Each fails through
// the boundary's own way of failing, so the program says what is missing
// instead of recording XWayland's root window: the content query and the
// stream give an error, the window list cannot be had, no tap is created,
// and there are no screens and no cursors.
std::unique_ptr<platform::ShareableContentProvider> makeWaylandShareableContent();
std::unique_ptr<platform::CaptureStreamFactory> makeWaylandCaptureStreams();
std::unique_ptr<platform::Screens> makeWaylandScreens();
std::unique_ptr<platform::WindowList> makeWaylandWindowList();
std::unique_ptr<platform::RunningApplications> makeWaylandRunningApplications();
// No Wayland protocol lets a client observe the session's input.
std::unique_ptr<platform::EventTapFactory> makeWaylandEventTaps();
std::unique_ptr<platform::Cursors> makeWaylandCursors();

}  // namespace qc::linux_desktop
