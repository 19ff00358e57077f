#include "platform/linux/x11/x11_recordable_content.h"

#include <cmath>

#include "platform/linux/x11/display_scale.h"
#include "platform/linux/x11/guarded_x11_connection.h"
#include "platform/linux/x11/x11_client_windows.h"
#include "platform/linux/x11/x11_errors.h"
#include "platform/linux/x11/x11_monitors.h"
#include "platform/linux/x11/x11_properties.h"
#include "platform/serial_queue.h"

namespace qc::linux_desktop {
namespace {

platform::RecordableContent readContent(Display* display) {
  platform::RecordableContent content;
  const double scale = pixelsPerPoint(display);
  for (const X11Monitor& monitor : readMonitors(display)) {
    content.displays.push_back(
        {monitor.id, std::lround(monitor.width / scale), std::lround(monitor.height / scale)});
  }
  X11ErrorTrap trap(display);
  for (Window window : clientWindowsFrontToBack(display, {.includeDesktop = true})) {
    content.windows.push_back({static_cast<uint32_t>(window), readTitle(display, window)});
  }
  return content;
}

class X11RecordableContent : public platform::RecordableContentQuery {
 public:
  void findRecordableContent(Completion completion) override {
    worker_.post([completion = std::move(completion)] {
      // A connection per query: queries are rare and the worker is the only user.
      X11Connection connection = openX11Connection();
      if (!connection) {
        completion(x11Error(X11ErrorCode::noDisplay, "Cannot open the X display"));
        return;
      }
      platform::RecordableContent content = readContent(connection.get());
      if (connection.lost()) {
        completion(x11Error(X11ErrorCode::displayLost, "The X display went away"));
        return;
      }
      completion(std::move(content));
    });
  }

 private:
  platform::SerialQueue worker_{"x11.content"};
};

}  // namespace

std::unique_ptr<platform::RecordableContentQuery> makeX11RecordableContent() {
  return std::make_unique<X11RecordableContent>();
}

}  // namespace qc::linux_desktop
