#include "platform/linux/x11/guarded_x11_connection.h"

#include <set>

namespace qc::linux_desktop {
namespace {

// Xlib's I/O error handler is process-wide, and the default one prints and
// exits before a display's own exit handler is consulted. Watched displays
// pass quietly to their exit handler; the others keep the default.
std::mutex gWatchedMutex;
std::set<Display*> gWatched;  // guarded by gWatchedMutex
XIOErrorHandler gDefaultHandler = nullptr;

int onIOError(Display* display) {
  {
    std::lock_guard lock(gWatchedMutex);
    if (gWatched.contains(display)) return 0;
  }
  return gDefaultHandler ? gDefaultHandler(display) : 0;
}

void installHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] { gDefaultHandler = XSetIOErrorHandler(onIOError); });
}

}  // namespace

ConnectionLossWatch::~ConnectionLossWatch() {
  watch(nullptr);
}

void ConnectionLossWatch::watch(Display* display) {
  installHandlerOnce();
  std::lock_guard lock(gWatchedMutex);
  if (display_) gWatched.erase(display_);
  display_ = display;
  lost_ = false;
  if (!display_) return;
  gWatched.insert(display_);
  XSetIOErrorExitHandler(
      display_, [](Display*, void* flag) { *static_cast<bool*>(flag) = true; }, &lost_);
}

bool GuardedX11Connection::with(const std::function<void(Display*)>& use) {
  std::lock_guard lock(mutex_);
  if (loss_.lost()) connection_.reset();
  if (!connection_) {
    connection_ = openX11Connection();
    loss_.watch(connection_.get());
    if (!connection_) return false;
  }
  use(connection_.get());
  return !loss_.lost();
}

}  // namespace qc::linux_desktop
