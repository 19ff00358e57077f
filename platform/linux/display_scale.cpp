#include "platform/linux/display_scale.h"

#include <X11/Xresource.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

namespace qc::linux_desktop {
namespace {

struct DatabaseDestroyer {
  void operator()(XrmDatabase database) const { XrmDestroyDatabase(database); }
};

constexpr double kReferenceDpi = 96;

}  // namespace

double pixelsPerPoint(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (!resources) return 1;
  XrmInitialize();
  std::unique_ptr<std::remove_pointer_t<XrmDatabase>, DatabaseDestroyer> database(
      XrmGetStringDatabase(resources));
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
