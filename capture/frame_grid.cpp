#include "capture/frame_grid.h"

#include <cmath>

namespace qc {

int64_t FrameGrid::intervalsIn(platform::MediaTime span) const {
  // Spans are hours at most, where a double is exact to far below a nanosecond.
  return std::llround(span.seconds() * rate_);
}

int64_t FrameGrid::slotOf(platform::MediaTime time) const {
  return intervalsIn(platform::subtract(time, origin_));
}

platform::MediaTime FrameGrid::timeOf(int64_t slot) const {
  return platform::add(origin_, platform::MediaTime::make(slot, rate_));
}

}  // namespace qc
