#include "platform/linux/capture/offscreen_canvas.h"

namespace qc::linux_desktop {

std::unique_ptr<OffscreenCanvas> OffscreenCanvas::create(Display* display, int width, int height) {
  int eventBase = 0;
  int errorBase = 0;
  if (width <= 0 || height <= 0 || !XRenderQueryExtension(display, &eventBase, &errorBase)) {
    return nullptr;
  }
  auto image = ShmImage::create(display, width, height);
  XRenderPictFormat* format = XRenderFindStandardFormat(display, PictStandardRGB24);
  if (!image || !format) return nullptr;
  const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), width, height, 24);
  const Picture picture = XRenderCreatePicture(display, pixmap, format, 0, nullptr);
  return std::unique_ptr<OffscreenCanvas>(
      new OffscreenCanvas(display, pixmap, picture, std::move(image)));
}

OffscreenCanvas::OffscreenCanvas(Display* display, Pixmap pixmap, Picture picture,
                                 std::unique_ptr<ShmImage> image)
    : display_(display), pixmap_(pixmap), picture_(picture), image_(std::move(image)) {}

OffscreenCanvas::~OffscreenCanvas() {
  XRenderFreePicture(display_, picture_);
  XFreePixmap(display_, pixmap_);
}

void OffscreenCanvas::clear() {
  const XRenderColor black{0, 0, 0, 0xffff};
  XRenderFillRectangle(display_, PictOpSrc, picture_, &black, 0, 0, width(), height());
}

const ShmImage* OffscreenCanvas::read() {
  return image_->grab(pixmap_, 0, 0) ? image_.get() : nullptr;
}

}  // namespace qc::linux_desktop
