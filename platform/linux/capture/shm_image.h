#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>

namespace qc::linux_desktop {

// A client image in a shared memory segment the server writes into
// (MIT-SHM), for fast grabs of depth-24 drawables. Not thread-safe.
class ShmImage {
 public:
  // None when MIT-SHM is unavailable or the segment cannot be made.
  static std::unique_ptr<ShmImage> create(Display* display, int width, int height);
  ~ShmImage();
  ShmImage(const ShmImage&) = delete;
  ShmImage& operator=(const ShmImage&) = delete;

  // Copies the rectangle at (x, y) of the drawable; false on an X error.
  bool grab(Drawable drawable, int x, int y);

  int width() const { return image_->width; }
  int height() const { return image_->height; }
  int bytesPerRow() const { return image_->bytes_per_line; }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(image_->data); }

 private:
  explicit ShmImage(Display* display);

  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
};

}  // namespace qc::linux_desktop
