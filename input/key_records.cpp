#include "input/key_records.h"

#include <linux/input-event-codes.h>

#include <array>

#include "input/key_table.h"
#include "output/records.h"

namespace qc {
namespace {

using platform::InputEvent;
using platform::KeyCode;
using platform::Modifier;
using platform::Modifiers;

// The modifiers of the protocol: each one's member of "modifiers" (Caps Lock
// has none), and the key whose table row names a key acting as it.
struct ModifierWords {
  Modifier modifier;
  std::string_view member;
  KeyCode key;
};

// In the order of the members in a record.
constexpr std::array<ModifierWords, 5> kModifierWords = {{
    {Modifier::super, "meta", KEY_LEFTMETA},
    {Modifier::control, "ctrl", KEY_LEFTCTRL},
    {Modifier::alt, "alt", KEY_LEFTALT},
    {Modifier::shift, "shift", KEY_LEFTSHIFT},
    {Modifier::capsLock, "", KEY_CAPSLOCK},
}};

// Modifiers that make a typing key a shortcut.
bool anyCommandLike(Modifiers engaged) {
  return engaged.contains(Modifier::control) || engaged.contains(Modifier::alt) ||
         engaged.contains(Modifier::super);
}

KeyCode keyActingAs(Modifier modifier) {
  for (const ModifierWords& words : kModifierWords) {
    if (words.modifier == modifier) return words.key;
  }
  return KEY_RESERVED;
}

KeyCategory categoryOf(KeyCategory base, Modifiers modifiers) {
  switch (base) {
    case KeyCategory::character:
    case KeyCategory::whitespace:
    case KeyCategory::enter:
    case KeyCategory::deletion:
    case KeyCategory::navigation:
      return anyCommandLike(modifiers) ? KeyCategory::shortcut : base;
    default:
      return base;
  }
}

std::optional<std::string_view> disclosedLabel(KeyCategory category, std::string_view label,
                                               Modifiers modifiers) {
  if (label.empty()) return std::nullopt;
  switch (category) {
    case KeyCategory::modifier:
    case KeyCategory::shortcut:
    case KeyCategory::navigation:
    case KeyCategory::system:
      return label;
    case KeyCategory::whitespace:
    case KeyCategory::enter:
    case KeyCategory::deletion:
      // Command-like modifiers would have made a shortcut: this means Shift.
      if (modifiers.contains(Modifier::shift)) return label;
      return std::nullopt;
    case KeyCategory::character:
    case KeyCategory::unknown:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> keyRecordType(const InputEvent& event) {
  // Fn is a modifier key without a modifier: it never changes one, so it
  // never reports.
  if (event.key == KEY_FN) return std::nullopt;
  const bool pressed = event.kind == InputEvent::Kind::keyPressed;
  if (!event.actsAs) return pressed ? "keydown" : "keyup";
  // A held modifier changes nothing by repeating.
  if (event.isRepeat) return std::nullopt;
  // Caps Lock changes when its key goes down, on or off; never on the release.
  if (*event.actsAs == Modifier::capsLock && !pressed) return std::nullopt;
  // Follows the modifier, not the key: with both Shift keys held, releasing
  // one leaves Shift engaged.
  return event.modifiers.contains(*event.actsAs) ? "keydown" : "keyup";
}

void emitKeyEvent(std::string_view type, const InputEvent& event) {
  const KeyTableEntry entry = keyTableEntry(event.actsAs ? keyActingAs(*event.actsAs) : event.key);
  const KeyCategory category = categoryOf(entry.category, event.modifiers);
  const auto label = disclosedLabel(category, entry.label, event.modifiers);

  output::Record record;
  record["type"] = type;
  record["timestamp"] = output::currentTimestamp();
  record["keyCategory"] = keyCategoryName(category);
  output::Record modifiers;
  for (const ModifierWords& words : kModifierWords) {
    if (!words.member.empty())
      modifiers[words.member] = event.modifiers.contains(words.modifier) ? 1 : 0;
  }
  record["modifiers"] = std::move(modifiers);
  record["repeat"] = event.isRepeat;
  if (label) record["keyLabel"] = *label;
  output::printJSON(record);
}

}  // namespace qc
