#include "platform/linux/wayland/cast_image_shaper.h"

#include <optional>

namespace qc::linux_desktop {

platform::Result<std::shared_ptr<const platform::FrameImage>> CastImageShaper::shape(
    const RawVideoFrame& image) {
  RawVideoFrame frame = image;
  if (window_) {
    const std::optional<PixelRect> area = window_->inImage(image.width, image.height);
    const std::optional<RawVideoFrame> cropped = area ? cropFrame(image, *area) : std::nullopt;
    if (!cropped) return std::shared_ptr<const platform::FrameImage>();
    frame = *cropped;
  }
  const int width = width_ > 0 ? width_ : frame.width;
  const int height = height_ > 0 ? height_ : frame.height;
  if (!pool_ || pool_->width() != width || pool_->height() != height) {
    pool_ = std::make_unique<FrameImagePool>(width, height);
  }
  std::shared_ptr<platform::FrameImage> pixels = pool_->acquire();
  if (auto converted = converter_.convert(frame, *pixels); !converted) return converted.error();
  return std::shared_ptr<const platform::FrameImage>(std::move(pixels));
}

}  // namespace qc::linux_desktop
