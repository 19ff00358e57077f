#pragma once

#include <cstdint>

#include "platform/frame_image.h"
#include "platform/result.h"

struct SwsContext;

namespace qc::linux_desktop {

// Copies a BGRX image into a frame image, scaling with libswscale when the
// sizes differ. Not thread-safe.
class FrameScaler {
 public:
  FrameScaler() = default;
  ~FrameScaler();
  FrameScaler(const FrameScaler&) = delete;
  FrameScaler& operator=(const FrameScaler&) = delete;

  // On failure the target holds no usable image.
  platform::Result<void> convert(const uint8_t* source, int width, int height, int bytesPerRow,
                                 platform::FrameImage& target);

 private:
  SwsContext* context_ = nullptr;  // cached for the last pair of sizes
};

}  // namespace qc::linux_desktop
