#include "platform/linux/x11/guarded_x11_connection.h"

namespace qc::linux_desktop {

bool GuardedX11Connection::with(const std::function<void(Display*)>& use) {
  std::lock_guard lock(mutex_);
  if (connection_.lost()) connection_.reset();
  if (!connection_) connection_ = openX11Connection();
  if (!connection_) return false;
  use(connection_.get());
  return !connection_.lost();
}

}  // namespace qc::linux_desktop
