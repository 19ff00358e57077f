#pragma once

#include <systemd/sd-bus.h>

#include <chrono>

namespace qc::linux_desktop {

enum class BusWaitEnd { busReady, stopped, deadline };

// Waits until the bus has something to process, stopFd is readable (when it
// is not -1), or the deadline passes. A negative status is sd-bus's errno.
int waitForBus(sd_bus* bus, int stopFd, std::chrono::steady_clock::time_point deadline,
               BusWaitEnd& end);

}  // namespace qc::linux_desktop
