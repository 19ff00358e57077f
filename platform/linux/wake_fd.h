#pragma once

#include "platform/linux/owned_fd.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// An event descriptor one thread raises to wake another out of its poll. It
// stays raised: every later wait sees it at once.
class WakeFd {
 public:
  static platform::Result<WakeFd> create();
  void raise() const;
  int fd() const { return fd_.get(); }

 private:
  explicit WakeFd(OwnedFd fd) : fd_(std::move(fd)) {}
  OwnedFd fd_;
};

}  // namespace qc::linux_desktop
