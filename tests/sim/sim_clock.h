#pragma once

#include <atomic>

#include "platform/clock.h"

namespace qc::sim {

// A host clock that moves only when the test says so. Nanosecond timescale.
class SimHostClock : public platform::HostClock {
 public:
  void setSeconds(double seconds) { nanos_ = static_cast<int64_t>(seconds * 1e9); }
  void advanceSeconds(double seconds) { nanos_ += static_cast<int64_t>(seconds * 1e9); }

  platform::MediaTime now() override { return platform::MediaTime::make(nanos_, 1000000000); }
  double seconds() override { return static_cast<double>(nanos_) / 1e9; }

 private:
  std::atomic<int64_t> nanos_{0};
};

}  // namespace qc::sim
