#include "platform/linux/media_module/media_services.h"

#include "platform/linux/capture/frame_scaler.h"
#include "platform/linux/media/asset_writer_factory.h"

namespace qc::linux_desktop {
namespace {

class SwscaleImageScaler : public ImageScaler {
 public:
  platform::Result<void> convert(const uint8_t* source, int width, int height, int bytesPerRow,
                                 platform::PixelBuffer& target) override {
    return scaler_.convert(source, width, height, bytesPerRow, target);
  }

 private:
  FrameScaler scaler_;
};

class LinkedMediaServices : public MediaServices {
 public:
  std::unique_ptr<platform::AssetWriterFactory> makeAssetWriters() override {
    return makeFfmpegAssetWriters();
  }

  std::unique_ptr<ImageScaler> makeImageScaler() override {
    return std::make_unique<SwscaleImageScaler>();
  }
};

}  // namespace

MediaServices& linkedMediaServices() {
  static LinkedMediaServices services;
  return services;
}

MediaServicesAccess linkedMediaServicesAccess() {
  return []() -> platform::Result<MediaServices*> { return &linkedMediaServices(); };
}

}  // namespace qc::linux_desktop
