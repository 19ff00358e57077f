#include "platform/linux/wayland/wayland_pending_services.h"

namespace qc::linux_desktop {
namespace {

class WaylandRunningApplications : public platform::RunningApplications {
 public:
  std::optional<platform::RunningApplication> byProcessIdentifier(int32_t) override {
    return std::nullopt;
  }
};

class WaylandCursors : public platform::Cursors {
 public:
  std::shared_ptr<const platform::Cursor> currentSystemCursor() override { return nullptr; }
  std::shared_ptr<const platform::Cursor> standardCursor(platform::StandardCursor) override {
    return nullptr;
  }
  platform::Point mouseLocation() override { return {}; }
};

}  // namespace

std::unique_ptr<platform::RunningApplications> makeWaylandRunningApplications() {
  return std::make_unique<WaylandRunningApplications>();
}
std::unique_ptr<platform::Cursors> makeWaylandCursors() {
  return std::make_unique<WaylandCursors>();
}

}  // namespace qc::linux_desktop
