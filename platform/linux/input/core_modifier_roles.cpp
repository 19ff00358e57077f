#include "platform/linux/input/core_modifier_roles.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <memory>

namespace qc::linux_desktop {
namespace {

using platform::Modifier;

struct ModifierKeymapFree {
  void operator()(XModifierKeymap* map) const { XFreeModifiermap(map); }
};

// The modifier a keysym names; none for other keysyms.
std::optional<Modifier> modifierOf(KeySym keysym) {
  switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
      return Modifier::shift;
    case XK_Control_L:
    case XK_Control_R:
      return Modifier::control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      return Modifier::alt;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
      return Modifier::super;
    case XK_Caps_Lock:
      return Modifier::capsLock;
    default:
      return std::nullopt;
  }
}

KeySym baseKeysym(Display* display, unsigned keyCode) {
  return XkbKeycodeToKeysym(display, static_cast<KeyCode>(keyCode), 0, 0);
}

}  // namespace

CoreModifierRoles CoreModifierRoles::of(Display* display) {
  CoreModifierRoles roles;
  // Shift and Control are fixed by the protocol; Lock is Caps Lock only when
  // a Caps_Lock key sets it, and Mod1..Mod5 mean what their keys' keysyms say.
  roles.modifiersOfBit_[ShiftMapIndex].insert(Modifier::shift);
  roles.modifiersOfBit_[ControlMapIndex].insert(Modifier::control);
  std::unique_ptr<XModifierKeymap, ModifierKeymapFree> map(XGetModifierMapping(display));
  if (map) {
    for (int index = ShiftMapIndex; index <= Mod5MapIndex; ++index) {
      for (int slot = 0; slot < map->max_keypermod; ++slot) {
        const unsigned keyCode = map->modifiermap[index * map->max_keypermod + slot];
        if (keyCode == 0) continue;
        roles.bits_[keyCode] |= 1u << index;
        const std::optional<Modifier> modifier = modifierOf(baseKeysym(display, keyCode));
        if (!modifier || index == ShiftMapIndex || index == ControlMapIndex) continue;
        if (index == LockMapIndex && *modifier != Modifier::capsLock) continue;
        roles.modifiersOfBit_[index].insert(*modifier);
      }
    }
  }
  int minCode = 0;
  int maxCode = 0;
  XDisplayKeycodes(display, &minCode, &maxCode);
  for (int keyCode = minCode; keyCode <= maxCode; ++keyCode) {
    if (auto modifier = modifierOf(baseKeysym(display, keyCode))) {
      roles.roles_[static_cast<unsigned>(keyCode)] = *modifier;
    }
  }
  return roles;
}

unsigned CoreModifierRoles::bitsOf(unsigned keyCode) const {
  const auto found = bits_.find(keyCode);
  return found == bits_.end() ? 0 : found->second;
}

std::optional<Modifier> CoreModifierRoles::actsAs(unsigned keyCode) const {
  const auto found = roles_.find(keyCode);
  if (found == roles_.end()) return std::nullopt;
  return found->second;
}

platform::Modifiers CoreModifierRoles::modifiersOf(unsigned state) const {
  platform::Modifiers modifiers;
  for (int index = ShiftMapIndex; index <= Mod5MapIndex; ++index) {
    if (state & (1u << index)) modifiers |= modifiersOfBit_[index];
  }
  return modifiers;
}

}  // namespace qc::linux_desktop
