#include "platform/linux/media_module/audio_module_entry.h"

extern "C" __attribute__((visibility("default"))) qc::linux_desktop::AudioServices*
qc_audio_services() {
  return &qc::linux_desktop::linkedAudioServices();
}

// The program and the module agree on the entry's type at compile time.
static_assert(std::is_same_v<decltype(&qc_audio_services), qc::linux_desktop::AudioModuleEntry>);
