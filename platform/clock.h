#pragma once

#include "platform/media_time.h"

namespace qc::platform {

// The host's monotonic clock. Capture streams time their samples on it, so
// paused spans measured here can be cut from sample times.
class HostClock {
 public:
  virtual ~HostClock() = default;
  // Current host time; thread-safe.
  virtual MediaTime now() = 0;
  // Current host time in seconds; thread-safe.
  virtual double seconds() = 0;
};

}  // namespace qc::platform
