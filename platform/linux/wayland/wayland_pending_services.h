#pragma once

#include <memory>

#include "platform/cursors.h"
#include "platform/window_list.h"

namespace qc::linux_desktop {

// The Wayland services that this build does not have yet. Each fails through
// the boundary's own way of failing, so the program says what is missing
// instead of watching XWayland: no application is known by its process, and
// there are no cursors.
std::unique_ptr<platform::RunningApplications> makeWaylandRunningApplications();
std::unique_ptr<platform::Cursors> makeWaylandCursors();

}  // namespace qc::linux_desktop
