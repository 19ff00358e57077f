#include "platform/linux/x11/x11_screens.h"

#include "platform/linux/x11/display_scale.h"
#include "platform/linux/x11/guarded_x11_connection.h"
#include "platform/linux/x11/x11_monitors.h"

namespace qc::linux_desktop {
namespace {

class X11Screens : public platform::Screens {
 public:
  std::vector<platform::Screen> screens() override {
    std::vector<platform::Screen> result;
    connection_.with([&](Display* display) {
      const double scale = pixelsPerPoint(display);
      for (const X11Monitor& monitor : readMonitors(display))
        result.push_back(toScreen(monitor, scale));
    });
    return result;
  }

  std::optional<platform::Screen> mainScreen() override {
    std::optional<platform::Screen> result;
    connection_.with([&](Display* display) {
      const double scale = pixelsPerPoint(display);
      const std::vector<X11Monitor> monitors = readMonitors(display);
      for (const X11Monitor& monitor : monitors) {
        if (monitor.primary) {
          result = toScreen(monitor, scale);
          return;
        }
      }
      // No primary monitor set: the first one is where new windows appear.
      if (!monitors.empty()) result = toScreen(monitors.front(), scale);
    });
    return result;
  }

 private:
  static platform::Screen toScreen(const X11Monitor& monitor, double scale) {
    return {{monitor.x / scale, monitor.y / scale, monitor.width / scale, monitor.height / scale},
            monitor.id,
            scale};
  }

  GuardedX11Connection connection_;
};

}  // namespace

std::unique_ptr<platform::Screens> makeX11Screens() {
  return std::make_unique<X11Screens>();
}

}  // namespace qc::linux_desktop
