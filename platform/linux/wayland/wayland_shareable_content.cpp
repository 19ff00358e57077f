#include "platform/linux/wayland/wayland_shareable_content.h"

#include "platform/linux/wayland/sway_window_list.h"
#include "platform/linux/wayland/wayland_outputs.h"
#include "platform/serial_queue.h"

namespace qc::linux_desktop {
namespace {

class WaylandShareableContent : public platform::ShareableContentProvider {
 public:
  explicit WaylandShareableContent(std::shared_ptr<PickedWindow> pickedWindow)
      : pickedWindow_(std::move(pickedWindow)) {}

  void getShareableContent(Completion completion) override {
    worker_.post([this, completion = std::move(completion)] {
      auto outputs = readWaylandOutputs();
      if (!outputs) {
        completion(outputs.error());
        return;
      }
      platform::ShareableContent content;
      for (const WaylandOutput& output : *outputs)
        content.displays.push_back(toDisplayInfo(output));
      for (const platform::WindowDescription& view :
           windows_->onScreenWindows().value_or(std::vector<platform::WindowDescription>{})) {
        if (view.number) content.windows.push_back({*view.number, view.name});
      }
      if (pickedWindow_->offered()) content.windows.push_back({platform::kPickedWindowId, {}});
      completion(std::move(content));
    });
  }

 private:
  const std::shared_ptr<PickedWindow> pickedWindow_;
  const std::unique_ptr<platform::WindowList> windows_ = makeSwayWindowList();
  platform::SerialQueue worker_{"wl.content"};  // last: joined first
};

}  // namespace

std::unique_ptr<platform::ShareableContentProvider> makeWaylandShareableContent(
    std::shared_ptr<PickedWindow> pickedWindow) {
  return std::make_unique<WaylandShareableContent>(std::move(pickedWindow));
}

}  // namespace qc::linux_desktop
