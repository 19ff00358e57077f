#include "input/event_records.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>
#include <vector>

#include "monitor_fixture.h"

namespace qc {
namespace {

using namespace platform;
using Kind = InputEvent::Kind;
using test::buttonEvent;
using test::keyEvent;
using test::modifierKeyEvent;
using test::pointerEvent;
using Json = nlohmann::json;

struct Counts {
  uint64_t move = 0, down = 0, up = 0, scroll = 0, keyDown = 0, keyUp = 0;
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "move=" << c.move << " down=" << c.down << " up=" << c.up << " scroll=" << c.scroll
             << " keydown=" << c.keyDown << " keyup=" << c.keyUp;
}

class EventRecordsTest : public ::testing::Test {
 protected:
  Counts counts() const {
    const InputCounts& c = records.counts();
    return {c.move, c.down, c.up, c.scroll, c.keyDown, c.keyUp};
  }
  // The records the events give.
  std::vector<Json> write(const std::vector<InputEvent>& events) {
    const size_t before = test::recordsWithoutTimestamps(streams.out()).size();
    for (const InputEvent& event : events) records.write(event, "default");
    auto all = test::recordsWithoutTimestamps(streams.out());
    return {all.begin() + before, all.end()};
  }

  test::CapturedStreams streams;
  EventRecords records;
};

Json pointer(const char* type, double x, double y) {
  return {{"type", type}, {"x", x}, {"y", y}, {"cursorType", "default"}};
}
Json withButton(Json record, const char* button) {
  record["button"] = button;
  return record;
}
InputEvent dragWith(PointerButtons held, Point location) {
  InputEvent event = pointerEvent(Kind::pointerMoved, location);
  event.heldButtons = held;
  return event;
}

TEST_F(EventRecordsTest, PointerEventsBecomeRecordsAndCounts) {
  using enum PointerButton;
  struct Case {
    const char* name;
    std::vector<InputEvent> events;
    std::vector<Json> records;
    Counts counts;
  };
  const Case cases[] = {
      {"left click",
       {buttonEvent(Kind::buttonPressed, left, {10, 20}),
        buttonEvent(Kind::buttonReleased, left, {10.5, 20})},
       {withButton(pointer("mousedown", 10, 20), "left"),
        withButton(pointer("mouseup", 10.5, 20), "left")},
       {.down = 1, .up = 1}},
      {"right drag",
       {buttonEvent(Kind::buttonPressed, right, {1, 2}), dragWith({right}, {3, 4}),
        dragWith({right}, {5, 6}), buttonEvent(Kind::buttonReleased, right, {5, 6})},
       {withButton(pointer("mousedown", 1, 2), "right"), pointer("move", 3, 4),
        pointer("move", 5, 6), withButton(pointer("mouseup", 5, 6), "right")},
       {.move = 2, .down = 1, .up = 1}},
      {"move and left drag, off the primary display",
       {pointerEvent(Kind::pointerMoved, {-1280.25, 40}), dragWith({left, middle}, {7, -3.5})},
       {pointer("move", -1280.25, 40), pointer("move", 7, -3.5)},
       {.move = 2}},
      {"middle and other buttons, and drags with only them held",
       {buttonEvent(Kind::buttonPressed, middle, {1, 1}), dragWith({middle}, {2, 2}),
        buttonEvent(Kind::buttonReleased, middle), buttonEvent(Kind::buttonPressed, other),
        dragWith({other, middle}, {3, 3}), buttonEvent(Kind::buttonReleased, other)},
       {},
       {}},
  };
  Counts total;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write(c.events), c.records);
    total.move += c.counts.move;
    total.down += c.counts.down;
    total.up += c.counts.up;
    EXPECT_EQ(counts(), total);
  }
}

TEST_F(EventRecordsTest, ScrollsGiveTheirDeltas) {
  InputEvent scroll = pointerEvent(Kind::scrolled, {100, 200});
  scroll.scrollY = -3;
  scroll.scrollX = 1.25;
  InputEvent still = pointerEvent(Kind::scrolled, {100, 200});
  Json expected = pointer("scroll", 100, 200);
  expected["deltaX"] = 1.25;
  expected["deltaY"] = -3;
  Json zeros = pointer("scroll", 100, 200);
  zeros["deltaX"] = 0;
  zeros["deltaY"] = 0;
  EXPECT_EQ(write({scroll, still}), (std::vector<Json>{expected, zeros}));
  EXPECT_EQ(counts(), (Counts{.scroll = 2}));
}

TEST_F(EventRecordsTest, KeyEventsBecomeKeyRecords) {
  const auto written =
      write({keyEvent(Kind::keyPressed, KEY_A), keyEvent(Kind::keyPressed, KEY_A, {}, true),
             keyEvent(Kind::keyReleased, KEY_A)});
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0]["type"], "keydown");
  EXPECT_EQ(written[1]["repeat"], true);
  EXPECT_EQ(written[2]["type"], "keyup");
  for (const Json& record : written) EXPECT_EQ(record["keyCategory"], "character");
  EXPECT_EQ(counts(), (Counts{.keyDown = 2, .keyUp = 1}));
}

TEST_F(EventRecordsTest, ModifierKeysFollowTheModifierNotTheKey) {
  using enum Modifier;
  struct Case {
    const char* name;
    InputEvent event;
    const char* recordType;  // nullptr: ignored and not counted
    const char* label;
  };
  auto repeated = [](InputEvent event) {
    event.isRepeat = true;
    return event;
  };
  const Case cases[] = {
      {"shift down", modifierKeyEvent(Kind::keyPressed, KEY_LEFTSHIFT, shift, {shift}), "keydown",
       "Shift"},
      {"shift up", modifierKeyEvent(Kind::keyReleased, KEY_LEFTSHIFT, shift, {}), "keyup", "Shift"},
      {"left shift released while right shift is held",
       modifierKeyEvent(Kind::keyReleased, KEY_LEFTSHIFT, shift, {shift}), "keydown", "Shift"},
      {"another modifier does not count for this key",
       modifierKeyEvent(Kind::keyPressed, KEY_LEFTSHIFT, shift, {super}), "keyup", "Shift"},
      {"right shift", modifierKeyEvent(Kind::keyPressed, KEY_RIGHTSHIFT, shift, {shift}), "keydown",
       "Shift"},
      {"caps lock on", modifierKeyEvent(Kind::keyPressed, KEY_CAPSLOCK, capsLock, {capsLock}),
       "keydown", "Caps Lock"},
      {"caps lock off", modifierKeyEvent(Kind::keyPressed, KEY_CAPSLOCK, capsLock, {shift}),
       "keyup", "Caps Lock"},
      {"caps lock released",
       modifierKeyEvent(Kind::keyReleased, KEY_CAPSLOCK, capsLock, {capsLock}), nullptr, nullptr},
      {"caps lock released, off", modifierKeyEvent(Kind::keyReleased, KEY_CAPSLOCK, capsLock, {}),
       nullptr, nullptr},
      {"super", modifierKeyEvent(Kind::keyPressed, KEY_RIGHTMETA, super, {super}), "keydown",
       "Cmd"},
      {"super up", modifierKeyEvent(Kind::keyReleased, KEY_LEFTMETA, super, {}), "keyup", "Cmd"},
      {"alt", modifierKeyEvent(Kind::keyPressed, KEY_LEFTALT, alt, {alt}), "keydown", "Option"},
      {"alt up", modifierKeyEvent(Kind::keyReleased, KEY_RIGHTALT, alt, {}), "keyup", "Option"},
      {"control", modifierKeyEvent(Kind::keyPressed, KEY_LEFTCTRL, control, {control}), "keydown",
       "Ctrl"},
      {"control up", modifierKeyEvent(Kind::keyReleased, KEY_RIGHTCTRL, control, {}), "keyup",
       "Ctrl"},
      // The layout decides what a key is: these are named by their modifier.
      {"caps lock key acting as control",
       modifierKeyEvent(Kind::keyPressed, KEY_CAPSLOCK, control, {control}), "keydown", "Ctrl"},
      {"its release is reported, as control's",
       modifierKeyEvent(Kind::keyReleased, KEY_CAPSLOCK, control, {}), "keyup", "Ctrl"},
      {"alt key acting as super", modifierKeyEvent(Kind::keyPressed, KEY_LEFTALT, super, {super}),
       "keydown", "Cmd"},
      {"super key acting as alt", modifierKeyEvent(Kind::keyReleased, KEY_LEFTMETA, alt, {}),
       "keyup", "Option"},
      {"fn, which has no modifier", keyEvent(Kind::keyPressed, KEY_FN), nullptr, nullptr},
      {"fn up", keyEvent(Kind::keyReleased, KEY_FN), nullptr, nullptr},
      {"repeated shift",
       repeated(modifierKeyEvent(Kind::keyPressed, KEY_LEFTSHIFT, shift, {shift})), nullptr,
       nullptr},
      {"repeated control acting as caps lock",
       repeated(modifierKeyEvent(Kind::keyPressed, KEY_LEFTCTRL, capsLock, {capsLock})), nullptr,
       nullptr},
  };
  Counts expectedCounts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = write({c.event});
    if (!c.recordType) {
      EXPECT_TRUE(written.empty());
    } else {
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(written[0]["type"], c.recordType);
      EXPECT_EQ(written[0]["keyCategory"], "modifier");
      EXPECT_EQ(written[0]["keyLabel"], c.label);
      EXPECT_EQ(written[0]["repeat"], false);
      ++(std::string(c.recordType) == "keydown" ? expectedCounts.keyDown : expectedCounts.keyUp);
    }
    EXPECT_EQ(counts(), expectedCounts);
  }
}

}  // namespace
}  // namespace qc
