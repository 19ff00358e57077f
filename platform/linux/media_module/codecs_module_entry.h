#pragma once

#include "platform/linux/media/codec_services.h"
#include "platform/process_notices.h"

namespace qc::linux_desktop {

// The one symbol the codec module exports, and its type. Like the media
// module it has its own copy of the notice sink; FFmpeg's log of the whole
// process goes through it from then on.
inline constexpr const char* kCodecModuleEntry = "qc_codec_services";
using CodecModuleEntry = CodecServices* (*)(platform::ProcessNoticeSink notices);

}  // namespace qc::linux_desktop
