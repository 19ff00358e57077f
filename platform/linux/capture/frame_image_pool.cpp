#include "platform/linux/capture/frame_image_pool.h"

namespace qc::linux_desktop {
namespace {

// Enough for the writer's queue and the engine's kept image; beyond that,
// buffers are freed instead of hoarded.
constexpr size_t kMaxFreeBuffers = 8;

}  // namespace

FrameImagePool::FrameImagePool(int width, int height)
    : width_(width), height_(height), shelf_(std::make_shared<Shelf>()) {}

std::shared_ptr<platform::FrameImage> FrameImagePool::acquire() {
  std::unique_ptr<platform::FrameImage> buffer;
  {
    std::lock_guard lock(shelf_->mutex);
    if (!shelf_->free.empty()) {
      buffer = std::move(shelf_->free.back());
      shelf_->free.pop_back();
    }
  }
  if (!buffer) {
    buffer = std::make_unique<platform::FrameImage>();
    buffer->width = width_;
    buffer->height = height_;
    buffer->bytesPerRow = width_ * 4;
    buffer->bytes.resize(static_cast<size_t>(buffer->bytesPerRow) * height_);
  }
  std::weak_ptr<Shelf> home = shelf_;
  return {buffer.release(), [home](platform::FrameImage* returned) {
            std::unique_ptr<platform::FrameImage> owned(returned);
            if (auto shelf = home.lock()) {
              std::lock_guard lock(shelf->mutex);
              if (shelf->free.size() < kMaxFreeBuffers) shelf->free.push_back(std::move(owned));
            }
          }};
}

}  // namespace qc::linux_desktop
