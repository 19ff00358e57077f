#include "platform/linux/capture/window_painter.h"

#include <X11/extensions/Xcomposite.h>

namespace qc::linux_desktop {

void paintWindow(Display* display, const TopLevelWindow& window, Picture target, int originX,
                 int originY) {
  if (!window.format) return;
  // Named afresh each time: a pixmap named before a resize or remap shows stale pixels.
  const Pixmap pixmap = XCompositeNameWindowPixmap(display, window.window);
  XRenderPictureAttributes pictureAttributes{};
  pictureAttributes.subwindow_mode = IncludeInferiors;
  const Picture source =
      XRenderCreatePicture(display, pixmap, window.format, CPSubwindowMode, &pictureAttributes);
  const bool translucent =
      window.format->type == PictTypeDirect && window.format->direct.alphaMask != 0;
  XRenderComposite(display, translucent ? PictOpOver : PictOpSrc, source, None, target, 0, 0, 0, 0,
                   window.x - originX, window.y - originY, window.width, window.height);
  XRenderFreePicture(display, source);
  XFreePixmap(display, pixmap);
}

}  // namespace qc::linux_desktop
