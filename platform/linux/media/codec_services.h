#pragma once

#include <memory>
#include <optional>

#include "platform/linux/media/audio_track_encoder.h"
#include "platform/linux/media/video_encoder.h"
#include "platform/media_writer.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// The encoders of FFmpeg's codec library: AAC, and HEVC in hardware. The
// library and its ninety-odd dependencies take longer to load than all the
// rest of a recording's start, so the program loads them (the codec module)
// only once a recording has its first frame, or at its start on a machine
// with encoding hardware; tests link them in.
class CodecServices {
 public:
  virtual ~CodecServices() = default;
  virtual platform::Result<std::unique_ptr<AudioTrackEncoder>> openAacEncoder() = 0;
  // Fails when no hardware encoder opens.
  virtual platform::Result<std::unique_ptr<VideoEncoder>> openHardwareHevcEncoder(
      const platform::VideoSettings& settings) = 0;
};

// How a writer reaches the codec services, which may still be loading.
// Thread-safe.
class CodecServicesAccess {
 public:
  virtual ~CodecServicesAccess() = default;
  // Starts loading them unless that has begun; returns at once.
  virtual void request() = 0;
  // The services or why there are none, once loading has ended; none before.
  virtual std::optional<platform::Result<CodecServices*>> poll() = 0;
  // Requests them and waits until loading has ended.
  virtual platform::Result<CodecServices*> wait() = 0;
};

// The codec services linked into this binary (the codec module, tests and
// benchmarks), and an access that has them at once.
CodecServices& linkedCodecServices();
std::shared_ptr<CodecServicesAccess> linkedCodecServicesAccess();

}  // namespace qc::linux_desktop
