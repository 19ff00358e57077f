#pragma once

#include <memory>
#include <string>

#include "platform/asset_writer.h"
#include "platform/linux/media/ffmpeg_handles.h"
#include "platform/linux/media/frame_converter.h"
#include "platform/linux/media/mp4_layout.h"
#include "platform/pixel_buffer.h"

namespace qc::linux_desktop {

// HEVC from BGRA images: a hardware encoder when one opens, else libx265.
// Images are converted to 4:2:0 BT.709 (scaled when their size differs from
// the track's). Used from one thread at a time.
class HevcEncoder {
 public:
  // Time stamps are counted in this time base: fine enough for variable
  // frame timing.
  static constexpr AVRational kTimeBase{1, 90000};

  // The first candidate that opens.
  static platform::Result<std::unique_ptr<HevcEncoder>> open(
      const platform::VideoSettings& settings);

  // The stream's parameter sets as MPEG-4 describes them (hvcC); the
  // packets carry none.
  platform::Result<Bytes> configurationRecord() const;
  // The track as the file describes it.
  platform::Result<Mp4TrackFormat> trackFormat() const;
  // One frame at the expected rate, in kTimeBase ticks.
  int64_t frameDuration() const { return frameDuration_; }
  // Encodes one image at pts (kTimeBase ticks from the session start),
  // letting it go once converted. The same buffer again (a repeated frame)
  // reuses its converted picture.
  platform::Result<void> encode(std::shared_ptr<const platform::PixelBuffer> image, int64_t pts,
                                const PacketSink& sink);
  // Drains the frames still inside the encoder.
  platform::Result<void> flush(const PacketSink& sink);

  HevcEncoder(CodecContextPtr encoder, FramePtr picture, int64_t frameDuration);

 private:
  platform::Result<void> convert(const std::shared_ptr<const platform::PixelBuffer>& image);
  platform::Result<const AVFrame*> upload();
  PacketSink withFrameDuration(const PacketSink& sink) const;

  CodecContextPtr encoder_;
  FramePtr picture_;    // the converted image, in the encoder's software format
  FramePtr hwPicture_;  // its copy in device memory, for encoders that need one
  FrameConverter converter_;
  // The image picture_ holds, watched without keeping its pixels alive.
  std::weak_ptr<const platform::PixelBuffer> converted_;
  int64_t frameDuration_;  // ticks of one frame at the expected rate
};

}  // namespace qc::linux_desktop
