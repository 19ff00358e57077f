#pragma once

#include "platform/linux/media_module/audio_services.h"

namespace qc::linux_desktop {

// The one symbol the audio module exports, and its type. The sound code
// reports through its sources' sinks only, so it needs no notice sink.
inline constexpr const char* kAudioModuleEntry = "qc_audio_services";
using AudioModuleEntry = AudioServices* (*)();

}  // namespace qc::linux_desktop
