#include "platform/linux/x11/x11_permissions.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/x11/display_diagnosis.h"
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

platform::Access unusableDisplay() {
  return platform::PermissionAdvice{platform::PermissionAdvice::Kind::displayUnusable,
                                    whyDisplayCannotBeOpened()};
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
    if (!connection_.with([&](Display* display) { granted = canGrabRoot(display); })) {
      return unusableDisplay();
    }
    return grantedWhen(granted);
  }

  platform::Access requestScreenAccess() override { return screenAccess(); }

  platform::Access inputAccess() override {
    std::vector<const char*> missing;
    std::string name;
    const bool opened = connection_.with([&](Display* display) {
      for (const char* extension : {"RECORD", "XInputExtension", "Generic Event Extension"}) {
        if (!hasExtension(display, extension)) missing.push_back(extension);
      }
      name = DisplayString(display);
    });
    if (!opened) return unusableDisplay();
    // The input taps read RECORD, else XInput 2, whose events need the
    // Generic Event Extension.
    auto has = [&](std::string_view extension) {
      return std::find(missing.begin(), missing.end(), extension) == missing.end();
    };
    if (has("RECORD") || (has("XInputExtension") && has("Generic Event Extension"))) return {};
    std::string lacking;
    for (const char* extension : missing) {
      lacking += (lacking.empty() ? "" : (extension == missing.back() ? " and " : ", "));
      lacking += extension;
    }
    return platform::PermissionAdvice{
        platform::PermissionAdvice::Kind::inputUnobservable,
        "The X server of display " + name + " lacks the " + lacking +
            " extensions that input is observed through; start it with RECORD, or with "
            "XInputExtension and the Generic Event Extension (Xorg and Xvfb have them unless "
            "-extension turns one off)"};
  }

 private:
  GuardedX11Connection connection_;
};

}  // namespace

std::unique_ptr<platform::Permissions> makeX11Permissions() {
  return std::make_unique<X11Permissions>();
}

}  // namespace qc::linux_desktop
