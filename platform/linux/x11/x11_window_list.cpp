#include "platform/linux/x11/x11_window_list.h"

#include "platform/linux/x11/guarded_x11_connection.h"
#include "platform/linux/x11/point_space.h"
#include "platform/linux/x11/x11_client_windows.h"
#include "platform/linux/x11/x11_errors.h"
#include "platform/linux/x11/x11_properties.h"

namespace qc::linux_desktop {
namespace {

platform::Error unreachable() {
  return x11Error(X11ErrorCode::noDisplay, "The X display cannot be reached");
}

platform::WindowDescription describe(Display* display, Window window, const PointSpace& space) {
  platform::WindowDescription description;
  description.id = static_cast<uint32_t>(window);
  if (auto frame = frameRect(display, window)) {
    description.bounds = space.fromRoot(frame->x, frame->y, frame->width, frame->height);
  }
  description.pid = readPid(display, window);
  description.appClass = readClassName(display, window);
  description.name = readTitle(display, window);
  return description;
}

class X11WindowList : public platform::WindowList {
 public:
  platform::Result<std::vector<platform::WindowDescription>> onScreenWindows() override {
    std::vector<platform::WindowDescription> windows;
    const bool reached = connection_.with([&](Display* display) {
      X11ErrorTrap trap(display);
      const PointSpace space = PointSpace::of(display);
      for (Window window : clientWindowsFrontToBack(display, {.includeDesktop = false})) {
        windows.push_back(describe(display, window, space));
      }
    });
    if (!reached) return unreachable();
    return windows;
  }

  platform::Result<std::vector<platform::WindowDescription>> findWindow(
      uint32_t windowId) override {
    std::vector<platform::WindowDescription> window;
    const bool reached = connection_.with([&](Display* display) {
      X11ErrorTrap trap(display);
      XWindowAttributes attributes{};
      if (windowId == 0 || !XGetWindowAttributes(display, windowId, &attributes)) return;
      window.push_back(describe(display, windowId, PointSpace::of(display)));
    });
    if (!reached) return unreachable();
    return window;
  }

 private:
  GuardedX11Connection connection_;
};

}  // namespace

std::unique_ptr<platform::WindowList> makeX11WindowList() {
  return std::make_unique<X11WindowList>();
}

}  // namespace qc::linux_desktop
