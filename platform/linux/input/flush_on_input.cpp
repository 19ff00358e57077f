#include "platform/linux/input/flush_on_input.h"

#include <X11/extensions/XInput2.h>

#include "platform/linux/input/raw_event_selection.h"

namespace qc::linux_desktop {

std::unique_ptr<FlushOnInput> FlushOnInput::start(asio::io_context& context) {
  X11Connection display = openX11Connection();
  if (!display || !rawEventOpcode(display.get()) ||
      !selectRawEvents(display.get(), {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress,
                                       XI_RawButtonRelease})) {
    return nullptr;
  }
  return std::make_unique<FlushOnInput>(context, std::move(display));
}

FlushOnInput::FlushOnInput(asio::io_context& context, X11Connection display)
    : display_(std::move(display)) {
  watch_.emplace(context, display_, [this] { drainThenFlush(); });
}

void FlushOnInput::drainThenFlush() {
  Display* display = display_.get();
  // The round trip reads on, and an event it brings in stays in the
  // library's queue, where no readable descriptor announces it: it needs a
  // round trip of its own.
  while (XPending(display)) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    XSync(display, False);
  }
}

}  // namespace qc::linux_desktop
