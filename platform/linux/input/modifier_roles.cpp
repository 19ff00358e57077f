#include "platform/linux/input/modifier_roles.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <memory>

#include "platform/event_tap.h"

namespace qc::linux_desktop {
namespace {

struct ModifierKeymapFree {
  void operator()(XModifierKeymap* map) const { XFreeModifiermap(map); }
};

// The key position and tap flag of a modifier keysym; none for other keysyms.
struct KeysymRole {
  uint16_t position;
  uint64_t flag;
};

std::optional<KeysymRole> roleOf(KeySym keysym) {
  switch (keysym) {
    case XK_Shift_L:
      return KeysymRole{56, platform::kEventFlagShift};
    case XK_Shift_R:
      return KeysymRole{60, platform::kEventFlagShift};
    case XK_Control_L:
      return KeysymRole{59, platform::kEventFlagControl};
    case XK_Control_R:
      return KeysymRole{62, platform::kEventFlagControl};
    case XK_Alt_L:
    case XK_Meta_L:
      return KeysymRole{58, platform::kEventFlagOption};
    case XK_Alt_R:
    case XK_Meta_R:
      return KeysymRole{61, platform::kEventFlagOption};
    case XK_Super_L:
    case XK_Hyper_L:
      return KeysymRole{55, platform::kEventFlagCommand};
    case XK_Super_R:
    case XK_Hyper_R:
      return KeysymRole{54, platform::kEventFlagCommand};
    case XK_Caps_Lock:
      return KeysymRole{57, platform::kEventFlagCapsLock};
    default:
      return std::nullopt;
  }
}

KeySym baseKeysym(Display* display, unsigned keyCode) {
  return XkbKeycodeToKeysym(display, static_cast<KeyCode>(keyCode), 0, 0);
}

}  // namespace

ModifierRoles ModifierRoles::of(Display* display) {
  ModifierRoles roles;
  // Shift and Control are fixed by the protocol; Lock is Caps Lock only when
  // a Caps_Lock key sets it, and Mod1..Mod5 mean what their keys' keysyms say.
  roles.flagOfBit_[ShiftMapIndex] = platform::kEventFlagShift;
  roles.flagOfBit_[ControlMapIndex] = platform::kEventFlagControl;
  std::unique_ptr<XModifierKeymap, ModifierKeymapFree> map(XGetModifierMapping(display));
  if (map) {
    for (int index = ShiftMapIndex; index <= Mod5MapIndex; ++index) {
      for (int slot = 0; slot < map->max_keypermod; ++slot) {
        const unsigned keyCode = map->modifiermap[index * map->max_keypermod + slot];
        if (keyCode == 0) continue;
        roles.bits_[keyCode] |= 1u << index;
        const std::optional<KeysymRole> role = roleOf(baseKeysym(display, keyCode));
        if (!role || index == ShiftMapIndex || index == ControlMapIndex) continue;
        if (index == LockMapIndex && role->flag != platform::kEventFlagCapsLock) continue;
        roles.flagOfBit_[index] |= role->flag;
      }
    }
  }
  int minCode = 0;
  int maxCode = 0;
  XDisplayKeycodes(display, &minCode, &maxCode);
  for (int keyCode = minCode; keyCode <= maxCode; ++keyCode) {
    if (auto role = roleOf(baseKeysym(display, keyCode))) {
      roles.positions_[static_cast<unsigned>(keyCode)] = role->position;
    }
  }
  return roles;
}

unsigned ModifierRoles::bitsOf(unsigned keyCode) const {
  const auto found = bits_.find(keyCode);
  return found == bits_.end() ? 0 : found->second;
}

std::optional<uint16_t> ModifierRoles::modifierPosition(unsigned keyCode) const {
  const auto found = positions_.find(keyCode);
  if (found == positions_.end()) return std::nullopt;
  return found->second;
}

uint64_t ModifierRoles::flagsOf(unsigned state) const {
  uint64_t flags = 0;
  for (int index = ShiftMapIndex; index <= Mod5MapIndex; ++index) {
    if (state & (1u << index)) flags |= flagOfBit_[index];
  }
  return flags;
}

}  // namespace qc::linux_desktop
