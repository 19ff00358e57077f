#include "platform/linux/x11/x11_connection.h"

#include <mutex>

namespace qc::linux_desktop {
namespace {

// Xlib has one process-wide error handler; traps on any thread record the
// error of their own display here.
thread_local Display* tTrappedDisplay = nullptr;
thread_local std::optional<int> tTrappedError;

int recordError(Display* display, XErrorEvent* event) {
  if (display == tTrappedDisplay && !tTrappedError) tTrappedError = event->error_code;
  return 0;
}

void installHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(recordError);
  });
}

}  // namespace

X11Connection openX11Connection() {
  installHandlerOnce();
  return X11Connection(XOpenDisplay(nullptr));
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), previousError_(tTrappedError) {
  installHandlerOnce();
  XSync(display_, False);
  tTrappedDisplay = display_;
  tTrappedError.reset();
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(display_, False);
  tTrappedDisplay = nullptr;
  tTrappedError = previousError_;
}

std::optional<int> X11ErrorTrap::error() {
  XSync(display_, False);
  return tTrappedError;
}

}  // namespace qc::linux_desktop
