#include "platform/linux/wayland/wayland_pending_services.h"

namespace qc::linux_desktop {
namespace {

class WaylandRunningApplications : public platform::RunningApplications {
 public:
  std::optional<platform::RunningApplication> byPid(int32_t) override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<platform::RunningApplications> makeWaylandRunningApplications() {
  return std::make_unique<WaylandRunningApplications>();
}

}  // namespace qc::linux_desktop
