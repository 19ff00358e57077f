#include "platform/linux/wayland/shared_output_window.h"

#include <cmath>

namespace qc::linux_desktop {

namespace {

bool samePlace(const std::optional<platform::Rect>& a, const std::optional<platform::Rect>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

}  // namespace

void SharedOutputWindow::moveTo(const platform::Rect& window) {
  place(window);
}

void SharedOutputWindow::hide() {
  place(std::nullopt);
}

void SharedOutputWindow::place(const std::optional<platform::Rect>& window) {
  std::lock_guard lock(mutex_);
  if (samePlace(window_, window)) return;
  window_ = window;
  if (changed_) changed_();
}

void SharedOutputWindow::setChangeListener(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  changed_ = std::move(changed);
}

void SharedOutputWindow::setBeforeImage(std::function<void()> beforeImage) {
  std::lock_guard lock(beforeImageMutex_);
  beforeImage_ = std::move(beforeImage);
}

std::optional<PixelRect> SharedOutputWindow::inImage(int width, int height) {
  {
    std::lock_guard lock(beforeImageMutex_);
    if (beforeImage_) beforeImage_();
  }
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
