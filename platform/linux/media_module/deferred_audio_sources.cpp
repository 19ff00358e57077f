#include "platform/linux/media_module/deferred_audio_sources.h"

#include <mutex>

namespace qc::linux_desktop {
namespace {

class DeferredAudioSources : public platform::AudioSourceFactory {
 public:
  DeferredAudioSources(platform::HostClock& clock, MediaServicesAccess media)
      : clock_(clock), media_(std::move(media)) {}

  platform::Result<std::unique_ptr<platform::AudioSource>> startAudio(
      platform::AudioSink sink) override {
    auto services = media_();
    if (!services) return services.error();
    std::lock_guard lock(mutex_);
    if (!sources_) sources_ = (*services)->makeAudioSources(clock_);
    return sources_->startAudio(std::move(sink));
  }

 private:
  platform::HostClock& clock_;
  const MediaServicesAccess media_;
  std::mutex mutex_;
  std::unique_ptr<platform::AudioSourceFactory> sources_;  // guarded by mutex_
};

}  // namespace

std::unique_ptr<platform::AudioSourceFactory> makeDeferredAudioSources(platform::HostClock& clock,
                                                                       MediaServicesAccess media) {
  return std::make_unique<DeferredAudioSources>(clock, std::move(media));
}

}  // namespace qc::linux_desktop
