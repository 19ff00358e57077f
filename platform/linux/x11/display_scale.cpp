#include "platform/linux/x11/display_scale.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

namespace qc::linux_desktop {
namespace {

struct DatabaseDestroyer {
  void operator()(XrmDatabase database) const { XrmDestroyDatabase(database); }
};

constexpr double kReferenceDpi = 96;

// The RESOURCE_MANAGER text as xrdb left it now; XResourceManagerString keeps
// the copy taken when the connection opened, which long-lived connections
// would never see change.
std::string resourceText(Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20,
                         False, XA_STRING, &type, &format, &count, &remaining, &data) != Success ||
      !data) {
    return {};
  }
  std::string text(reinterpret_cast<char*>(data), format == 8 ? count : 0);
  XFree(data);
  return text;
}

}  // namespace

double pixelsPerPoint(Display* display) {
  const std::string resources = resourceText(display);
  if (resources.empty()) return 1;
  XrmInitialize();
  std::unique_ptr<std::remove_pointer_t<XrmDatabase>, DatabaseDestroyer> database(
      XrmGetStringDatabase(resources.c_str()));
  char* type = nullptr;
  XrmValue value{};
  if (!database || !XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) ||
      !value.addr) {
    return 1;
  }
  const double dpi = std::strtod(value.addr, nullptr);
  return dpi > 0 ? dpi / kReferenceDpi : 1;
}

}  // namespace qc::linux_desktop
