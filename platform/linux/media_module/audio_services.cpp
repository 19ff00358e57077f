#include "platform/linux/media_module/audio_services.h"

#include "platform/linux/audio/pulse_audio_source.h"

namespace qc::linux_desktop {
namespace {

class LinkedAudioServices : public AudioServices {
 public:
  std::unique_ptr<platform::AudioSourceFactory> makeAudioSources(
      platform::HostClock& clock) override {
    return makePulseAudioSources(clock);
  }
};

}  // namespace

AudioServices& linkedAudioServices() {
  static LinkedAudioServices services;
  return services;
}

}  // namespace qc::linux_desktop
