#include "platform/linux/media/aac_track.h"
#include "platform/linux/media/codec_services.h"
#include "platform/linux/media/hardware_hevc_encoder.h"

namespace qc::linux_desktop {
namespace {

class LinkedCodecServices : public CodecServices {
 public:
  platform::Result<std::unique_ptr<AudioTrackEncoder>> openAacEncoder() override {
    auto opened = AacTrack::open();
    if (!opened) return opened.error();
    return std::unique_ptr<AudioTrackEncoder>(std::move(*opened));
  }

  platform::Result<std::unique_ptr<VideoEncoder>> openHardwareHevcEncoder(
      const platform::VideoSettings& settings) override {
    auto opened = HardwareHevcEncoder::open(settings);
    if (!opened) return opened.error();
    return std::unique_ptr<VideoEncoder>(std::move(*opened));
  }
};

class LinkedAccess : public CodecServicesAccess {
 public:
  void request() override {}
  std::optional<platform::Result<CodecServices*>> poll() override { return wait(); }
  platform::Result<CodecServices*> wait() override { return &linkedCodecServices(); }
};

}  // namespace

CodecServices& linkedCodecServices() {
  static LinkedCodecServices services;
  return services;
}

std::shared_ptr<CodecServicesAccess> linkedCodecServicesAccess() {
  return std::make_shared<LinkedAccess>();
}

}  // namespace qc::linux_desktop
