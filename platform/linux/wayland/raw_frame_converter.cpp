#include "platform/linux/wayland/raw_frame_converter.h"

#include <algorithm>
#include <cstddef>

namespace qc::linux_desktop {

std::optional<RawVideoFrame> cropFrame(const RawVideoFrame& frame, const PixelRect& region) {
  const int left = std::max(region.x, 0);
  const int top = std::max(region.y, 0);
  const int right = std::min(region.x + region.width, frame.width);
  const int bottom = std::min(region.y + region.height, frame.height);
  if (right <= left || bottom <= top) return std::nullopt;
  RawVideoFrame cropped = frame;
  cropped.pixels += static_cast<size_t>(top) * frame.bytesPerRow + static_cast<size_t>(left) * 4;
  cropped.width = right - left;
  cropped.height = bottom - top;
  return cropped;
}

platform::Result<void> RawFrameConverter::convert(const RawVideoFrame& frame,
                                                  platform::FrameImage& target) {
  if (frame.order == RawPixelOrder::bgrx) {
    return scaler_->convert(frame.pixels, frame.width, frame.height, frame.bytesPerRow, target);
  }
  const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
  swapped_.resize(rowBytes * frame.height);
  for (int row = 0; row < frame.height; ++row) {
    const uint8_t* from = frame.pixels + static_cast<size_t>(row) * frame.bytesPerRow;
    uint8_t* to = swapped_.data() + row * rowBytes;
    for (size_t byte = 0; byte < rowBytes; byte += 4) {
      to[byte] = from[byte + 2];
      to[byte + 1] = from[byte + 1];
      to[byte + 2] = from[byte];
      to[byte + 3] = from[byte + 3];
    }
  }
  return scaler_->convert(swapped_.data(), frame.width, frame.height, static_cast<int>(rowBytes),
                          target);
}

}  // namespace qc::linux_desktop
