#pragma once

#include <memory>

#include "platform/window_list.h"

namespace qc::linux_desktop {

// The Wayland services that this build does not have yet. Each fails through
// the boundary's own way of failing, so the program says what is missing
// instead of watching XWayland: no application is known by its process.
std::unique_ptr<platform::RunningApplications> makeWaylandRunningApplications();

}  // namespace qc::linux_desktop
