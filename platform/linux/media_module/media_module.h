#pragma once

#include <future>
#include <mutex>

#include "platform/linux/media_module/media_services.h"

namespace qc::linux_desktop {

// The media module (libquillorycapture-media.so in the program's own folder),
// loaded on a thread of its own so that the program's other work goes on
// meanwhile, and only by a recording: its libraries (FFmpeg's codecs and
// network stack, PulseAudio) take most of the time the program would need to
// start if it were linked with them. Once loaded it stays until the process
// ends, since objects it made may live as long. Thread-safe.
class MediaModule {
 public:
  MediaModule() = default;
  MediaModule(const MediaModule&) = delete;
  MediaModule& operator=(const MediaModule&) = delete;

  // Starts loading, unless that has begun already.
  void beginLoading();
  // Waits until the module is loaded; its services, or why it cannot be loaded.
  platform::Result<MediaServices*> services();
  // services(), as a function its users keep.
  MediaServicesAccess access() {
    return [this] { return services(); };
  }

 private:
  std::mutex mutex_;
  std::shared_future<platform::Result<MediaServices*>> loaded_;  // guarded by mutex_
};

}  // namespace qc::linux_desktop
