#include "platform/linux/media_module/deferred_media_writers.h"

#include <mutex>

namespace qc::linux_desktop {
namespace {

class DeferredMediaWriters : public platform::MediaWriters {
 public:
  explicit DeferredMediaWriters(MediaServicesAccess media) : media_(std::move(media)) {}

  platform::Result<std::shared_ptr<platform::MediaWriter>> open(
      const std::string& path, const platform::WriterSettings& settings) override {
    auto services = media_();
    if (!services) return services.error();
    std::lock_guard lock(mutex_);
    if (!writers_) writers_ = (*services)->makeMediaWriters();
    return writers_->open(path, settings);
  }

 private:
  const MediaServicesAccess media_;
  std::mutex mutex_;
  std::unique_ptr<platform::MediaWriters> writers_;  // guarded by mutex_
};

}  // namespace

std::unique_ptr<platform::MediaWriters> makeDeferredMediaWriters(MediaServicesAccess media) {
  return std::make_unique<DeferredMediaWriters>(std::move(media));
}

}  // namespace qc::linux_desktop
