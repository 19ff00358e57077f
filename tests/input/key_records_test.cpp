#include "input/key_records.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <set>
#include <string>
#include <vector>

#include "monitor_fixture.h"
#include "output/records.h"

namespace qc {
namespace {

using platform::InputEvent;
using platform::KeyCode;
using platform::Modifier;
using platform::Modifiers;
using Kind = InputEvent::Kind;
using test::keyEvent;

constexpr Modifiers kNone = {};
constexpr Modifiers kShift = {Modifier::shift};
constexpr Modifiers kControl = {Modifier::control};
constexpr Modifiers kAlt = {Modifier::alt};
constexpr Modifiers kSuper = {Modifier::super};
constexpr Modifiers kCapsLock = {Modifier::capsLock};

nlohmann::json emitOne(std::string_view type, const InputEvent& event) {
  test::CapturedStreams streams;
  emitKeyEvent(type, event);
  const auto records = test::recordsWithoutTimestamps(streams.out());
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(streams.err(), "");
  return records.empty() ? nlohmann::json() : records.front();
}

Modifiers with(std::initializer_list<Modifier> modifiers) {
  return Modifiers(modifiers);
}

struct KeyCase {
  KeyCode key;
  Modifiers modifiers;
  bool repeat;
  const char* category;
  const char* label;  // nullptr: no "keyLabel"
  int meta, ctrl, alt, shift;
  std::optional<Modifier> actsAs = std::nullopt;
};

TEST(EmitKeyEvent, ClassifiesLabelsAndReportsModifiers) {
  using enum Modifier;
  const KeyCase cases[] = {
      {KEY_A, kNone, false, "character", nullptr, 0, 0, 0, 0},
      {KEY_A, kShift, false, "character", nullptr, 0, 0, 0, 1},
      {KEY_A, kSuper, false, "shortcut", "A", 1, 0, 0, 0},
      {KEY_E, kAlt, false, "shortcut", "E", 0, 0, 1, 0},
      {KEY_C, kControl, false, "shortcut", "C", 0, 1, 0, 0},
      {KEY_S, with({super, shift}), false, "shortcut", "S", 1, 0, 0, 1},
      {KEY_SPACE, kNone, false, "whitespace", nullptr, 0, 0, 0, 0},
      {KEY_SPACE, kShift, false, "whitespace", "Space", 0, 0, 0, 1},
      {KEY_SPACE, kControl, false, "shortcut", "Space", 0, 1, 0, 0},
      {KEY_TAB, kShift, false, "whitespace", "Tab", 0, 0, 0, 1},
      {KEY_ENTER, kNone, false, "enter", nullptr, 0, 0, 0, 0},
      {KEY_ENTER, kShift, false, "enter", "Enter", 0, 0, 0, 1},
      {KEY_KPENTER, kNone, false, "enter", nullptr, 0, 0, 0, 0},
      {KEY_KPENTER, kShift, false, "enter", "Enter", 0, 0, 0, 1},
      {KEY_ENTER, kSuper, false, "shortcut", "Enter", 1, 0, 0, 0},
      {KEY_BACKSPACE, kNone, false, "delete", nullptr, 0, 0, 0, 0},
      {KEY_BACKSPACE, kShift, false, "delete", "Backspace", 0, 0, 0, 1},
      {KEY_DELETE, kShift, false, "delete", "Delete", 0, 0, 0, 1},
      {KEY_LEFT, kNone, false, "navigation", "Left", 0, 0, 0, 0},
      {KEY_LEFT, kSuper, false, "shortcut", "Left", 1, 0, 0, 0},
      {KEY_INSERT, kNone, false, "navigation", "Help", 0, 0, 0, 0},
      {KEY_ESC, kSuper, false, "system", "Esc", 1, 0, 0, 0},
      {KEY_F1, kControl, false, "system", "F1", 0, 1, 0, 0},
      {KEY_SYSRQ, kNone, false, "system", "F13", 0, 0, 0, 0},
      {KEY_SCROLLLOCK, kNone, false, "system", "F14", 0, 0, 0, 0},
      {KEY_PAUSE, kNone, false, "system", "F15", 0, 0, 0, 0},
      {KEY_KP1, kNone, false, "character", nullptr, 0, 0, 0, 0},
      {KEY_KP1, kSuper, false, "shortcut", "1", 1, 0, 0, 0},
      {KEY_1, kSuper, false, "shortcut", "1", 1, 0, 0, 0},
      {KEY_NUMLOCK, kNone, false, "character", nullptr, 0, 0, 0, 0},
      {KEY_NUMLOCK, kSuper, false, "shortcut", "Clear", 1, 0, 0, 0},
      {KEY_102ND, kSuper, false, "shortcut", nullptr, 1, 0, 0, 0},
      {KEY_COMPOSE, kNone, false, "unknown", nullptr, 0, 0, 0, 0},
      {KEY_COMPOSE, with({super, control, alt, shift}), false, "unknown", nullptr, 1, 1, 1, 1},
      {KEY_MAX, kSuper, false, "unknown", nullptr, 1, 0, 0, 0},
      {65535, kShift, false, "unknown", nullptr, 0, 0, 0, 1},
      {KEY_A, kNone, true, "character", nullptr, 0, 0, 0, 0},
      // Modifier keys are named by the modifier they act as.
      {KEY_CAPSLOCK, kCapsLock, false, "modifier", "Caps Lock", 0, 0, 0, 0, capsLock},
      {KEY_LEFTSHIFT, kShift, false, "modifier", "Shift", 0, 0, 0, 1, shift},
      {KEY_RIGHTMETA, kSuper, false, "modifier", "Cmd", 1, 0, 0, 0, super},
      {KEY_CAPSLOCK, kControl, false, "modifier", "Ctrl", 0, 1, 0, 0, control},
      {KEY_LEFTMETA, kAlt, false, "modifier", "Option", 0, 0, 1, 0, alt},
      // A modifier's key that acts as none (AltGr in many layouts) keeps its own name.
      {KEY_RIGHTALT, kNone, false, "modifier", "Option", 0, 0, 0, 0},
      // Caps Lock neither makes a shortcut nor discloses a label.
      {KEY_A, kCapsLock, false, "character", nullptr, 0, 0, 0, 0},
      {KEY_SPACE, kCapsLock, false, "whitespace", nullptr, 0, 0, 0, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    nlohmann::json expected = {
        {"type", "keydown"},
        {"keyCategory", c.category},
        {"modifiers", {{"meta", c.meta}, {"ctrl", c.ctrl}, {"alt", c.alt}, {"shift", c.shift}}},
        {"repeat", c.repeat},
    };
    if (c.label) expected["keyLabel"] = c.label;
    InputEvent event = keyEvent(Kind::keyPressed, c.key, c.modifiers, c.repeat);
    event.actsAs = c.actsAs;
    const nlohmann::json record = emitOne("keydown", event);
    EXPECT_EQ(record, expected);
    // Integers and a boolean, not numbers of another kind.
    for (const auto& modifier : record["modifiers"]) EXPECT_TRUE(modifier.is_number_integer());
    EXPECT_TRUE(record["repeat"].is_boolean());
  }
}

TEST(EmitKeyEvent, RecordsKeepTheirMemberOrder) {
  test::CapturedStreams streams;
  emitKeyEvent("keydown", keyEvent(Kind::keyPressed, KEY_C, kControl));
  const std::string line = streams.out();
  const auto timestampAt = line.find(",\"timestamp\":");
  ASSERT_NE(timestampAt, std::string::npos) << line;
  const auto timestampEnd = line.find(',', timestampAt + 1);
  EXPECT_EQ(line.substr(0, timestampAt) + line.substr(timestampEnd),
            "{\"type\":\"keydown\",\"keyCategory\":\"shortcut\",\"modifiers\":{\"meta\":0,\"ctrl\":"
            "1,\"alt\":0,\"shift\":0},\"repeat\":false,\"keyLabel\":\"C\"}\n");
}

TEST(EmitKeyEvent, KeyupRecordsCarryTheirTypeAndATimestampOfNow) {
  test::CapturedStreams streams;
  const int64_t before = output::currentTimestamp();
  InputEvent release = keyEvent(Kind::keyReleased, KEY_LEFTSHIFT);
  release.actsAs = Modifier::shift;
  emitKeyEvent("keyup", release);
  const int64_t after = output::currentTimestamp();
  const auto record = nlohmann::json::parse(streams.out());
  EXPECT_EQ(record["type"], "keyup");
  EXPECT_EQ(record["keyLabel"], "Shift");
  EXPECT_EQ(record["modifiers"]["shift"], 0);
  ASSERT_TRUE(record["timestamp"].is_number_integer());
  EXPECT_GE(record["timestamp"].get<int64_t>(), before);
  EXPECT_LE(record["timestamp"].get<int64_t>(), after);
}

// Without a command-like modifier, a typing key's record is the same whichever
// key it was: nothing in it tells the keys apart.
TEST(EmitKeyEvent, CharacterRecordsNeverTellWhichKeyWasPressed) {
  const Modifiers modifierSets[] = {kNone, kShift, kCapsLock,
                                    with({Modifier::shift, Modifier::capsLock})};
  std::vector<KeyCode> codes;
  for (int code = 0; code <= KEY_MAX + 2; ++code) codes.push_back(static_cast<KeyCode>(code));
  codes.push_back(65535);

  for (Modifiers modifiers : modifierSets) {
    for (bool repeat : {false, true}) {
      std::set<std::string> characterRecords;
      int characterKeys = 0;
      for (KeyCode code : codes) {
        const nlohmann::json record =
            emitOne("keydown", keyEvent(Kind::keyPressed, code, modifiers, repeat));
        const std::string category = record["keyCategory"];
        if (category == "character" || category == "unknown") {
          EXPECT_FALSE(record.contains("keyLabel")) << "key " << code << ": " << record;
        }
        if (category == "character") {
          ++characterKeys;
          characterRecords.insert(record.dump());
        }
      }
      EXPECT_GT(characterKeys, 60);
      EXPECT_EQ(characterRecords.size(), 1u);
    }
  }
}

// The base categories, from the key groups rather than row by row.
TEST(KeyTable, BaseCategoriesByKeyGroup) {
  auto codesIn = [](std::initializer_list<std::pair<int, int>> ranges) {
    std::set<int> codes;
    for (auto [first, last] : ranges) {
      for (int code = first; code <= last; ++code) codes.insert(code);
    }
    return codes;
  };
  const std::set<int> enter = {KEY_ENTER, KEY_KPENTER};
  const std::set<int> whitespace = {KEY_TAB, KEY_SPACE};
  const std::set<int> del = {KEY_BACKSPACE, KEY_DELETE};
  const std::set<int> navigation = {KEY_INSERT,   KEY_HELP, KEY_HOME,  KEY_PAGEUP, KEY_END,
                                    KEY_PAGEDOWN, KEY_LEFT, KEY_RIGHT, KEY_DOWN,   KEY_UP};
  std::set<int> system = codesIn({{KEY_F1, KEY_F10}, {KEY_F11, KEY_F12}, {KEY_F13, KEY_F20}});
  system.insert(
      {KEY_ESC, KEY_SYSRQ, KEY_SCROLLLOCK, KEY_PAUSE, KEY_MUTE, KEY_VOLUMEDOWN, KEY_VOLUMEUP});
  const std::set<int> modifier = {KEY_LEFTCTRL,   KEY_RIGHTCTRL, KEY_LEFTSHIFT,
                                  KEY_RIGHTSHIFT, KEY_LEFTALT,   KEY_RIGHTALT,
                                  KEY_LEFTMETA,   KEY_RIGHTMETA, KEY_CAPSLOCK};
  // The typing keys of the main block and the keypad.
  std::set<int> character = codesIn({{KEY_1, KEY_EQUAL},
                                     {KEY_Q, KEY_RIGHTBRACE},
                                     {KEY_A, KEY_GRAVE},
                                     {KEY_BACKSLASH, KEY_SLASH},
                                     {KEY_KP7, KEY_KPDOT}});
  character.insert({KEY_KPASTERISK, KEY_NUMLOCK, KEY_102ND, KEY_KPSLASH, KEY_KPEQUAL});

  for (int code = 0; code <= KEY_MAX + 1; ++code) {
    const char* expected = enter.contains(code)        ? "enter"
                           : whitespace.contains(code) ? "whitespace"
                           : del.contains(code)        ? "delete"
                           : navigation.contains(code) ? "navigation"
                           : system.contains(code)     ? "system"
                           : modifier.contains(code)   ? "modifier"
                           : character.contains(code)  ? "character"
                                                       : "unknown";
    const nlohmann::json record =
        emitOne("keydown", keyEvent(Kind::keyPressed, static_cast<KeyCode>(code)));
    EXPECT_EQ(record["keyCategory"], expected) << "key " << code;
  }
}

}  // namespace
}  // namespace qc
