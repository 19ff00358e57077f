#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/frame_image.h"

namespace qc::linux_desktop {

// Reuses BGRA buffers of one size: a buffer returns to the pool when its last
// reference drops, even after the pool itself is gone. Thread-safe.
class FrameImagePool {
 public:
  FrameImagePool(int width, int height);

  std::shared_ptr<platform::FrameImage> acquire();
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<platform::FrameImage>> free;  // guarded by mutex
  };
  int width_;
  int height_;
  std::shared_ptr<Shelf> shelf_;
};

}  // namespace qc::linux_desktop
