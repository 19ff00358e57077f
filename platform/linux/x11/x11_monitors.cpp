#include "platform/linux/x11/x11_monitors.h"

#include <X11/extensions/Xrandr.h>

#include <memory>

namespace qc::linux_desktop {
namespace {

struct MonitorsFree {
  void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

X11Monitor wholeRoot(Display* display) {
  const int screen = DefaultScreen(display);
  return {0, 0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), true};
}

}  // namespace

std::vector<X11Monitor> readMonitors(Display* display) {
  int eventBase = 0;
  int errorBase = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase)) return {wholeRoot(display)};
  int count = 0;
  std::unique_ptr<XRRMonitorInfo, MonitorsFree> monitors(
      XRRGetMonitors(display, DefaultRootWindow(display), True, &count));
  if (!monitors || count <= 0) return {wholeRoot(display)};
  std::vector<X11Monitor> result;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& info = monitors.get()[i];
    const auto id = static_cast<uint32_t>(info.noutput > 0 ? info.outputs[0] : info.name);
    result.push_back({id, info.x, info.y, info.width, info.height, info.primary != 0});
  }
  return result;
}

const X11Monitor& primaryMonitor(const std::vector<X11Monitor>& monitors) {
  for (const X11Monitor& monitor : monitors) {
    if (monitor.primary) return monitor;
  }
  return monitors.front();
}

}  // namespace qc::linux_desktop
