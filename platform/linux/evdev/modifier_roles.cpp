#include "platform/linux/evdev/modifier_roles.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

namespace qc::linux_desktop {
namespace {

using platform::Modifier;

// XKB numbers a key as its evdev code plus 8.
constexpr xkb_keycode_t kXkbOffset = 8;

struct ContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateDeleter {
  void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// The keymap's modifiers as the recorder names them; Control first, so a key
// that sets two is recorded by the one that matters most for shortcuts.
const std::pair<const char*, Modifier> kRecordedModifiers[] = {
    {XKB_MOD_NAME_CTRL, Modifier::control},  {XKB_MOD_NAME_SHIFT, Modifier::shift},
    {XKB_MOD_NAME_ALT, Modifier::alt},       {XKB_MOD_NAME_LOGO, Modifier::super},
    {XKB_MOD_NAME_CAPS, Modifier::capsLock},
};

// The modifier a key turns on when it is pressed on its own.
std::optional<Modifier> pressedRole(xkb_keymap& keymap, xkb_keycode_t key) {
  std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(&keymap));
  if (!state) return std::nullopt;
  xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
  for (const auto& [name, modifier] : kRecordedModifiers) {
    if (xkb_state_mod_name_is_active(state.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0) {
      return modifier;
    }
  }
  return std::nullopt;
}

}  // namespace

ModifierRoles::ModifierRoles()
    : roles_{{KEY_LEFTSHIFT, Modifier::shift},  {KEY_RIGHTSHIFT, Modifier::shift},
             {KEY_LEFTCTRL, Modifier::control}, {KEY_RIGHTCTRL, Modifier::control},
             {KEY_LEFTALT, Modifier::alt},      {KEY_RIGHTALT, Modifier::alt},
             {KEY_LEFTMETA, Modifier::super},   {KEY_RIGHTMETA, Modifier::super},
             {KEY_CAPSLOCK, Modifier::capsLock}} {}

std::optional<ModifierRoles> ModifierRoles::fromKeymap(std::string_view text) {
  std::unique_ptr<xkb_context, ContextDeleter> context(
      xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (!context) return std::nullopt;
  const std::string terminated(text);
  std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(xkb_keymap_new_from_string(
      context.get(), terminated.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return std::nullopt;
  ModifierRoles roles;
  roles.roles_.clear();
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap.get());
  for (xkb_keycode_t key = std::max(xkb_keymap_min_keycode(keymap.get()), kXkbOffset); key <= last;
       ++key) {
    if (auto role = pressedRole(*keymap, key)) roles.roles_[key - kXkbOffset] = *role;
  }
  return roles;
}

std::optional<platform::Modifier> ModifierRoles::roleOf(unsigned code) const {
  const auto found = roles_.find(code);
  if (found == roles_.end()) return std::nullopt;
  return found->second;
}

}  // namespace qc::linux_desktop
