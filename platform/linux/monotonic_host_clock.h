#pragma once

#include "platform/clock.h"

namespace qc::linux_desktop {

// CLOCK_MONOTONIC in nanoseconds: the one clock that capture, audio and pause
// spans are all timed on.
class MonotonicHostClock : public platform::HostClock {
 public:
  platform::MediaTime now() override;
  double seconds() override;
};

}  // namespace qc::linux_desktop
