#pragma once

#include "platform/linux/media_module/media_services.h"
#include "platform/process_notices.h"

namespace qc::linux_desktop {

// The one symbol the media module exports, and its type. The module has its
// own copy of the process-wide notice sink, so the program hands over where
// the module's notices (FFmpeg's warnings) go.
inline constexpr const char* kMediaModuleEntry = "qc_media_services";
using MediaModuleEntry = MediaServices* (*)(platform::ProcessNoticeSink notices);

}  // namespace qc::linux_desktop
