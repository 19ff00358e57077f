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

class X11Permissions : public platform::Permissions {
 public:
  bool preflightScreenCapture() override {
    bool granted = false;
    connection_.with([&](Display* display) { granted = canGrabRoot(display); });
    return granted;
  }

  bool requestScreenCapture() override { return preflightScreenCapture(); }

  bool isAccessibilityTrusted() override {
    bool trusted = false;
    connection_.with([&](Display* display) {
      trusted = hasExtension(display, "RECORD") || hasExtension(display, "XInputExtension");
    });
    return trusted;
  }

  platform::PermissionAdvice screenCaptureAdvice() override { return {}; }
  platform::PermissionAdvice accessibilityAdvice() override { return {}; }

 private:
  GuardedX11Connection connection_;
};

class X11Application : public platform::Application {
 public:
  void sharedApplication() override {
    connection_.with([](Display*) {});
  }

  std::string sessionDescription() override {
    std::string name;
    connection_.with([&](Display* display) { name = DisplayString(display); });
    return "X11 display " + name;
  }

 private:
  GuardedX11Connection connection_;
};

}  // namespace

std::unique_ptr<platform::Permissions> makeX11Permissions() {
  return std::make_unique<X11Permissions>();
}

std::unique_ptr<platform::Application> makeX11Application() {
  return std::make_unique<X11Application>();
}

}  // namespace qc::linux_desktop
