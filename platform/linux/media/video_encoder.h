#pragma once

#include <cstdint>
#include <memory>

#include "platform/frame_image.h"
#include "platform/linux/media/encoded_packet.h"
#include "platform/linux/media/mp4_layout.h"
#include "platform/media_writer.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// HEVC from BGRA images, converted to 4:2:0 BT.709 (scaled when their size
// differs from the track's). Packets are NAL units after start codes; the
// parameter sets are in the configuration record only. Used from one thread
// at a time.
class VideoEncoder {
 public:
  // Time stamps are counted in ticks of 1/kTicksPerSecond s: fine enough for
  // any frame rate.
  static constexpr int64_t kTicksPerSecond = 90000;

  virtual ~VideoEncoder() = default;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // One frame at the expected rate, in ticks.
  virtual int64_t frameDuration() const = 0;
  // The stream's parameter sets as MPEG-4 describes them (hvcC).
  virtual platform::Result<Bytes> configurationRecord() const = 0;
  // Encodes one image at pts (ticks from the session start), letting it go
  // once converted. The same buffer again (a repeated frame) reuses its
  // converted picture.
  virtual platform::Result<void> encode(std::shared_ptr<const platform::FrameImage> image,
                                        int64_t pts, const PacketSink& sink) = 0;
  // Drains the frames still inside the encoder.
  virtual platform::Result<void> flush(const PacketSink& sink) = 0;
};

// The frame rate an encoder is told: the settings' as a recording keeps it,
// 60 where they have none (without one, rate control misses the bit rate by far).
int64_t expectedFrameRate(const platform::VideoSettings& settings);
// The most frames between key frames an encoder is told; 0 for its own choice.
int maxKeyFrameInterval(const platform::VideoSettings& settings);

// The track of an encoder's stream as the file describes it.
platform::Result<Mp4TrackFormat> videoTrackFormat(const VideoEncoder& encoder);

// Whether this machine may have an encoder in hardware (a DRM render node
// for VA-API and QSV, or an NVIDIA device): trying them costs the start the
// codec library's load, which is not paid without one.
bool hardwareEncoderMayExist();

}  // namespace qc::linux_desktop
