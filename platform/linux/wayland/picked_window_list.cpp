#include "platform/linux/wayland/picked_window_list.h"

#include "platform/linux/wayland/sway_window_list.h"

namespace qc::linux_desktop {
namespace {

class WaylandWindowList : public platform::WindowList {
 public:
  explicit WaylandWindowList(std::shared_ptr<PickedWindow> pickedWindow)
      : pickedWindow_(std::move(pickedWindow)) {}

  platform::Result<std::vector<platform::WindowDescription>> onScreenWindows() override {
    return sway_->onScreenWindows();
  }

  platform::Result<std::vector<platform::WindowDescription>> findWindow(
      uint32_t windowId) override {
    if (windowId != platform::kPickedWindowId || !pickedWindow_->offered()) {
      return sway_->findWindow(windowId);
    }
    std::vector<platform::WindowDescription> window;
    if (auto bounds = pickedWindow_->bounds()) {
      platform::WindowDescription description;
      description.id = windowId;
      description.bounds = *bounds;
      window.push_back(std::move(description));
    }
    return window;
  }

 private:
  const std::shared_ptr<PickedWindow> pickedWindow_;
  const std::unique_ptr<platform::WindowList> sway_ = makeSwayWindowList();
};

}  // namespace

std::unique_ptr<platform::WindowList> makeWaylandWindowList(
    std::shared_ptr<PickedWindow> pickedWindow) {
  return std::make_unique<WaylandWindowList>(std::move(pickedWindow));
}

}  // namespace qc::linux_desktop
