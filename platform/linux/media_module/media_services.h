#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/frame_image.h"
#include "platform/linux/media/codec_services.h"
#include "platform/media_sample.h"
#include "platform/media_writer.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// What only a recording needs of the media libraries (FFmpeg), behind
// interfaces that name none of their types. The program gets them from
// the media module it loads when a recording starts (media_module.h), so that
// no other mode loads those libraries; tests link them in (makeMediaServices).

// Copies a BGRX image into a frame image, scaling when the sizes differ; see
// FrameScaler. Not thread-safe.
class ImageScaler {
 public:
  virtual ~ImageScaler() = default;
  // On failure the target holds no usable image.
  virtual platform::Result<void> convert(const uint8_t* source, int width, int height,
                                         int bytesPerRow, platform::FrameImage& target) = 0;
};

class MediaServices {
 public:
  virtual ~MediaServices() = default;
  // Writers of MPEG-4 files; see makeMp4MediaWriters.
  virtual std::unique_ptr<platform::MediaWriters> makeMediaWriters() = 0;
  virtual std::unique_ptr<ImageScaler> makeImageScaler() = 0;
};

// How a user of the services reaches them: waits until they are there, or
// tells why they never will be. Any thread.
using MediaServicesAccess = std::function<platform::Result<MediaServices*>()>;

// The services of the media code linked into this binary, whose writers
// reach the codec services through codecs (the media module).
std::unique_ptr<MediaServices> makeMediaServices(std::shared_ptr<CodecServicesAccess> codecs);
// Those services with the codec services linked in too (tests, benchmarks).
MediaServicesAccess linkedMediaServicesAccess();

}  // namespace qc::linux_desktop
