#pragma once

#include <memory>

#include "platform/audio_source.h"
#include "platform/linux/media_module/audio_services.h"

namespace qc::linux_desktop {

// The audio module's sources, reached at each source started: startAudio
// waits until they are there, and fails with their error when they never will
// be.
std::unique_ptr<platform::AudioSourceFactory> makeDeferredAudioSources(AudioSourcesAccess audio);

}  // namespace qc::linux_desktop
