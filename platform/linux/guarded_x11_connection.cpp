#include "platform/linux/guarded_x11_connection.h"

namespace qc::linux_desktop {

void survivesConnectionLoss(Display* display, bool* lost) {
  XSetIOErrorExitHandler(
      display, [](Display*, void* flag) { *static_cast<bool*>(flag) = true; }, lost);
}

bool GuardedX11Connection::with(const std::function<void(Display*)>& use) {
  std::lock_guard lock(mutex_);
  if (lost_) {
    connection_.reset();
    lost_ = false;
  }
  if (!connection_) {
    connection_ = openX11Connection();
    if (!connection_) return false;
    survivesConnectionLoss(connection_.get(), &lost_);
  }
  use(connection_.get());
  return !lost_;
}

}  // namespace qc::linux_desktop
