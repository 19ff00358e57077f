#include "platform/linux/wayland/wayland_screens.h"

#include "platform/linux/wayland/wayland_outputs.h"

namespace qc::linux_desktop {
namespace {

class WaylandScreens : public platform::Screens {
 public:
  std::vector<platform::Screen> screens() override {
    std::vector<platform::Screen> result;
    if (auto outputs = readWaylandOutputs()) {
      for (const WaylandOutput& output : *outputs) result.push_back(toScreen(output));
    }
    return result;
  }

  std::optional<platform::Screen> primaryScreen() override {
    auto all = screens();
    if (all.empty()) return std::nullopt;
    return all.front();
  }
};

}  // namespace

std::unique_ptr<platform::Screens> makeWaylandScreens() {
  return std::make_unique<WaylandScreens>();
}

}  // namespace qc::linux_desktop
