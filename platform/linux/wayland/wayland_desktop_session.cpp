#include "platform/linux/wayland/wayland_desktop_session.h"

#include <cstdlib>
#include <string>

namespace qc::linux_desktop {
namespace {

std::string environmentOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

class WaylandDesktopSession : public platform::DesktopSession {
 public:
  void connect() override {}
  std::string description() override {
    return "Wayland display " + environmentOr("WAYLAND_DISPLAY", "wayland-0") + ", compositor " +
           environmentOr("XDG_CURRENT_DESKTOP", "unknown") +
           ", screen through the ScreenCast portal";
  }
};

}  // namespace

std::unique_ptr<platform::DesktopSession> makeWaylandDesktopSession() {
  return std::make_unique<WaylandDesktopSession>();
}

}  // namespace qc::linux_desktop
