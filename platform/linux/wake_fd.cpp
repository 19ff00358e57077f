#include "platform/linux/wake_fd.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qc::linux_desktop {

platform::Result<WakeFd> WakeFd::create() {
  OwnedFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd.valid()) {
    return platform::Error{"QuilloryCapture.Linux", errno,
                           std::string("cannot make an event descriptor: ") + std::strerror(errno)};
  }
  return WakeFd(std::move(fd));
}

void WakeFd::raise() const {
  const uint64_t one = 1;
  // Only a counter at its maximum refuses, and that one is raised already.
  [[maybe_unused]] const auto written = ::write(fd_.get(), &one, sizeof one);
}

}  // namespace qc::linux_desktop
