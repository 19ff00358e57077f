#pragma once

#include <cstdint>
#include <optional>

#include "platform/enum_set.h"
#include "platform/geometry.h"

namespace qc::platform {

enum class Modifier : uint8_t { shift, control, alt, super, capsLock };
using Modifiers = EnumSet<Modifier>;

enum class PointerButton : uint8_t { left, right, middle, other };
using PointerButtons = EnumSet<PointerButton>;

// A physical key by its Linux evdev number (KEY_A is 30), whatever the layout
// puts on it. X11 key codes are these numbers plus 8 and Wayland sends them as
// they are, so a backend only subtracts; USB usages would need a table in each.
using KeyCode = uint16_t;

// One input event of the whole desktop, as a listening tap sees it.
struct InputEvent {
  enum class Kind : uint8_t {
    pointerMoved,  // also while buttons are held: a drag
    buttonPressed,
    buttonReleased,
    scrolled,
    keyPressed,  // also each automatic repeat of a held key
    keyReleased,
  };
  Kind kind = Kind::pointerMoved;
  Point location;  // points, origin top-left of the primary display, y down
  PointerButton button = PointerButton::left;  // ButtonPressed, ButtonReleased
  PointerButtons heldButtons;                  // held after the event
  // Scrolled: wheel steps, positive when the wheel turns away from the user
  // (dy) or to the left (dx), moving the content up or left.
  double scrollX = 0;
  double scrollY = 0;
  KeyCode key = 0;        // KeyPressed, KeyReleased
  bool isRepeat = false;  // KeyPressed: an automatic repeat of a held key
  // The modifier a modifier key acts as in the current layout (with Caps Lock
  // made a Control key, it is Control); none for other keys.
  std::optional<Modifier> actsAs;
  Modifiers modifiers;  // engaged after the event
};

}  // namespace qc::platform
