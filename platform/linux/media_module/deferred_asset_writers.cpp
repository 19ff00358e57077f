#include "platform/linux/media_module/deferred_asset_writers.h"

#include <mutex>

namespace qc::linux_desktop {
namespace {

class DeferredAssetWriters : public platform::AssetWriterFactory {
 public:
  explicit DeferredAssetWriters(MediaServicesAccess media) : media_(std::move(media)) {}

  platform::Result<std::shared_ptr<platform::AssetWriter>> createWriter(
      const std::string& path) override {
    auto services = media_();
    if (!services) return services.error();
    std::lock_guard lock(mutex_);
    if (!writers_) writers_ = (*services)->makeAssetWriters();
    return writers_->createWriter(path);
  }

 private:
  const MediaServicesAccess media_;
  std::mutex mutex_;
  std::unique_ptr<platform::AssetWriterFactory> writers_;  // guarded by mutex_
};

}  // namespace

std::unique_ptr<platform::AssetWriterFactory> makeDeferredAssetWriters(MediaServicesAccess media) {
  return std::make_unique<DeferredAssetWriters>(std::move(media));
}

}  // namespace qc::linux_desktop
