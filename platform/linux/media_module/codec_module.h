#pragma once

#include <future>
#include <mutex>
#include <optional>

#include "platform/linux/media/codec_services.h"

namespace qc::linux_desktop {

// The codec module (libquillorycapture-codecs.so: FFmpeg's codec library),
// loaded on a thread of its own once a writer asks for it. While the loader
// maps a library no thread of the process can start, so the writers ask only
// when the recording runs. Thread-safe.
class CodecModule : public CodecServicesAccess {
 public:
  // Waits for the loading thread.
  ~CodecModule() override;

  void request() override;
  std::optional<platform::Result<CodecServices*>> poll() override;
  platform::Result<CodecServices*> wait() override;

 private:
  std::promise<platform::Result<CodecServices*>> loaded_;
  const std::shared_future<platform::Result<CodecServices*>> services_ =
      loaded_.get_future().share();
  std::mutex mutex_;
  std::future<void> loading_;  // guarded by mutex_
};

}  // namespace qc::linux_desktop
