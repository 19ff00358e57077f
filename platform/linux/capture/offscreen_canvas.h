#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include <memory>

#include "platform/linux/capture/shm_image.h"

namespace qc::linux_desktop {

// A depth-24 pixmap that windows are painted into with XRender, and the
// shared-memory image it is read back through. Used on one thread.
class OffscreenCanvas {
 public:
  // None when the pixmap or the image cannot be made.
  static std::unique_ptr<OffscreenCanvas> create(Display* display, int width, int height);
  ~OffscreenCanvas();
  OffscreenCanvas(const OffscreenCanvas&) = delete;
  OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

  int width() const { return image_->width(); }
  int height() const { return image_->height(); }
  Picture picture() const { return picture_; }
  void clear();
  // The painted pixels; none on an X error.
  const ShmImage* read();

 private:
  OffscreenCanvas(Display* display, Pixmap pixmap, Picture picture,
                  std::unique_ptr<ShmImage> image);

  Display* display_;
  Pixmap pixmap_;
  Picture picture_;
  std::unique_ptr<ShmImage> image_;
};

}  // namespace qc::linux_desktop
