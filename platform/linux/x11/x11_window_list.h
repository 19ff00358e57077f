#pragma once

#include <memory>

#include "platform/window_list.h"

namespace qc::linux_desktop {

// Application windows front to back, numbered by client XID, bounds as frame
// rectangles in points.
std::unique_ptr<platform::WindowList> makeX11WindowList();

}  // namespace qc::linux_desktop
