#include "platform/linux/x11_monitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace qc::linux_desktop {
namespace {

struct MonitorsFree {
  void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

X11Monitor wholeRoot(Display* display) {
  const int screen = DefaultScreen(display);
  return {0, 0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), true};
}

// The RESOURCE_MANAGER text as xrdb left it; XResourceManagerString would give
// the copy taken when the connection opened.
std::string resourceText(Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20,
                         False, XA_STRING, &type, &format, &count, &remaining,
                         &data) != Success ||
      !data) {
    return {};
  }
  std::string text(reinterpret_cast<char*>(data), format == 8 ? count : 0);
  XFree(data);
  return text;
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

double readScale(Display* display) {
  std::istringstream lines(resourceText(display));
  for (std::string line; std::getline(lines, line);) {
    static const std::string kKey = "Xft.dpi:";
    if (line.rfind(kKey, 0) != 0) continue;
    const double dpi = std::strtod(line.c_str() + kKey.size(), nullptr);
    if (dpi > 0) return dpi / 96.0;
  }
  return 1.0;
}

}  // namespace qc::linux_desktop
