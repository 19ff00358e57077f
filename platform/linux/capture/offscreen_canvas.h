#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include <memory>

#include "platform/linux/capture/server_image.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// A depth-24 pixmap that windows are painted into with XRender, and the
// client image it is read back through. Used on one thread.
class OffscreenCanvas {
 public:
  static platform::Result<std::unique_ptr<OffscreenCanvas>> create(Display* display, int width,
                                                                   int height);
  ~OffscreenCanvas();
  OffscreenCanvas(const OffscreenCanvas&) = delete;
  OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

  int width() const { return image_->width(); }
  int height() const { return image_->height(); }
  Picture picture() const { return picture_; }
  void clear();
  // The painted pixels.
  platform::Result<const ServerImage*> read();

 private:
  OffscreenCanvas(Display* display, Pixmap pixmap, Picture picture,
                  std::unique_ptr<ServerImage> image);

  Display* display_;
  Pixmap pixmap_;
  Picture picture_;
  std::unique_ptr<ServerImage> image_;
};

}  // namespace qc::linux_desktop
