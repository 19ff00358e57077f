#pragma once

#include <string>

#include "platform/result.h"

namespace qc::linux_desktop {

// The entry of the program's module called what ("media", "audio",
// "codecs"): libquillorycapture-<what>.so beside the program's own file,
// never from the environment or the current folder, as the module runs with
// the program's rights. A module is never closed: objects it made may live
// until the process ends.
platform::Result<void*> moduleEntry(const std::string& what, const char* entry);

}  // namespace qc::linux_desktop
