#include "platform/linux/wayland/stream_placement.h"

namespace qc::linux_desktop {

platform::Size streamPixelsPerPoint(const StreamPlacement& placement, int streamWidth,
                                    int streamHeight) {
  // The compositor may cast at another size than the area's (a scaled
  // output, or a size the consumer asked for): the two sizes give the scale.
  const platform::Rect& area = placement.area;
  return {
      area.width > 0 && streamWidth > 0 ? streamWidth / area.width : placement.pixelsPerPoint,
      area.height > 0 && streamHeight > 0 ? streamHeight / area.height : placement.pixelsPerPoint};
}

std::optional<platform::Point> streamPointToDesktop(const StreamPlacement& placement, double x,
                                                    double y, int streamWidth, int streamHeight) {
  if (x < 0 || y < 0 || x >= streamWidth || y >= streamHeight) return std::nullopt;
  const platform::Size scale = streamPixelsPerPoint(placement, streamWidth, streamHeight);
  return platform::Point{placement.area.x + x / scale.width, placement.area.y + y / scale.height};
}

platform::Point upwardsFromPrimaryBottom(const StreamPlacement& placement, platform::Point point) {
  return {point.x, placement.primaryHeight - point.y};
}

}  // namespace qc::linux_desktop
