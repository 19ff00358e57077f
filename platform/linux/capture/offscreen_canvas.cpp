#include "platform/linux/capture/offscreen_canvas.h"

#include "platform/linux/x11/x11_errors.h"

namespace qc::linux_desktop {

platform::Result<std::unique_ptr<OffscreenCanvas>> OffscreenCanvas::create(Display* display,
                                                                           int width, int height) {
  int eventBase = 0;
  int errorBase = 0;
  XRenderPictFormat* format = XRenderQueryExtension(display, &eventBase, &errorBase)
                                  ? XRenderFindStandardFormat(display, PictStandardRGB24)
                                  : nullptr;
  if (!format) {
    return x11Error(X11ErrorCode::unsupported,
                    "The X server lacks the RENDER extension needed to compose windows");
  }
  auto image = ServerImage::create(display, width, height);
  if (!image) return image.error();
  const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), width, height, 24);
  const Picture picture = XRenderCreatePicture(display, pixmap, format, 0, nullptr);
  return std::unique_ptr<OffscreenCanvas>(
      new OffscreenCanvas(display, pixmap, picture, std::move(*image)));
}

OffscreenCanvas::OffscreenCanvas(Display* display, Pixmap pixmap, Picture picture,
                                 std::unique_ptr<ServerImage> image)
    : display_(display), pixmap_(pixmap), picture_(picture), image_(std::move(image)) {}

OffscreenCanvas::~OffscreenCanvas() {
  XRenderFreePicture(display_, picture_);
  XFreePixmap(display_, pixmap_);
}

void OffscreenCanvas::clear() {
  const XRenderColor black{0, 0, 0, 0xffff};
  XRenderFillRectangle(display_, PictOpSrc, picture_, &black, 0, 0, width(), height());
}

platform::Result<const ServerImage*> OffscreenCanvas::read() {
  if (auto grabbed = image_->grab(pixmap_, 0, 0); !grabbed) return grabbed.error();
  return image_.get();
}

}  // namespace qc::linux_desktop
