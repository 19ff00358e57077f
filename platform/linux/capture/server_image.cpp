#include "platform/linux/capture/server_image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_errors.h"

namespace qc::linux_desktop {
namespace {

platform::Error imageError(const std::string& what) {
  return x11Error(X11ErrorCode::unsupported, what);
}

}  // namespace

bool ServerImage::sharedMemoryAvailable(Display* display) {
  return XShmQueryExtension(display);
}

platform::Result<std::unique_ptr<ServerImage>> ServerImage::create(Display* display, int width,
                                                                   int height) {
  if (width <= 0 || height <= 0) {
    return imageError("Cannot grab an empty " + std::to_string(width) + "x" +
                      std::to_string(height) + " image");
  }
  std::unique_ptr<ServerImage> image(new ServerImage(display));
  auto made = sharedMemoryAvailable(display) ? image->attachSegment(width, height)
                                             : image->allocatePlain(width, height);
  if (!made) return made.error();
  return image;
}

ServerImage::ServerImage(Display* display) : display_(display) {}

platform::Result<void> ServerImage::attachSegment(int width, int height) {
  // The image refers to the segment record, so the record lives in the object.
  image_ = XShmCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)), 24, ZPixmap,
                           nullptr, &segment_, width, height);
  if (!image_) return imageError("Cannot make a shared-memory image");
  segment_.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
  if (segment_.shmid < 0) return imageError("Cannot make a shared-memory segment");
  segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
  if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
    segment_.shmaddr = nullptr;
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    return imageError("Cannot map a shared-memory segment");
  }
  image_->data = segment_.shmaddr;
  // Mapped at once rather than page by page at the first copy out of it, which
  // on a virtual machine costs tens of milliseconds at 1080p. Only a speed-up:
  // older kernels refuse it.
  madvise(segment_.shmaddr, static_cast<size_t>(image_->bytes_per_line) * height,
          MADV_POPULATE_WRITE);
  segment_.readOnly = False;
  X11ErrorTrap trap(display_);
  XShmAttach(display_, &segment_);
  const bool attached = !trap.error();
  // Marked for removal once both sides hold it (the server cannot attach a
  // removed segment), so it goes away with the process whatever happens.
  shmctl(segment_.shmid, IPC_RMID, nullptr);
  if (!attached) return imageError("The X server cannot attach a shared-memory segment");
  attached_ = true;
  return {};
}

platform::Result<void> ServerImage::allocatePlain(int width, int height) {
  // 32 bits a pixel, rows unpadded: the layout of depth 24 in ZPixmap.
  plain_.resize(static_cast<size_t>(width) * height * 4);
  image_ = XCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)), 24, ZPixmap, 0,
                        plain_.data(), width, height, 32, width * 4);
  if (!image_) return imageError("Cannot make an image");
  return {};
}

ServerImage::~ServerImage() {
  if (attached_) {
    XShmDetach(display_, &segment_);
    XSync(display_, False);
  }
  if (image_) {
    image_->data = nullptr;
    XDestroyImage(image_);
  }
  if (segment_.shmaddr) shmdt(segment_.shmaddr);
}

platform::Result<void> ServerImage::grab(Drawable drawable, int x, int y) {
  X11ErrorTrap trap(display_);
  const bool read = attached_
                        ? XShmGetImage(display_, drawable, image_, x, y, AllPlanes)
                        : XGetSubImage(display_, drawable, x, y, image_->width, image_->height,
                                       AllPlanes, ZPixmap, image_, 0, 0) != nullptr;
  if (const auto error = trap.error(); error || !read) {
    return x11Error(X11ErrorCode::grabFailed,
                    "Cannot read drawable " + std::to_string(drawable) + " (X error " +
                        std::to_string(error ? error->errorCode : 0) + ")");
  }
  return {};
}

}  // namespace qc::linux_desktop
