#include "input/key_records.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "monitor_fixture.h"
#include "output/records.h"

namespace qc {
namespace {

using platform::kEventKeyDown;
using platform::kEventKeyUp;
using test::keyEvent;

constexpr uint64_t kNone = 0;
constexpr uint64_t kShift = platform::kEventFlagShift;
constexpr uint64_t kControl = platform::kEventFlagControl;
constexpr uint64_t kOption = platform::kEventFlagOption;
constexpr uint64_t kCommand = platform::kEventFlagCommand;
constexpr uint64_t kCapsLock = platform::kEventFlagCapsLock;
constexpr uint64_t kFn = 0x800000;

nlohmann::json emitOne(std::string_view type, const platform::TapEvent& event) {
  test::CapturedStreams streams;
  emitKeyEvent(type, event);
  const auto records = test::recordsWithoutTimestamps(streams.out());
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(streams.err(), "");
  return records.empty() ? nlohmann::json() : records.front();
}

struct KeyCase {
  int64_t code;
  uint64_t flags;
  int64_t autorepeat;
  const char* category;
  const char* label;  // nullptr: no "keyLabel"
  int meta, ctrl, alt, shift;
  bool repeat;
};

TEST(EmitKeyEvent, ClassifiesLabelsAndReportsModifiers) {
  const KeyCase cases[] = {
      {0, kNone, 0, "character", nullptr, 0, 0, 0, 0, false},
      {0, kShift, 0, "character", nullptr, 0, 0, 0, 1, false},
      {0, kCommand, 0, "shortcut", "A", 1, 0, 0, 0, false},
      {14, kOption, 0, "shortcut", "E", 0, 0, 1, 0, false},
      {8, kControl, 0, "shortcut", "C", 0, 1, 0, 0, false},
      {1, kCommand | kShift, 0, "shortcut", "S", 1, 0, 0, 1, false},
      {49, kNone, 0, "whitespace", nullptr, 0, 0, 0, 0, false},
      {49, kShift, 0, "whitespace", "Space", 0, 0, 0, 1, false},
      {49, kControl, 0, "shortcut", "Space", 0, 1, 0, 0, false},
      {48, kShift, 0, "whitespace", "Tab", 0, 0, 0, 1, false},
      {36, kNone, 0, "enter", nullptr, 0, 0, 0, 0, false},
      {36, kShift, 0, "enter", "Enter", 0, 0, 0, 1, false},
      {76, kNone, 0, "enter", nullptr, 0, 0, 0, 0, false},
      {76, kShift, 0, "enter", "Enter", 0, 0, 0, 1, false},
      {36, kCommand, 0, "shortcut", "Enter", 1, 0, 0, 0, false},
      {51, kNone, 0, "delete", nullptr, 0, 0, 0, 0, false},
      {51, kShift, 0, "delete", "Backspace", 0, 0, 0, 1, false},
      {117, kShift, 0, "delete", "Delete", 0, 0, 0, 1, false},
      {123, kNone, 0, "navigation", "Left", 0, 0, 0, 0, false},
      {123, kCommand, 0, "shortcut", "Left", 1, 0, 0, 0, false},
      {53, kCommand, 0, "system", "Esc", 1, 0, 0, 0, false},
      {122, kControl, 0, "system", "F1", 0, 1, 0, 0, false},
      {83, kNone, 0, "character", nullptr, 0, 0, 0, 0, false},
      {83, kCommand, 0, "shortcut", "1", 1, 0, 0, 0, false},
      {18, kCommand, 0, "shortcut", "1", 1, 0, 0, 0, false},
      {71, kNone, 0, "character", nullptr, 0, 0, 0, 0, false},
      {71, kCommand, 0, "shortcut", "Clear", 1, 0, 0, 0, false},
      {10, kCommand, 0, "shortcut", nullptr, 1, 0, 0, 0, false},
      {110, kNone, 0, "unknown", nullptr, 0, 0, 0, 0, false},
      {110, kCommand | kControl | kOption | kShift, 0, "unknown", nullptr, 1, 1, 1, 1, false},
      {127, kCommand, 0, "unknown", nullptr, 1, 0, 0, 0, false},
      {65535, kShift, 0, "unknown", nullptr, 0, 0, 0, 1, false},
      // Only the low 16 bits name the key.
      {0x10000 + 1, kCommand, 0, "shortcut", "S", 1, 0, 0, 0, false},
      {0x7fff0000 + 53, kNone, 0, "system", "Esc", 0, 0, 0, 0, false},
      {0, kNone, 1, "character", nullptr, 0, 0, 0, 0, true},
      {0, kNone, 7, "character", nullptr, 0, 0, 0, 0, true},
      {57, kCapsLock, 0, "modifier", "Caps Lock", 0, 0, 0, 0, false},
      {56, kShift, 0, "modifier", "Shift", 0, 0, 0, 1, false},
      {55, kCommand, 0, "modifier", "Cmd", 1, 0, 0, 0, false},
      {63, kFn, 0, "modifier", "Fn", 0, 0, 0, 0, false},
      // Caps Lock and Fn neither make a shortcut nor disclose a label.
      {0, kCapsLock | kFn, 0, "character", nullptr, 0, 0, 0, 0, false},
      {49, kCapsLock | kFn, 0, "whitespace", nullptr, 0, 0, 0, 0, false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " flags " + std::to_string(c.flags));
    nlohmann::json expected = {
        {"type", "keydown"},
        {"keyCategory", c.category},
        {"modifiers", {{"meta", c.meta}, {"ctrl", c.ctrl}, {"alt", c.alt}, {"shift", c.shift}}},
        {"repeat", c.repeat},
    };
    if (c.label) expected["keyLabel"] = c.label;
    const nlohmann::json record =
        emitOne("keydown", keyEvent(kEventKeyDown, c.code, c.flags, c.autorepeat));
    EXPECT_EQ(record, expected);
    // Integers and a boolean, not numbers of another kind.
    for (const auto& modifier : record["modifiers"]) EXPECT_TRUE(modifier.is_number_integer());
    EXPECT_TRUE(record["repeat"].is_boolean());
  }
}

TEST(EmitKeyEvent, KeyupRecordsCarryTheirTypeAndATimestampOfNow) {
  test::CapturedStreams streams;
  const int64_t before = output::currentTimestamp();
  emitKeyEvent("keyup", keyEvent(kEventKeyUp, 56, kNone));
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
  const uint64_t flagSets[] = {kNone, kShift, kCapsLock, kShift | kCapsLock | kFn};
  std::vector<int64_t> codes;
  for (int64_t code = 0; code <= 130; ++code) codes.push_back(code);
  for (int64_t code : {255, 4096, 65535, 65536, 65536 + 12}) codes.push_back(code);

  for (uint64_t flags : flagSets) {
    for (int64_t autorepeat : {0, 1}) {
      std::set<std::string> characterRecords;
      int characterKeys = 0;
      for (int64_t code : codes) {
        const nlohmann::json record =
            emitOne("keydown", keyEvent(kEventKeyDown, code, flags, autorepeat));
        const std::string category = record["keyCategory"];
        if (category == "character" || category == "unknown") {
          EXPECT_FALSE(record.contains("keyLabel")) << "code " << code << ": " << record;
        }
        if (category == "character") {
          ++characterKeys;
          characterRecords.insert(record.dump());
        }
      }
      EXPECT_GT(characterKeys, 60);
      EXPECT_EQ(characterRecords.size(), 1u) << "flags " << flags;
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
  const std::set<int> enter = {36, 76};
  const std::set<int> whitespace = {48, 49};
  const std::set<int> del = {51, 117};
  const std::set<int> navigation = {114, 115, 116, 119, 121, 123, 124, 125, 126};
  const std::set<int> system = {53,  64,  72,  73,  74,  79,  80,  90,  96,  97,  98,  99,
                                100, 101, 103, 105, 106, 107, 109, 111, 113, 118, 120, 122};
  const std::set<int> modifier = codesIn({{54, 63}});
  const std::set<int> unknown = {52, 93, 94, 95, 102, 104, 108, 110, 112};
  std::set<int> character =
      codesIn({{0, 35}, {37, 47}, {50, 50}, {65, 71}, {75, 75}, {77, 78}, {81, 89}, {91, 92}});

  for (int code = 0; code <= 128; ++code) {
    const char* expected = enter.contains(code)        ? "enter"
                           : whitespace.contains(code) ? "whitespace"
                           : del.contains(code)        ? "delete"
                           : navigation.contains(code) ? "navigation"
                           : system.contains(code)     ? "system"
                           : modifier.contains(code)   ? "modifier"
                           : character.contains(code)  ? "character"
                                                       : "unknown";
    if (code <= 126 && std::string(expected) == "unknown") {
      EXPECT_TRUE(unknown.contains(code)) << "code " << code << " belongs to no group";
    }
    EXPECT_EQ(emitOne("keydown", keyEvent(kEventKeyDown, code, kNone))["keyCategory"], expected)
        << "code " << code;
  }
}

}  // namespace
}  // namespace qc
