#pragma once

#include <systemd/sd-bus.h>

#include <chrono>

#include "platform/linux/wake_fd.h"

namespace qc::linux_desktop {

enum class BusWaitEnd { busReady, woken, deadline };

// Waits until the bus has something to process, the wake is raised (when
// there is one), or the deadline passes. A negative status is sd-bus's errno.
int waitForBus(sd_bus* bus, const WakeFd* wake, std::chrono::steady_clock::time_point deadline,
               BusWaitEnd& end);

}  // namespace qc::linux_desktop
