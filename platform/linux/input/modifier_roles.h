#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace qc::linux_desktop {

// What the modifier keys mean in the keyboard map: the tap's flag each core
// modifier bit stands for, the bits each key sets, and which modifier key a
// key acts as by its keysym (Caps Lock mapped to Control is a Control key).
class ModifierRoles {
 public:
  ModifierRoles() = default;
  // The display's keyboard map as it is now.
  static ModifierRoles of(Display* display);

  // Core modifier bits (ShiftMask..Mod5Mask) the key sets while held.
  unsigned bitsOf(unsigned keyCode) const;
  // Key position code of the modifier key this key acts as; none for other keys.
  std::optional<uint16_t> modifierPosition(unsigned keyCode) const;
  // The tap's flags (Shift, Control, Option, Command, Caps Lock) of a core state.
  uint64_t flagsOf(unsigned state) const;

 private:
  std::array<uint64_t, 8> flagOfBit_{};     // by modifier index, ShiftMapIndex..Mod5MapIndex
  std::map<unsigned, unsigned> bits_;       // key code -> modifier bits
  std::map<unsigned, uint16_t> positions_;  // key code -> modifier key position
};

}  // namespace qc::linux_desktop
