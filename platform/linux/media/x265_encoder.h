#pragma once

#include <memory>

#include "platform/linux/media/frame_converter.h"
#include "platform/linux/media/video_encoder.h"
#include "platform/media_writer.h"

struct x265_encoder;
struct x265_param;

namespace qc::linux_desktop {

// HEVC in software, straight through libx265 (ultrafast, zero latency, no
// B-frames, two frame threads): the library loads in a few milliseconds,
// where going through FFmpeg's codec library would load some ninety more.
class X265Encoder : public VideoEncoder {
 public:
  static platform::Result<std::unique_ptr<X265Encoder>> open(
      const platform::VideoSettings& settings);

  uint32_t width() const override;
  uint32_t height() const override;
  int64_t frameDuration() const override { return frameDuration_; }
  platform::Result<Bytes> configurationRecord() const override;
  platform::Result<void> encode(std::shared_ptr<const platform::FrameImage> image, int64_t pts,
                                const PacketSink& sink) override;
  platform::Result<void> flush(const PacketSink& sink) override;

  struct ParamRelease {
    void operator()(x265_param* param) const;
  };
  struct EncoderRelease {
    void operator()(x265_encoder* encoder) const;
  };
  using ParamPtr = std::unique_ptr<x265_param, ParamRelease>;
  using EncoderPtr = std::unique_ptr<x265_encoder, EncoderRelease>;
  X265Encoder(ParamPtr param, EncoderPtr encoder, Bytes parameterSets, FramePtr picture,
              int64_t frameDuration);

 private:
  // Passes what the encoder gives back for one call (input, or none to drain).
  platform::Result<int> encodeOnce(bool withPicture, int64_t pts, const PacketSink& sink);

  ParamPtr param_;
  EncoderPtr encoder_;
  Bytes parameterSets_;  // VPS, SPS and PPS after start codes
  ConvertedPicture picture_;
  int64_t frameDuration_;
  Bytes packet_;  // one access unit's NAL units, reused
};

}  // namespace qc::linux_desktop
