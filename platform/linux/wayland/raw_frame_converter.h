#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/frame_image.h"
#include "platform/linux/media_module/media_services.h"
#include "platform/linux/pixel_rect.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// Byte order of a 32-bit pixel as a compositor shares it; the fourth byte
// (alpha or padding) is never read.
enum class RawPixelOrder { bgrx, rgbx };

// One mapped image as a compositor shares it, already cropped: pixels points
// at the first pixel of the visible region.
struct RawVideoFrame {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  RawPixelOrder order = RawPixelOrder::bgrx;
};

// The part of frame inside region, as the scaler's source: the same pixels,
// never copied. None when the two do not meet.
std::optional<RawVideoFrame> cropFrame(const RawVideoFrame& frame, const PixelRect& region);

// Turns shared images into BGRA frame images of the target's size. Not
// thread-safe.
class RawFrameConverter {
 public:
  explicit RawFrameConverter(std::unique_ptr<ImageScaler> scaler) : scaler_(std::move(scaler)) {}
  platform::Result<void> convert(const RawVideoFrame& frame, platform::FrameImage& target);

 private:
  std::unique_ptr<ImageScaler> scaler_;
  std::vector<uint8_t> swapped_;  // an RGBx image turned BGRx before scaling
};

}  // namespace qc::linux_desktop
