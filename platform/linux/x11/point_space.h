#pragma once

#include <X11/Xlib.h>

#include "platform/geometry.h"
#include "platform/linux/x11/x11_monitors.h"

namespace qc::linux_desktop {

// The space every reported position and size is in: points (Xft.dpi / 96
// pixels each), origin at the top-left corner of the primary monitor, y down.
// Root-window pixels become points here and nowhere else.
class PointSpace {
 public:
  PointSpace() = default;
  PointSpace(const X11Monitor& primary, double pixelsPerPoint);
  // The display's space as it is now.
  static PointSpace of(Display* display);

  double pixelsPerPoint() const { return pixelsPerPoint_; }
  platform::Point fromRoot(double rootX, double rootY) const;
  platform::Rect fromRoot(double rootX, double rootY, double width, double height) const;
  // The same position measured upwards from the primary monitor's bottom edge.
  platform::Point upwardsFromPrimaryBottom(platform::Point point) const;

 private:
  X11Monitor primary_;
  double pixelsPerPoint_ = 1;
};

}  // namespace qc::linux_desktop
