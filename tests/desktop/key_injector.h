#pragma once

#include <X11/extensions/XTest.h>

#include "platform/geometry.h"
#include "platform/linux/x11/x11_connection.h"

namespace qc::test {

// Presses physical keys of the virtual desktop's keyboard through XTEST, by
// X key code, so that the layout decides what they are; and mouse buttons.
class KeyInjector {
 public:
  // X key codes of Xvfb's keyboard.
  static constexpr unsigned kCapsLockKey = 66;
  static constexpr unsigned kLeftAltKey = 64;
  static constexpr unsigned kLeftSuperKey = 133;
  static constexpr unsigned kCKey = 54;

  bool connected() const { return static_cast<bool>(display_); }

  // Holds the modifier key while the key goes down and up, as a user would.
  void chord(unsigned modifierKey, unsigned key) {
    send(modifierKey, true);
    send(key, true);
    send(key, false);
    send(modifierKey, false);
  }

  void send(unsigned keyCode, bool down) {
    XTestFakeKeyEvent(display_.get(), keyCode, down ? True : False, CurrentTime);
    XSync(display_.get(), False);
  }

  void moveTo(platform::Point point) {
    XTestFakeMotionEvent(display_.get(), -1, static_cast<int>(point.x), static_cast<int>(point.y),
                         CurrentTime);
    XSync(display_.get(), False);
  }

  void sendButton(unsigned button, bool down) {
    XTestFakeButtonEvent(display_.get(), button, down ? True : False, CurrentTime);
    XSync(display_.get(), False);
  }

 private:
  linux_desktop::X11Connection display_ = linux_desktop::openX11Connection();
};

}  // namespace qc::test
