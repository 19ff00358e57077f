#include "platform/linux/wayland/pending_stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>

namespace qc::linux_desktop {

OwnedFd pendingStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return OwnedFd(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
}

}  // namespace qc::linux_desktop
