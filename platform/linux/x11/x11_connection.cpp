#include "platform/linux/x11/x11_connection.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "platform/process_notices.h"

namespace qc::linux_desktop {

// Xlib's error handlers are process-wide; these route each error to the
// innermost trap of its display on the thread that reads it, else to one
// notice per kind.
struct X11ErrorHandling {
  static thread_local X11ErrorTrap* innermost;

  static int onProtocolError(Display* display, XErrorEvent* event) {
    const X11ProtocolError error{event->error_code, event->request_code, event->minor_code,
                                 event->resourceid};
    for (X11ErrorTrap* trap = innermost; trap; trap = trap->outer_) {
      if (trap->display_ != display) continue;
      if (!trap->first_) trap->first_ = error;
      return 0;
    }
    reportOnce(display, error);
    return 0;
  }

  // The default handler prints and exits; the display's exit handler,
  // consulted next, marks its connection lost instead.
  static int onConnectionLoss(Display*) { return 0; }

  static void reportOnce(Display* display, const X11ProtocolError& error) {
    static std::mutex mutex;
    static std::set<std::tuple<int, int, int>> reported;  // guarded by mutex
    {
      std::lock_guard lock(mutex);
      if (!reported.insert({error.errorCode, error.requestCode, error.minorCode}).second) return;
    }
    char name[128] = {};
    XGetErrorText(display, error.errorCode, name, sizeof name);
    char resource[32] = {};
    std::snprintf(resource, sizeof resource, "0x%lx", error.resource);
    platform::reportProcessNotice("X error " + std::to_string(error.errorCode) + " (" + name +
                                  ") on request " + std::to_string(error.requestCode) + "." +
                                  std::to_string(error.minorCode) + ", resource " + resource);
  }

  static void installOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
      XInitThreads();
      XSetErrorHandler(onProtocolError);
      XSetIOErrorHandler(onConnectionLoss);
    });
  }
};

thread_local X11ErrorTrap* X11ErrorHandling::innermost = nullptr;

X11Connection& X11Connection::operator=(X11Connection&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
  }
  return *this;
}

void X11Connection::reset() {
  if (!state_) return;
  XCloseDisplay(state_->display);
  state_.reset();
}

X11Connection openX11Connection() {
  X11ErrorHandling::installOnce();
  X11Connection connection;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return connection;
  connection.state_ = std::make_unique<X11Connection::State>();
  connection.state_->display = display;
  XSetIOErrorExitHandler(
      display,
      [](Display*, void* state) { static_cast<X11Connection::State*>(state)->lost = true; },
      connection.state_.get());
  return connection;
}

X11ErrorTrap::X11ErrorTrap(Display* display)
    : display_(display), outer_(X11ErrorHandling::innermost) {
  X11ErrorHandling::installOnce();
  // Errors of earlier requests are not this trap's.
  XSync(display_, False);
  X11ErrorHandling::innermost = this;
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(display_, False);
  X11ErrorHandling::innermost = outer_;
}

std::optional<X11ProtocolError> X11ErrorTrap::error() {
  XSync(display_, False);
  return first_;
}

}  // namespace qc::linux_desktop
