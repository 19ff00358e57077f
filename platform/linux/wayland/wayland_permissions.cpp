#include "platform/linux/wayland/wayland_permissions.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/evdev/evdev_input_taps.h"
#include "platform/linux/owned_fd.h"
#include "platform/linux/wayland/portal_failure.h"
#include "platform/linux/wayland/portal_screen_cast.h"
#include "platform/linux/wayland/restore_token_store.h"

namespace qc::linux_desktop {
namespace {

using Advice = platform::PermissionAdvice;

// Readable while a SIGINT or SIGTERM waits for the program, which blocks both
// and reads them once it records; polling it takes neither away. Invalid
// when the kernel gives no descriptor: then nothing ends the wait early.
OwnedFd pendingStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return OwnedFd(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
}

Advice adviceFor(const platform::Error& error) {
  if (error.domain != kPortalErrorDomain) return {Advice::Kind::refused, error.description};
  switch (PortalFailure(error.code)) {
    case PortalFailure::noSessionBus:
    case PortalFailure::noPortal:
      return {Advice::Kind::noPortal, error.description};
    case PortalFailure::noScreenCast:
      return {Advice::Kind::portalServiceMissing, "ScreenCast (org.freedesktop.portal.ScreenCast)"};
    case PortalFailure::cancelled:
      return {Advice::Kind::selectionCancelled, error.description};
    case PortalFailure::refused:
    case PortalFailure::stopped:
      break;
  }
  return {Advice::Kind::refused, error.description};
}

class WaylandPermissions : public platform::Permissions {
 public:
  bool preflightScreenCapture() override {
    if (!tokens_.load()) {
      advice_ = {Advice::Kind::refused, "no screen has been chosen for sharing yet"};
      return false;
    }
    auto reachable = probeScreenCastPortal();
    if (!reachable) advice_ = adviceFor(reachable.error());
    return reachable.ok();
  }

  bool requestScreenCapture() override {
    // The session ends here; starting it was the grant, and its token is kept.
    // A stop asked for meanwhile ends the wait for the user's choice.
    const OwnedFd stop = pendingStopSignals();
    auto cast = PortalScreenCast::start(tokens_, stop.get());
    if (!cast) advice_ = adviceFor(cast.error());
    return cast.ok();
  }

  // No Wayland protocol shows a program the session's input; the devices do,
  // to a user who may read them.
  bool isAccessibilityTrusted() override { return anyInputDeviceReadable(); }
  Advice screenCaptureAdvice() override { return advice_; }
  Advice accessibilityAdvice() override {
    return {Advice::Kind::inputDevices, inputDeviceAccessAdvice()};
  }

 private:
  RestoreTokenStore tokens_{RestoreTokenStore::defaultFolder()};
  Advice advice_;
};

std::string environmentOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

class WaylandApplication : public platform::Application {
 public:
  void sharedApplication() override {}
  std::string sessionDescription() override {
    return "Wayland display " + environmentOr("WAYLAND_DISPLAY", "wayland-0") + ", compositor " +
           environmentOr("XDG_CURRENT_DESKTOP", "unknown") +
           ", screen through the ScreenCast portal";
  }
};

}  // namespace

std::unique_ptr<platform::Permissions> makeWaylandPermissions() {
  return std::make_unique<WaylandPermissions>();
}

std::unique_ptr<platform::Application> makeWaylandApplication() {
  return std::make_unique<WaylandApplication>();
}

}  // namespace qc::linux_desktop
