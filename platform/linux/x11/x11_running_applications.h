#pragma once

#include <memory>

#include "platform/window_list.h"

namespace qc::linux_desktop {

// Applications by process id: names from their windows' WM_CLASS or
// /proc/<pid>/comm, identifiers from matching desktop entries.
std::unique_ptr<platform::RunningApplications> makeX11RunningApplications();

}  // namespace qc::linux_desktop
