#pragma once

#include <X11/Xlib.h>

#include <array>
#include <map>
#include <optional>

#include "platform/input_events.h"

namespace qc::linux_desktop {

// What the modifier keys mean in the keyboard map: the modifier each core
// modifier bit stands for, the bits each key sets, and which modifier a key
// acts as by its keysym (Caps Lock mapped to Control is a Control key).
class CoreModifierRoles {
 public:
  CoreModifierRoles() = default;
  // The display's keyboard map as it is now.
  static CoreModifierRoles of(Display* display);

  // Core modifier bits (ShiftMask..Mod5Mask) the key sets while held.
  unsigned bitsOf(unsigned keyCode) const;
  // The modifier the key acts as; none for other keys.
  std::optional<platform::Modifier> actsAs(unsigned keyCode) const;
  // The modifiers a core state engages.
  platform::Modifiers modifiersOf(unsigned state) const;

 private:
  std::array<platform::Modifiers, 8> modifiersOfBit_{};  // by ShiftMapIndex..Mod5MapIndex
  std::map<unsigned, unsigned> bits_;                    // key code -> modifier bits
  std::map<unsigned, platform::Modifier> roles_;         // key code -> modifier it acts as
};

}  // namespace qc::linux_desktop
