#include "platform/linux/x11/x11_pointer.h"

namespace qc::linux_desktop {

PointerState queryPointer(Display* display) {
  PointerState state;
  Window root = 0;
  Window child = 0;
  int windowX = 0;
  int windowY = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &state.rootX, &state.rootY,
                &windowX, &windowY, &state.mask);
  return state;
}

}  // namespace qc::linux_desktop
