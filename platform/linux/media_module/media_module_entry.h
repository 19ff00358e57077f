#pragma once

#include <memory>

#include "platform/linux/media/codec_services.h"
#include "platform/linux/media_module/media_services.h"
#include "platform/process_notices.h"

namespace qc::linux_desktop {

// The one symbol the media module exports, and its type. The module has its
// own copy of the process-wide notice sink, so the program hands over where
// the module's notices (FFmpeg's warnings) go, and how its writers reach the
// codec module. Called once.
inline constexpr const char* kMediaModuleEntry = "qc_media_services";
using MediaModuleEntry = MediaServices* (*)(platform::ProcessNoticeSink notices,
                                            std::shared_ptr<CodecServicesAccess> codecs);

}  // namespace qc::linux_desktop
