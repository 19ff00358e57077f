#pragma once

#include <functional>
#include <memory>

#include "platform/audio_source.h"
#include "platform/clock.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// What a recording needs of the sound server (PulseAudio), behind an interface
// that names none of its types. The program gets it from the audio module it
// loads when a recording starts (media_module.h); tests link it in.
class AudioServices {
 public:
  virtual ~AudioServices() = default;
  // The system's sound; see makePulseAudioSources.
  virtual std::unique_ptr<platform::AudioSourceFactory> makeAudioSources(
      platform::HostClock& clock) = 0;
};

// How a user of the audio sources reaches them: waits until they are there, or
// tells why they never will be. Any thread.
using AudioSourcesAccess = std::function<platform::Result<platform::AudioSourceFactory*>()>;

// The services of the sound library linked into this binary (the module
// itself, tests).
AudioServices& linkedAudioServices();

}  // namespace qc::linux_desktop
