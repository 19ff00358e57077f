#include "platform/linux/wayland/shared_output_window.h"

#include <cmath>

namespace qc::linux_desktop {

void SharedOutputWindow::moveTo(const platform::Rect& window) {
  std::lock_guard lock(mutex_);
  window_ = window;
}

void SharedOutputWindow::hide() {
  std::lock_guard lock(mutex_);
  window_.reset();
}

std::optional<PixelRect> SharedOutputWindow::inImage(int width, int height) const {
  std::optional<platform::Rect> window;
  {
    std::lock_guard lock(mutex_);
    window = window_;
  }
  if (!window || output_.isEmpty()) return std::nullopt;
  // The image's own size over the logical one is the output's scale, also a
  // fractional one; edges are rounded apart, so adjacent windows never share
  // a column.
  const double scaleX = width / output_.width;
  const double scaleY = height / output_.height;
  const auto left = static_cast<int>(std::lround((window->x - output_.x) * scaleX));
  const auto top = static_cast<int>(std::lround((window->y - output_.y) * scaleY));
  const auto right =
      static_cast<int>(std::lround((window->x + window->width - output_.x) * scaleX));
  const auto bottom =
      static_cast<int>(std::lround((window->y + window->height - output_.y) * scaleY));
  return PixelRect{left, top, right - left, bottom - top};
}

}  // namespace qc::linux_desktop
