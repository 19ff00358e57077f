#include "platform/linux/x11/x11_permissions.h"

#include <X11/Xutil.h>

#include "platform/linux/x11/guarded_x11_connection.h"

namespace qc::linux_desktop {
namespace {

bool canGrabRoot(Display* display) {
  X11ErrorTrap trap(display);
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, 1, 1, AllPlanes, ZPixmap);
  if (image) XDestroyImage(image);
  return image && !trap.error();
}

bool hasExtension(Display* display, const char* name) {
  int opcode = 0;
  int event = 0;
  int error = 0;
  return XQueryExtension(display, name, &opcode, &event, &error);
}

// An X server says no more about a refusal than that it happened: the
// default advice.
platform::Access grantedWhen(bool granted) {
  if (granted) return {};
  return platform::PermissionAdvice{};
}

class X11Permissions : public platform::Permissions {
 public:
  platform::Access screenAccess() override {
    bool granted = false;
    connection_.with([&](Display* display) { granted = canGrabRoot(display); });
    return grantedWhen(granted);
  }

  platform::Access requestScreenAccess() override { return screenAccess(); }

  platform::Access inputAccess() override {
    bool observable = false;
    connection_.with([&](Display* display) {
      observable = hasExtension(display, "RECORD") || hasExtension(display, "XInputExtension");
    });
    return grantedWhen(observable);
  }

 private:
  GuardedX11Connection connection_;
};

}  // namespace

std::unique_ptr<platform::Permissions> makeX11Permissions() {
  return std::make_unique<X11Permissions>();
}

}  // namespace qc::linux_desktop
