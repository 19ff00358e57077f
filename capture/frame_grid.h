#pragma once

#include <cstdint>

#include "platform/media_time.h"

namespace qc {

// The file's video time line at a constant frame rate: slot k lies k frame
// intervals after the first frame. Players, editors and FFmpeg take a file
// whose frames all sit on such a line as constant-rate; a frame off it reads
// as variable rate, and a conversion to a constant rate drops or doubles
// frames there.
class FrameGrid {
 public:
  explicit FrameGrid(int32_t rate) : rate_(rate) {}

  int32_t rate() const { return rate_; }
  // One frame interval.
  platform::MediaTime interval() const { return platform::MediaTime::make(1, rate_); }
  // The whole number of intervals nearest to span.
  int64_t intervalsIn(platform::MediaTime span) const;

  // Slot 0 begins the line; slots before it are negative.
  void start(platform::MediaTime origin) { origin_ = origin; }
  bool isStarted() const { return origin_.isValid(); }
  // The slot nearest to time.
  int64_t slotOf(platform::MediaTime time) const;
  platform::MediaTime timeOf(int64_t slot) const;

 private:
  int32_t rate_;  // frames per second, at least 1
  platform::MediaTime origin_ = platform::MediaTime::invalid();
};

}  // namespace qc
