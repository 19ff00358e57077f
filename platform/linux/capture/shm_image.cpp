#include "platform/linux/capture/shm_image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/linux/x11/x11_connection.h"

namespace qc::linux_desktop {

std::unique_ptr<ShmImage> ShmImage::create(Display* display, int width, int height) {
  if (width <= 0 || height <= 0 || !XShmQueryExtension(display)) return nullptr;
  std::unique_ptr<ShmImage> result(new ShmImage(display));
  ShmImage& shm = *result;
  // The image refers to the segment record, so the record lives in the object.
  XImage* image = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24,
                                  ZPixmap, nullptr, &shm.segment_, width, height);
  if (!image) return nullptr;
  shm.image_ = image;
  shm.segment_.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (shm.segment_.shmid < 0) return nullptr;
  shm.segment_.shmaddr = static_cast<char*>(shmat(shm.segment_.shmid, nullptr, 0));
  if (shm.segment_.shmaddr == reinterpret_cast<char*>(-1)) {
    shm.segment_.shmaddr = nullptr;
    shmctl(shm.segment_.shmid, IPC_RMID, nullptr);
    return nullptr;
  }
  image->data = shm.segment_.shmaddr;
  shm.segment_.readOnly = False;
  X11ErrorTrap trap(display);
  XShmAttach(display, &shm.segment_);
  const bool attached = !trap.error();
  // Marked for removal once both sides hold it (the server cannot attach a
  // removed segment), so it goes away with the process whatever happens.
  shmctl(shm.segment_.shmid, IPC_RMID, nullptr);
  if (!attached) return nullptr;
  shm.attached_ = true;
  return result;
}

ShmImage::ShmImage(Display* display) : display_(display) {}

ShmImage::~ShmImage() {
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

bool ShmImage::grab(Drawable drawable, int x, int y) {
  X11ErrorTrap trap(display_);
  return XShmGetImage(display_, drawable, image_, x, y, AllPlanes) && !trap.error();
}

}  // namespace qc::linux_desktop
