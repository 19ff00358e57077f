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
  std::unique_ptr<FlushOnInput> flush(new FlushOnInput(std::move(display)));
  flush->watch_.emplace(context, flush->display_, [raw = flush.get()] { raw->drainThenFlush(); });
  return flush;
}

void FlushOnInput::drainThenFlush() {
  Display* display = display_.get();
  bool any = false;
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    any = true;
  }
  if (any) XSync(display, False);
}

}  // namespace qc::linux_desktop
