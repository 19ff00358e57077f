#include "input/key_records.h"

#include <optional>

#include "input/key_table.h"
#include "output/records.h"

namespace qc {
namespace {

constexpr uint64_t kCommandLikeModifiers =
    platform::kEventFlagControl | platform::kEventFlagOption | platform::kEventFlagCommand;
constexpr uint64_t kMainModifiers = kCommandLikeModifiers | platform::kEventFlagShift;

KeyCategory categoryOf(KeyCategory base, uint64_t flags) {
  switch (base) {
    case KeyCategory::Character:
    case KeyCategory::Whitespace:
    case KeyCategory::Enter:
    case KeyCategory::Delete:
    case KeyCategory::Navigation:
      return (flags & kCommandLikeModifiers) != 0 ? KeyCategory::Shortcut : base;
    default:
      return base;
  }
}

std::optional<std::string_view> disclosedLabel(KeyCategory category, std::string_view label,
                                               uint64_t flags) {
  if (label.empty()) return std::nullopt;
  switch (category) {
    case KeyCategory::Modifier:
    case KeyCategory::Shortcut:
    case KeyCategory::Navigation:
    case KeyCategory::System:
      return label;
    case KeyCategory::Whitespace:
    case KeyCategory::Enter:
    case KeyCategory::Delete:
      // Command-like modifiers would have made a shortcut: this means Shift.
      if ((flags & kMainModifiers) != 0) return label;
      return std::nullopt;
    case KeyCategory::Character:
    case KeyCategory::Unknown:
      return std::nullopt;
  }
  return std::nullopt;
}

int bit(uint64_t flags, uint64_t mask) {
  return (flags & mask) != 0 ? 1 : 0;
}

}  // namespace

uint16_t keyCodeOf(const platform::TapEvent& event) {
  return static_cast<uint16_t>(event.keyCode & 0xffff);
}

void emitKeyEvent(std::string_view type, const platform::TapEvent& event) {
  const KeyTableEntry entry = keyTableEntry(keyCodeOf(event));
  const KeyCategory category = categoryOf(entry.category, event.flags);
  const auto label = disclosedLabel(category, entry.label, event.flags);

  output::Record record;
  record["type"] = type;
  record["timestamp"] = output::currentTimestamp();
  record["keyCategory"] = keyCategoryName(category);
  output::Record modifiers;
  modifiers["meta"] = bit(event.flags, platform::kEventFlagCommand);
  modifiers["ctrl"] = bit(event.flags, platform::kEventFlagControl);
  modifiers["alt"] = bit(event.flags, platform::kEventFlagOption);
  modifiers["shift"] = bit(event.flags, platform::kEventFlagShift);
  record["modifiers"] = std::move(modifiers);
  record["repeat"] = event.autorepeat != 0;
  if (label) record["keyLabel"] = *label;
  output::printJSON(record);
}

}  // namespace qc
