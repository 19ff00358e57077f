#include "platform/linux/media_module/media_services.h"

#include "platform/linux/capture/frame_scaler.h"
#include "platform/linux/media/mp4_media_writers.h"

namespace qc::linux_desktop {
namespace {

class SwscaleImageScaler : public ImageScaler {
 public:
  platform::Result<void> convert(const uint8_t* source, int width, int height, int bytesPerRow,
                                 platform::FrameImage& target) override {
    return scaler_.convert(source, width, height, bytesPerRow, target);
  }

 private:
  FrameScaler scaler_;
};

class LinkedMediaServices : public MediaServices {
 public:
  explicit LinkedMediaServices(std::shared_ptr<CodecServicesAccess> codecs)
      : codecs_(std::move(codecs)) {}

  std::unique_ptr<platform::MediaWriters> makeMediaWriters() override {
    return makeMp4MediaWriters(codecs_);
  }

  std::unique_ptr<ImageScaler> makeImageScaler() override {
    return std::make_unique<SwscaleImageScaler>();
  }

 private:
  const std::shared_ptr<CodecServicesAccess> codecs_;
};

}  // namespace

std::unique_ptr<MediaServices> makeMediaServices(std::shared_ptr<CodecServicesAccess> codecs) {
  return std::make_unique<LinkedMediaServices>(std::move(codecs));
}

}  // namespace qc::linux_desktop
