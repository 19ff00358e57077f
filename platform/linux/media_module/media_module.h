#pragma once

#include <future>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/linux/media_module/audio_services.h"
#include "platform/linux/media_module/codec_module.h"
#include "platform/linux/media_module/media_services.h"

namespace qc::linux_desktop {

// The modules a recording loads from the program's own folder, on a thread of
// their own so that the program's other work goes on meanwhile, and only for a
// recording: the media module (libquillorycapture-media.so: the file writer,
// libx265 and the image scaler) and, before it, the audio module
// (libquillorycapture-audio.so: PulseAudio); the media module's writers load
// the codec module (codec_module.h) later. The audio sources are made as
// soon as their module is there, and their first source starts listening at
// once: a monitor hears nothing from before its stream flows, and the stream
// then flows while the media module loads. Once loaded a module stays until
// the process ends, since objects it made may live as long. Thread-safe.
class MediaModule {
 public:
  // The audio sources time their pieces on clock, which outlives this.
  explicit MediaModule(platform::HostClock& clock) : clock_(clock) {}
  MediaModule(const MediaModule&) = delete;
  MediaModule& operator=(const MediaModule&) = delete;
  // Waits for the loading thread.
  ~MediaModule();

  // Starts loading, unless that has begun already.
  void beginLoading();
  // Wait until the module is loaded; its services, or why it cannot be loaded.
  platform::Result<MediaServices*> services();
  platform::Result<platform::AudioSourceFactory*> audioSources();
  // services() and audioSources(), as functions their users keep.
  MediaServicesAccess access() {
    return [this] { return services(); };
  }
  AudioSourcesAccess audioAccess() {
    return [this] { return audioSources(); };
  }

 private:
  void load();

  platform::HostClock& clock_;
  // Handed to the media module; loads once its writers ask.
  const std::shared_ptr<CodecModule> codecs_ = std::make_shared<CodecModule>();
  // Written by the loading thread before audioLoaded_ is set.
  std::unique_ptr<platform::AudioSourceFactory> audioSources_;
  std::promise<platform::Result<platform::AudioSourceFactory*>> audioLoaded_;
  std::promise<platform::Result<MediaServices*>> mediaLoaded_;
  const std::shared_future<platform::Result<platform::AudioSourceFactory*>> audio_ =
      audioLoaded_.get_future().share();
  const std::shared_future<platform::Result<MediaServices*>> media_ =
      mediaLoaded_.get_future().share();
  std::mutex mutex_;
  std::future<void> loading_;  // guarded by mutex_
};

}  // namespace qc::linux_desktop
