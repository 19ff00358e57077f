#include "platform/linux/x11/x11_screens.h"

#include "platform/linux/x11/display_scale.h"
#include "platform/linux/x11/guarded_x11_connection.h"
#include "platform/linux/x11/point_space.h"

namespace qc::linux_desktop {
namespace {

platform::Screen toScreen(const X11Monitor& monitor, const PointSpace& space) {
  return {space.fromRoot(monitor.x, monitor.y, monitor.width, monitor.height), monitor.id,
          space.pixelsPerPoint()};
}

class X11Screens : public platform::Screens {
 public:
  std::vector<platform::Screen> screens() override {
    std::vector<platform::Screen> result;
    connection_.with([&](Display* display) {
      const std::vector<X11Monitor> monitors = readMonitors(display);
      const PointSpace space(primaryMonitor(monitors), pixelsPerPoint(display));
      for (const X11Monitor& monitor : monitors) result.push_back(toScreen(monitor, space));
    });
    return result;
  }

  std::optional<platform::Screen> primaryScreen() override {
    std::optional<platform::Screen> result;
    connection_.with([&](Display* display) {
      const std::vector<X11Monitor> monitors = readMonitors(display);
      const X11Monitor& primary = primaryMonitor(monitors);
      result = toScreen(primary, PointSpace(primary, pixelsPerPoint(display)));
    });
    return result;
  }

 private:
  GuardedX11Connection connection_;
};

}  // namespace

std::unique_ptr<platform::Screens> makeX11Screens() {
  return std::make_unique<X11Screens>();
}

}  // namespace qc::linux_desktop
