#include "platform/linux/capture/window_painter.h"

#include <X11/extensions/Xcomposite.h>

namespace qc::linux_desktop {

void paintWindow(Display* display, Window window, Picture target, int originX, int originY) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
      attributes.c_class != InputOutput) {
    return;
  }
  XRenderPictFormat* format = XRenderFindVisualFormat(display, attributes.visual);
  if (!format) return;
  // Named afresh each time: a pixmap named before a resize or remap shows stale pixels.
  const Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
  XRenderPictureAttributes pictureAttributes{};
  pictureAttributes.subwindow_mode = IncludeInferiors;
  const Picture source =
      XRenderCreatePicture(display, pixmap, format, CPSubwindowMode, &pictureAttributes);
  const bool translucent = format->type == PictTypeDirect && format->direct.alphaMask != 0;
  const int border = attributes.border_width;
  XRenderComposite(display, translucent ? PictOpOver : PictOpSrc, source, None, target, 0, 0, 0, 0,
                   attributes.x - originX, attributes.y - originY, attributes.width + 2 * border,
                   attributes.height + 2 * border);
  XRenderFreePicture(display, source);
  XFreePixmap(display, pixmap);
}

}  // namespace qc::linux_desktop
