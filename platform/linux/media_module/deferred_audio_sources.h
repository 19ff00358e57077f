#pragma once

#include <memory>

#include "platform/audio_source.h"
#include "platform/clock.h"
#include "platform/linux/media_module/media_services.h"

namespace qc::linux_desktop {

// The media services' audio sources, reached at the first source started: the
// first startAudio waits until the services are there, and fails with their
// error when they never will be.
std::unique_ptr<platform::AudioSourceFactory> makeDeferredAudioSources(platform::HostClock& clock,
                                                                       MediaServicesAccess media);

}  // namespace qc::linux_desktop
