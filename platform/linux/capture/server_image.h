#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/result.h"

namespace qc::linux_desktop {

// A client image of depth-24 pixels that grabs read drawables into: a shared
// memory segment the server writes into (MIT-SHM) when the server offers it,
// else a plain buffer filled through the connection (XGetSubImage), slower
// but available on every server. Not thread-safe.
class ServerImage {
 public:
  static platform::Result<std::unique_ptr<ServerImage>> create(Display* display, int width,
                                                               int height);
  // Whether the server can share memory with us, so grabs are fast.
  static bool sharedMemoryAvailable(Display* display);
  ~ServerImage();
  ServerImage(const ServerImage&) = delete;
  ServerImage& operator=(const ServerImage&) = delete;

  // Copies the rectangle at (x, y) of the drawable.
  platform::Result<void> grab(Drawable drawable, int x, int y);

  int width() const { return image_->width; }
  int height() const { return image_->height; }
  int bytesPerRow() const { return image_->bytes_per_line; }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(image_->data); }

 private:
  explicit ServerImage(Display* display);
  platform::Result<void> attachSegment(int width, int height);
  platform::Result<void> allocatePlain(int width, int height);

  Display* display_;
  XImage* image_ = nullptr;  // its data is the segment or plain_, never freed by Xlib
  XShmSegmentInfo segment_{};
  bool attached_ = false;
  std::vector<char> plain_;  // without shared memory
};

}  // namespace qc::linux_desktop
