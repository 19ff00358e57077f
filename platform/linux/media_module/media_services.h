#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/asset_writer.h"
#include "platform/clock.h"
#include "platform/pixel_buffer.h"
#include "platform/result.h"
#include "platform/sample_buffer.h"

namespace qc::linux_desktop {

// What only a recording needs of the media libraries (FFmpeg, PulseAudio),
// behind interfaces that name none of their types. The program gets them from
// the media module it loads when a recording starts (media_module.h), so that
// no other mode loads those libraries; tests link them in (makeMediaServices).

// The system's audio output while it is recorded; see PulseAudioSource.
class SystemAudioSource {
 public:
  virtual ~SystemAudioSource() = default;
  // Waits until sound flows, the server could not be reached, or the
  // deadline passed; true when sound flows.
  virtual bool waitUntilFlowing(std::chrono::steady_clock::time_point deadline) = 0;
};

// Copies a BGRX image into a pixel buffer, scaling when the sizes differ; see
// FrameScaler. Not thread-safe.
class ImageScaler {
 public:
  virtual ~ImageScaler() = default;
  // On failure the target holds no usable image.
  virtual platform::Result<void> convert(const uint8_t* source, int width, int height,
                                         int bytesPerRow, platform::PixelBuffer& target) = 0;
};

class MediaServices {
 public:
  using AudioHandler = std::function<void(const platform::SampleBuffer& audio)>;
  using NoticeHandler = std::function<void(const std::string& notice)>;

  virtual ~MediaServices() = default;
  // Writers of MPEG-4 files; see makeFfmpegAssetWriters.
  virtual std::unique_ptr<platform::AssetWriterFactory> makeAssetWriters() = 0;
  // See PulseAudioSource::start.
  virtual platform::Result<std::unique_ptr<SystemAudioSource>> startSystemAudio(
      platform::HostClock& clock, AudioHandler handler, NoticeHandler notify) = 0;
  virtual std::unique_ptr<ImageScaler> makeImageScaler() = 0;
};

// How a user of the services reaches them: waits until they are there, or
// tells why they never will be. Any thread.
using MediaServicesAccess = std::function<platform::Result<MediaServices*>()>;

// The services of the media libraries linked into this binary (the module
// itself, tests, benchmarks).
MediaServices& linkedMediaServices();
MediaServicesAccess linkedMediaServicesAccess();

}  // namespace qc::linux_desktop
