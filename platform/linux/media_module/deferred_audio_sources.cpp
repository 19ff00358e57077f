#include "platform/linux/media_module/deferred_audio_sources.h"

namespace qc::linux_desktop {
namespace {

class DeferredAudioSources : public platform::AudioSourceFactory {
 public:
  explicit DeferredAudioSources(AudioSourcesAccess audio) : audio_(std::move(audio)) {}

  platform::Result<std::unique_ptr<platform::AudioSource>> startAudio(
      platform::AudioSink sink) override {
    auto sources = audio_();
    if (!sources) return sources.error();
    return (*sources)->startAudio(std::move(sink));
  }

 private:
  const AudioSourcesAccess audio_;
};

}  // namespace

std::unique_ptr<platform::AudioSourceFactory> makeDeferredAudioSources(AudioSourcesAccess audio) {
  return std::make_unique<DeferredAudioSources>(std::move(audio));
}

}  // namespace qc::linux_desktop
