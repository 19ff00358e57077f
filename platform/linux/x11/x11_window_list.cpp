#include "platform/linux/x11/x11_window_list.h"

#include "platform/linux/x11/guarded_x11_connection.h"
#include "platform/linux/x11/point_space.h"
#include "platform/linux/x11/x11_client_windows.h"
#include "platform/linux/x11/x11_properties.h"

namespace qc::linux_desktop {
namespace {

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
  std::optional<std::vector<platform::WindowDescription>> onScreenWindows() override {
    std::optional<std::vector<platform::WindowDescription>> result;
    connection_.with([&](Display* display) {
      X11ErrorTrap trap(display);
      const PointSpace space = PointSpace::of(display);
      result.emplace();
      for (Window window : clientWindowsFrontToBack(display, {.includeDesktop = false})) {
        result->push_back(describe(display, window, space));
      }
    });
    return result;
  }

  std::optional<std::vector<platform::WindowDescription>> findWindow(uint32_t windowId) override {
    std::optional<std::vector<platform::WindowDescription>> result;
    connection_.with([&](Display* display) {
      X11ErrorTrap trap(display);
      result.emplace();
      XWindowAttributes attributes{};
      if (windowId == 0 || !XGetWindowAttributes(display, windowId, &attributes)) return;
      result->push_back(describe(display, windowId, PointSpace::of(display)));
    });
    return result;
  }

 private:
  GuardedX11Connection connection_;
};

}  // namespace

std::unique_ptr<platform::WindowList> makeX11WindowList() {
  return std::make_unique<X11WindowList>();
}

}  // namespace qc::linux_desktop
