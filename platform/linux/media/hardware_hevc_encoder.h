#pragma once

#include <memory>
#include <string>

#include "platform/linux/media/ffmpeg_handles.h"
#include "platform/linux/media/frame_converter.h"
#include "platform/linux/media/video_encoder.h"
#include "platform/media_writer.h"

namespace qc::linux_desktop {

// HEVC from the first hardware encoder that opens through FFmpeg's codec
// library: VA-API, NVENC, QSV.
class HardwareHevcEncoder : public VideoEncoder {
 public:
  // Fails when none opens.
  static platform::Result<std::unique_ptr<HardwareHevcEncoder>> open(
      const platform::VideoSettings& settings);

  uint32_t width() const override { return static_cast<uint32_t>(encoder_->width); }
  uint32_t height() const override { return static_cast<uint32_t>(encoder_->height); }
  int64_t frameDuration() const override { return frameDuration_; }
  platform::Result<Bytes> configurationRecord() const override;
  platform::Result<void> encode(std::shared_ptr<const platform::FrameImage> image, int64_t pts,
                                const PacketSink& sink) override;
  platform::Result<void> flush(const PacketSink& sink) override;

  HardwareHevcEncoder(CodecContextPtr encoder, FramePtr picture, int64_t frameDuration);

 private:
  platform::Result<const AVFrame*> upload();
  PacketSink withFrameDuration(const PacketSink& sink) const;

  CodecContextPtr encoder_;
  ConvertedPicture picture_;  // in the encoder's software format
  FramePtr hwPicture_;        // its copy in device memory, for encoders that need one
  int64_t frameDuration_;     // ticks of one frame at the expected rate
};

}  // namespace qc::linux_desktop
