#pragma once

#include <optional>

#include "platform/geometry.h"

namespace qc::linux_desktop {

// Where a screen cast's stream lies on the desktop, for turning its pixels
// into the points of the records.
struct StreamPlacement {
  // Points, origin top-left of the primary display, y down: the area the
  // stream shows. A width or height of 0 is unknown: then the stream's
  // pixels are taken at pixelsPerPoint.
  platform::Rect area;
  double pixelsPerPoint = 1;
  double primaryHeight = 0;  // points
};

// The point of a stream pixel position, for a stream of that size; none when
// the position lies outside the stream.
std::optional<platform::Point> streamPointToDesktop(const StreamPlacement& placement, double x,
                                                    double y, int streamWidth, int streamHeight);

// How many of the stream's pixels make a point, across and down.
platform::Size streamPixelsPerPoint(const StreamPlacement& placement, int streamWidth,
                                    int streamHeight);

// The same point measured upwards from the primary display's bottom edge.
platform::Point upwardsFromPrimaryBottom(const StreamPlacement& placement, platform::Point point);

}  // namespace qc::linux_desktop
