#include "platform/linux/wayland/wayland_permissions.h"

#include <string>

#include "platform/linux/evdev/evdev_input_taps.h"
#include "platform/linux/owned_fd.h"
#include "platform/linux/wayland/pending_stop_signals.h"
#include "platform/linux/wayland/picked_window.h"
#include "platform/linux/wayland/portal_failure.h"
#include "platform/linux/wayland/portal_screen_cast.h"
#include "platform/linux/wayland/restore_token_store.h"

namespace qc::linux_desktop {
namespace {

using Advice = platform::PermissionAdvice;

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
  explicit WaylandPermissions(std::shared_ptr<PickedWindow> pickedWindow)
      : pickedWindow_(std::move(pickedWindow)) {}

  // A picked window has a grant of its own where the portal offers windows;
  // elsewhere (sway crops the shared screen) the screen's grant covers it.
  void scopeScreenAccess(platform::ScreenAccessScope scope) override {
    const bool window =
        scope == platform::ScreenAccessScope::pickedWindow && pickedWindow_->offered();
    tokens_ = RestoreTokenStore(
        RestoreTokenStore::defaultFolder(),
        window ? RestoreTokenStore::Grant::window : RestoreTokenStore::Grant::screen);
  }

  platform::Access screenAccess() override {
    if (!tokens_.load()) {
      return Advice{Advice::Kind::refused, tokens_.grant() == RestoreTokenStore::Grant::window
                                               ? "no window has been chosen for sharing yet"
                                               : "no screen has been chosen for sharing yet"};
    }
    auto reachable = probeScreenCastPortal();
    if (!reachable) return adviceFor(reachable.error());
    return {};
  }

  platform::Access requestScreenAccess() override {
    // The session ends here; starting it was the grant, and its token is kept.
    // A stop asked for meanwhile ends the wait for the user's choice.
    const OwnedFd stop = pendingStopSignals();
    auto cast = PortalScreenCast::start(tokens_, stop.get());
    if (!cast) return adviceFor(cast.error());
    return {};
  }

  // No Wayland protocol shows a program the session's input; the devices do,
  // to a user who may read them.
  platform::Access inputAccess() override {
    if (anyInputDeviceReadable()) return {};
    return Advice{Advice::Kind::inputDevices, inputDeviceAccessAdvice()};
  }

 private:
  const std::shared_ptr<PickedWindow> pickedWindow_;
  RestoreTokenStore tokens_{RestoreTokenStore::defaultFolder()};
};

}  // namespace

std::unique_ptr<platform::Permissions> makeWaylandPermissions(
    std::shared_ptr<PickedWindow> pickedWindow) {
  return std::make_unique<WaylandPermissions>(std::move(pickedWindow));
}

}  // namespace qc::linux_desktop
