#include "platform/linux/wayland/wayland_recordable_content.h"

#include "platform/linux/wayland/sway_window_list.h"
#include "platform/linux/wayland/wayland_outputs.h"
#include "platform/serial_queue.h"

namespace qc::linux_desktop {
namespace {

class WaylandRecordableContent : public platform::RecordableContentQuery {
 public:
  explicit WaylandRecordableContent(std::shared_ptr<PickedWindow> pickedWindow)
      : pickedWindow_(std::move(pickedWindow)) {}

  void findRecordableContent(Completion completion) override {
    worker_.post([this, completion = std::move(completion)] {
      auto outputs = readWaylandOutputs();
      if (!outputs) {
        completion(outputs.error());
        return;
      }
      platform::RecordableContent content;
      for (const WaylandOutput& output : *outputs)
        content.displays.push_back(toDisplayInfo(output));
      // Displays alone are still worth recording when sway cannot list windows.
      if (const auto views = windows_->onScreenWindows()) {
        for (const platform::WindowDescription& view : *views) {
          if (view.id) content.windows.push_back({*view.id, view.name});
        }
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

std::unique_ptr<platform::RecordableContentQuery> makeWaylandRecordableContent(
    std::shared_ptr<PickedWindow> pickedWindow) {
  return std::make_unique<WaylandRecordableContent>(std::move(pickedWindow));
}

}  // namespace qc::linux_desktop
