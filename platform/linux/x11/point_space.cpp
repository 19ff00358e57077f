#include "platform/linux/x11/point_space.h"

#include "platform/linux/x11/display_scale.h"

namespace qc::linux_desktop {

PointSpace::PointSpace(const X11Monitor& primary, double pixelsPerPoint)
    : primary_(primary), pixelsPerPoint_(pixelsPerPoint) {}

PointSpace PointSpace::of(Display* display) {
  return PointSpace(primaryMonitor(readMonitors(display)), linux_desktop::pixelsPerPoint(display));
}

platform::Point PointSpace::fromRoot(double rootX, double rootY) const {
  return {(rootX - primary_.x) / pixelsPerPoint_, (rootY - primary_.y) / pixelsPerPoint_};
}

platform::Rect PointSpace::fromRoot(double rootX, double rootY, double width, double height) const {
  const platform::Point origin = fromRoot(rootX, rootY);
  return {origin.x, origin.y, width / pixelsPerPoint_, height / pixelsPerPoint_};
}

platform::Point PointSpace::upwardsFromPrimaryBottom(platform::Point point) const {
  return {point.x, primary_.height / pixelsPerPoint_ - point.y};
}

}  // namespace qc::linux_desktop
