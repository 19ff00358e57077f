#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor_fixture.h"

namespace qc {
namespace {

using namespace platform;
using test::keyEvent;
using test::tapEvent;
using Json = nlohmann::json;

struct Counts {
  uint64_t move = 0, down = 0, up = 0, scroll = 0, keyDown = 0, keyUp = 0;
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "move=" << c.move << " down=" << c.down << " up=" << c.up << " scroll=" << c.scroll
             << " keydown=" << c.keyDown << " keyup=" << c.keyUp;
}

class EventDispatchTest : public test::MonitorTest {
 protected:
  void SetUp() override { monitor->start(); }

  Counts counts() const {
    return {monitor->moveCount(),   monitor->downCount(),    monitor->upCount(),
            monitor->scrollCount(), monitor->keyDownCount(), monitor->keyUpCount()};
  }
  // Records from the tap only: the start messages are not part of the case.
  std::vector<Json> send(const std::vector<TapEvent>& events) {
    const size_t before = records().size();
    for (const TapEvent& event : events) platform.taps.send(event);
    auto all = records();
    return {all.begin() + before, all.end()};
  }
};

Json pointer(const char* type, double x, double y) {
  return {{"type", type}, {"x", x}, {"y", y}, {"cursorType", "default"}};
}
Json withButton(Json record, const char* button) {
  record["button"] = button;
  return record;
}

TEST_F(EventDispatchTest, PointerEventsBecomeRecordsAndCounts) {
  struct Case {
    const char* name;
    std::vector<TapEvent> events;
    std::vector<Json> records;
    Counts counts;
  };
  const Case cases[] = {
      {"left click",
       {tapEvent(kEventLeftMouseDown, {10, 20}), tapEvent(kEventLeftMouseUp, {10.5, 20})},
       {withButton(pointer("mousedown", 10, 20), "left"),
        withButton(pointer("mouseup", 10.5, 20), "left")},
       {.down = 1, .up = 1}},
      {"right drag",
       {tapEvent(kEventRightMouseDown, {1, 2}), tapEvent(kEventRightMouseDragged, {3, 4}),
        tapEvent(kEventRightMouseDragged, {5, 6}), tapEvent(kEventRightMouseUp, {5, 6})},
       {withButton(pointer("mousedown", 1, 2), "right"), pointer("move", 3, 4),
        pointer("move", 5, 6), withButton(pointer("mouseup", 5, 6), "right")},
       {.move = 2, .down = 1, .up = 1}},
      {"move and left drag, off the primary display",
       {tapEvent(kEventMouseMoved, {-1280.25, 40}), tapEvent(kEventLeftMouseDragged, {7, -3.5})},
       {pointer("move", -1280.25, 40), pointer("move", 7, -3.5)},
       {.move = 2}},
      {"middle and other buttons", {tapEvent(25, {1, 1}), tapEvent(26), tapEvent(27)}, {}, {}},
  };
  Counts total;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(c.events), c.records);
    total.move += c.counts.move;
    total.down += c.counts.down;
    total.up += c.counts.up;
    EXPECT_EQ(counts(), total);
  }
}

TEST_F(EventDispatchTest, ScrollTakesDeltaXFromTheSecondAxis) {
  TapEvent scroll = tapEvent(kEventScrollWheel, {100, 200});
  scroll.scrollDeltaAxis1 = -3;
  scroll.scrollDeltaAxis2 = 1.25;
  TapEvent still = tapEvent(kEventScrollWheel, {100, 200});
  Json expected = pointer("scroll", 100, 200);
  expected["deltaX"] = 1.25;
  expected["deltaY"] = -3;
  Json zeros = pointer("scroll", 100, 200);
  zeros["deltaX"] = 0;
  zeros["deltaY"] = 0;
  EXPECT_EQ(send({scroll, still}), (std::vector<Json>{expected, zeros}));
  EXPECT_EQ(counts(), (Counts{.scroll = 2}));
}

TEST_F(EventDispatchTest, KeyEventsBecomeKeyRecords) {
  const auto records = send({keyEvent(kEventKeyDown, 0, 0), keyEvent(kEventKeyDown, 0, 0, 1),
                             keyEvent(kEventKeyUp, 0, 0)});
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["type"], "keydown");
  EXPECT_EQ(records[1]["repeat"], true);
  EXPECT_EQ(records[2]["type"], "keyup");
  for (const Json& record : records) EXPECT_EQ(record["keyCategory"], "character");
  EXPECT_EQ(counts(), (Counts{.keyDown = 2, .keyUp = 1}));
}

TEST_F(EventDispatchTest, FlagsChangedFollowsTheModifierFlagNotTheKey) {
  struct Case {
    int64_t keyCode;
    uint64_t flags;
    const char* recordType;  // nullptr: ignored and not counted
    const char* label;
  };
  const Case cases[] = {
      {56, kEventFlagShift, "keydown", "Shift"},
      {56, 0, "keyup", "Shift"},
      // Left Shift released while right Shift is still held.
      {56, kEventFlagShift, "keydown", "Shift"},
      // Another modifier's flag does not count for this key.
      {56, kEventFlagCommand, "keyup", "Shift"},
      {60, kEventFlagShift, "keydown", "Shift"},
      {57, kEventFlagCapsLock, "keydown", "Caps Lock"},
      {57, kEventFlagShift, "keyup", "Caps Lock"},
      {54, kEventFlagCommand, "keydown", "Cmd"},
      {55, 0, "keyup", "Cmd"},
      {58, kEventFlagOption, "keydown", "Option"},
      {61, 0, "keyup", "Option"},
      {59, kEventFlagControl, "keydown", "Ctrl"},
      {62, 0, "keyup", "Ctrl"},
      {0x10000 + 56, kEventFlagShift, "keydown", "Shift"},
      {63, 0x800000, nullptr, nullptr},  // Fn
      {63, 0, nullptr, nullptr},
      {53, kEventFlagShift, nullptr, nullptr},
      {64, kEventFlagShift, nullptr, nullptr},
      {0, kEventFlagCommand, nullptr, nullptr},
      {0x10000 + 63, kEventFlagShift, nullptr, nullptr},
  };
  Counts expectedCounts;
  for (const Case& c : cases) {
    SCOPED_TRACE("key code " + std::to_string(c.keyCode) + " flags " + std::to_string(c.flags));
    const auto records = send({keyEvent(kEventFlagsChanged, c.keyCode, c.flags)});
    if (!c.recordType) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0]["type"], c.recordType);
      EXPECT_EQ(records[0]["keyCategory"], "modifier");
      EXPECT_EQ(records[0]["keyLabel"], c.label);
      ++(std::string(c.recordType) == "keydown" ? expectedCounts.keyDown : expectedCounts.keyUp);
    }
    EXPECT_EQ(counts(), expectedCounts);
  }
}

TEST_F(EventDispatchTest, UnmappedTypesDoNothing) {
  // Including the notifications of a tap the system disabled.
  for (uint32_t type : {0u, 8u, 9u, 13u, 21u, 25u, 26u, 27u, 0xfffffffeu, 0xffffffffu}) {
    monitor->handleEventType(type, keyEvent(type, 56, kEventFlagShift));
  }
  EXPECT_EQ(streams.out(), "");
  EXPECT_EQ(counts(), Counts{});
}

TEST_F(EventDispatchTest, PausedMonitorIsSilentAndCountsNothing) {
  TapEvent scroll = tapEvent(kEventScrollWheel);
  scroll.scrollDeltaAxis1 = 1;
  const std::vector<TapEvent> everyKind = {
      tapEvent(kEventLeftMouseDown), tapEvent(kEventLeftMouseUp),
      tapEvent(kEventMouseMoved),    scroll,
      keyEvent(kEventKeyDown, 0, 0), keyEvent(kEventFlagsChanged, 56, kEventFlagShift)};

  monitor->pause();
  EXPECT_TRUE(monitor->isPaused());
  EXPECT_TRUE(send(everyKind).empty());
  EXPECT_EQ(counts(), Counts{});
  // The tap stays installed and enabled throughout.
  EXPECT_EQ(platform.taps.calls, (std::vector<std::string>{"create", "add", "enable"}));

  monitor->resume();
  EXPECT_EQ(send({tapEvent(kEventMouseMoved, {4, 5})}), (std::vector<Json>{pointer("move", 4, 5)}));
  EXPECT_EQ(counts(), (Counts{.move = 1}));
}

}  // namespace
}  // namespace qc
