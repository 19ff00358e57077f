#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <X11/extensions/XTest.h>

#include "desktop/tap_recorder.h"
#include "platform/linux/input/x11_event_taps.h"
#include "platform/linux/x11/x11_connection.h"

namespace qc {
namespace {

using platform::TapEvent;
using test::TapRecorder;
using test::VirtualDesktop;

constexpr uint64_t kShift = platform::kEventFlagShift;
constexpr uint64_t kControl = platform::kEventFlagControl;
constexpr uint64_t kCapsLock = platform::kEventFlagCapsLock;
constexpr uint64_t kOption = platform::kEventFlagOption;
constexpr uint64_t kCommand = platform::kEventFlagCommand;

struct PointerExpectation {
  uint32_t type;
  double x;
  double y;
  double axis1 = 0;
  double axis2 = 0;
};

struct KeyExpectation {
  uint32_t type;
  int64_t keyCode;
  uint64_t flags;
  bool autorepeat = false;
};

std::ostream& operator<<(std::ostream& out, const TapEvent& e) {
  return out << "{type " << e.type << " at (" << e.location.x << "," << e.location.y << ") key "
             << e.keyCode << " flags 0x" << std::hex << e.flags << std::dec << " repeat "
             << e.autorepeat << " scroll " << e.scrollDeltaAxis1 << "/" << e.scrollDeltaAxis2
             << "}";
}

std::string describe(const std::vector<TapEvent>& events) {
  std::ostringstream out;
  for (const auto& event : events) out << event << "\n";
  return out.str();
}

void expectPointerEvents(const std::vector<TapEvent>& events,
                         const std::vector<PointerExpectation>& expected) {
  ASSERT_EQ(events.size(), expected.size()) << describe(events);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i) + "\n" + describe(events));
    EXPECT_EQ(events[i].type, expected[i].type);
    EXPECT_EQ(events[i].location.x, expected[i].x);
    EXPECT_EQ(events[i].location.y, expected[i].y);
    EXPECT_EQ(events[i].scrollDeltaAxis1, expected[i].axis1);
    EXPECT_EQ(events[i].scrollDeltaAxis2, expected[i].axis2);
  }
}

void expectKeyEvents(const std::vector<TapEvent>& events,
                     const std::vector<KeyExpectation>& expected) {
  ASSERT_EQ(events.size(), expected.size()) << describe(events);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i) + "\n" + describe(events));
    EXPECT_EQ(events[i].type, expected[i].type);
    EXPECT_EQ(events[i].keyCode, expected[i].keyCode);
    EXPECT_EQ(events[i].flags, expected[i].flags);
    EXPECT_EQ(events[i].autorepeat != 0, expected[i].autorepeat);
  }
}

class X11EventTapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<VirtualDesktop>(VirtualDesktop::Options{});
    setenv("DISPLAY", desktop_->display().c_str(), 1);
  }
  static void TearDownTestSuite() { desktop_.reset(); }

  // A started, enabled tap of every type.
  std::unique_ptr<TapRecorder> startedRecorder(uint64_t mask = test::kAllTapTypes) {
    auto recorder = std::make_unique<TapRecorder>(queue_, *taps_, mask);
    EXPECT_NE(recorder->tap(), nullptr);
    if (recorder->tap()) {
      recorder->tap()->addToMainRunLoop();
      recorder->tap()->setEnabled(true);
    }
    return recorder;
  }

  std::vector<TapEvent> record(TapRecorder& recorder,
                               const std::vector<std::vector<std::string>>& commands) {
    return recorder.record(*desktop_, commands);
  }

  static std::vector<std::string> xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return arguments;
  }

  static std::unique_ptr<VirtualDesktop> desktop_;
  platform::MainQueue queue_;
  std::unique_ptr<platform::EventTapFactory> taps_ = linux_desktop::makeX11EventTaps(queue_);
};

std::unique_ptr<VirtualDesktop> X11EventTapTest::desktop_;

TEST_F(X11EventTapTest, LeftAndRightClicksAreReportedButNotTheMiddleButton) {
  auto recorder = startedRecorder();
  auto events = record(*recorder, {xdotool({"mousemove", "100", "200"}), xdotool({"click", "1"}),
                                   xdotool({"click", "2"}), xdotool({"click", "3"})});
  expectPointerEvents(events, {{platform::kEventMouseMoved, 100, 200},
                               {platform::kEventLeftMouseDown, 100, 200},
                               {platform::kEventLeftMouseUp, 100, 200},
                               {platform::kEventRightMouseDown, 100, 200},
                               {platform::kEventRightMouseUp, 100, 200}});
}

TEST_F(X11EventTapTest, MovesWhileAButtonIsHeldAreDragsOfThatButton) {
  auto recorder = startedRecorder();
  auto events =
      record(*recorder, {xdotool({"mousemove", "100", "100"}), xdotool({"mousedown", "3"}),
                         xdotool({"mousemove", "150", "120"}), xdotool({"mousemove", "200", "140"}),
                         xdotool({"mouseup", "3"}), xdotool({"mousedown", "1"}),
                         xdotool({"mousemove", "210", "150"}), xdotool({"mouseup", "1"}),
                         xdotool({"mousedown", "2"}), xdotool({"mousemove", "220", "160"}),
                         xdotool({"mouseup", "2"}), xdotool({"mousemove", "230", "170"})});
  expectPointerEvents(events, {{platform::kEventMouseMoved, 100, 100},
                               {platform::kEventRightMouseDown, 100, 100},
                               {platform::kEventRightMouseDragged, 150, 120},
                               {platform::kEventRightMouseDragged, 200, 140},
                               {platform::kEventRightMouseUp, 200, 140},
                               {platform::kEventLeftMouseDown, 200, 140},
                               {platform::kEventLeftMouseDragged, 210, 150},
                               {platform::kEventLeftMouseUp, 210, 150},
                               // The middle-button drag is of a type the tap never reports.
                               {platform::kEventMouseMoved, 230, 170}});
}

TEST_F(X11EventTapTest, WheelButtonsScrollVerticallyOnAxisOneAndHorizontallyOnAxisTwo) {
  auto recorder = startedRecorder();
  auto events = record(*recorder,
                       {xdotool({"mousemove", "300", "310"}), xdotool({"click", "4"}),
                        xdotool({"click", "5"}), xdotool({"click", "6"}), xdotool({"click", "7"})});
  expectPointerEvents(events, {{platform::kEventMouseMoved, 300, 310},
                               {platform::kEventScrollWheel, 300, 310, 1, 0},
                               {platform::kEventScrollWheel, 300, 310, -1, 0},
                               {platform::kEventScrollWheel, 300, 310, 0, 1},
                               {platform::kEventScrollWheel, 300, 310, 0, -1}});
}

TEST_F(X11EventTapTest, OnlyTypesInTheMaskAreDelivered) {
  auto recorder =
      startedRecorder((1 << platform::kEventLeftMouseDown) | (1 << platform::kEventMouseMoved));
  auto events = record(*recorder, {xdotool({"mousemove", "40", "50"}), xdotool({"click", "3"}),
                                   xdotool({"click", "1"}), xdotool({"key", "a"})});
  expectPointerEvents(
      events, {{platform::kEventMouseMoved, 40, 50}, {platform::kEventLeftMouseDown, 40, 50}});
}

TEST_F(X11EventTapTest, RemovedTapSeesNothingUntilAddedAgain) {
  auto recorder = startedRecorder();
  recorder->tap()->removeFromMainRunLoop();
  desktop_->run(xdotool({"mousemove", "60", "70"}));
  desktop_->run(xdotool({"click", "1"}));
  recorder->tap()->addToMainRunLoop();
  auto events = record(*recorder, {xdotool({"click", "3"})});
  expectPointerEvents(
      events, {{platform::kEventRightMouseDown, 60, 70}, {platform::kEventRightMouseUp, 60, 70}});
}

TEST_F(X11EventTapTest, DisabledTapDeliversNothing) {
  auto disabled = startedRecorder();
  disabled->tap()->setEnabled(false);
  auto witness = startedRecorder();
  auto witnessed = record(*witness, {xdotool({"mousemove", "80", "90"}), xdotool({"click", "1"})});
  ASSERT_EQ(witnessed.size(), 3u) << describe(witnessed);
  // The disabled tap read the same events by now or very soon after.
  queue_.runFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(disabled->events().empty()) << describe(disabled->events());
}

struct KeyCase {
  std::string name;
  std::vector<std::string> xdotoolArguments;
  std::vector<KeyExpectation> expected;
};

TEST_F(X11EventTapTest, KeysGivePositionCodesFlagsAndRepeats) {
  using platform::kEventFlagsChanged;
  using platform::kEventKeyDown;
  using platform::kEventKeyUp;
  // xdotool releases the modifiers of a chord before its key.
  const std::vector<KeyCase> cases = {
      {"letter", {"key", "a"}, {{kEventKeyDown, 0, 0}, {kEventKeyUp, 0, 0}}},
      {"shift letter",
       {"key", "shift+a"},
       {{kEventFlagsChanged, 56, kShift},
        {kEventKeyDown, 0, kShift},
        {kEventFlagsChanged, 56, 0},
        {kEventKeyUp, 0, 0}}},
      {"control letter",
       {"key", "ctrl+c"},
       {{kEventFlagsChanged, 59, kControl},
        {kEventKeyDown, 8, kControl},
        {kEventFlagsChanged, 59, 0},
        {kEventKeyUp, 8, 0}}},
      {"shift space",
       {"key", "shift+space"},
       {{kEventFlagsChanged, 56, kShift},
        {kEventKeyDown, 49, kShift},
        {kEventFlagsChanged, 56, 0},
        {kEventKeyUp, 49, 0}}},
      {"return", {"key", "Return"}, {{kEventKeyDown, 36, 0}, {kEventKeyUp, 36, 0}}},
      {"backspace", {"key", "BackSpace"}, {{kEventKeyDown, 51, 0}, {kEventKeyUp, 51, 0}}},
      {"arrow", {"key", "Left"}, {{kEventKeyDown, 123, 0}, {kEventKeyUp, 123, 0}}},
      {"control escape",
       {"key", "ctrl+Escape"},
       {{kEventFlagsChanged, 59, kControl},
        {kEventKeyDown, 53, kControl},
        {kEventFlagsChanged, 59, 0},
        {kEventKeyUp, 53, 0}}},
      {"function key", {"key", "F1"}, {{kEventKeyDown, 122, 0}, {kEventKeyUp, 122, 0}}},
      // The keypad 1 key; its unshifted symbol needs no Num Lock.
      {"keypad digit", {"key", "KP_End"}, {{kEventKeyDown, 83, 0}, {kEventKeyUp, 83, 0}}},
      {"page down", {"key", "Next"}, {{kEventKeyDown, 121, 0}, {kEventKeyUp, 121, 0}}},
      {"insert as help", {"key", "Insert"}, {{kEventKeyDown, 114, 0}, {kEventKeyUp, 114, 0}}},
      // PC keyboards report these as F13, F14 and F15.
      {"print screen", {"key", "Print"}, {{kEventKeyDown, 105, 0}, {kEventKeyUp, 105, 0}}},
      {"scroll lock", {"key", "Scroll_Lock"}, {{kEventKeyDown, 107, 0}, {kEventKeyUp, 107, 0}}},
      {"pause", {"key", "Pause"}, {{kEventKeyDown, 113, 0}, {kEventKeyUp, 113, 0}}},
      // The flag stays while the other Control key is still held.
      {"both control keys",
       {"keydown", "Control_L", "keydown", "Control_R", "keyup", "Control_L", "keyup", "Control_R"},
       {{kEventFlagsChanged, 59, kControl},
        {kEventFlagsChanged, 62, kControl},
        {kEventFlagsChanged, 59, kControl},
        {kEventFlagsChanged, 62, 0}}},
      {"caps lock on and off",
       {"key", "Caps_Lock", "a", "Caps_Lock"},
       {{kEventFlagsChanged, 57, kCapsLock},
        {kEventKeyDown, 0, kCapsLock},
        {kEventKeyUp, 0, kCapsLock},
        {kEventFlagsChanged, 57, 0}}},
      {"repeated release",
       {"key", "a", "keyup", "a"},
       {{kEventKeyDown, 0, 0}, {kEventKeyUp, 0, 0}}},
  };
  auto recorder = startedRecorder();
  for (const auto& keyCase : cases) {
    SCOPED_TRACE(keyCase.name);
    // A loaded machine may hold a key past the server's repeat delay between
    // xdotool's press and release; repeats have a test of their own.
    auto events = record(*recorder, {xdotool(keyCase.xdotoolArguments)});
    std::erase_if(events, [](const TapEvent& event) { return event.autorepeat != 0; });
    expectKeyEvents(events, keyCase.expected);
  }
}

TEST_F(X11EventTapTest, HeldLetterRepeatsUntilReleased) {
  auto recorder = startedRecorder();
  auto events =
      record(*recorder, {{"sh", "-c", "xdotool keydown a && sleep 1.5 && xdotool keyup a"}});
  ASSERT_GE(events.size(), 3u) << describe(events);
  expectKeyEvents({events.front()}, {{platform::kEventKeyDown, 0, 0}});
  expectKeyEvents({events.back()}, {{platform::kEventKeyUp, 0, 0}});
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    expectKeyEvents({events[i]}, {{platform::kEventKeyDown, 0, 0, true}});
  }
}

// X key codes of the physical keys of Xvfb's keyboard.
constexpr unsigned kCapsLockKey = 66;
constexpr unsigned kLeftAltKey = 64;
constexpr unsigned kLeftSuperKey = 133;
constexpr unsigned kCKey = 54;

struct LayoutCase {
  std::string option;  // setxkbmap option
  unsigned modifierKey;
  int64_t reportedAs;  // key position of the modifier the key acts as
  uint64_t flag;
};

// Modifier keys are what the layout makes them, whichever key position they
// sit on; the other keys keep their positions.
TEST_F(X11EventTapTest, ModifiersFollowTheKeyboardLayout) {
  using platform::kEventFlagsChanged;
  using platform::kEventKeyDown;
  using platform::kEventKeyUp;
  const std::vector<LayoutCase> cases = {
      {"ctrl:nocaps", kCapsLockKey, 59, kControl},
      {"altwin:swap_alt_win", kLeftAltKey, 55, kCommand},
      {"altwin:swap_alt_win", kLeftSuperKey, 58, kOption},
  };
  linux_desktop::X11Connection injector = linux_desktop::openX11Connection();
  ASSERT_TRUE(injector);
  auto press = [&](unsigned keyCode, bool down) {
    XTestFakeKeyEvent(injector.get(), keyCode, down ? True : False, CurrentTime);
    XSync(injector.get(), False);
  };
  for (const auto& layout : cases) {
    SCOPED_TRACE(layout.option + " key " + std::to_string(layout.modifierKey));
    ASSERT_EQ(
        desktop_->run({"setxkbmap", "-layout", "us", "-option", "", "-option", layout.option}), 0);
    auto recorder = startedRecorder();
    press(layout.modifierKey, true);
    press(kCKey, true);
    press(kCKey, false);
    press(layout.modifierKey, false);
    expectKeyEvents(record(*recorder, {}), {{kEventFlagsChanged, layout.reportedAs, layout.flag},
                                            {kEventKeyDown, 8, layout.flag},
                                            {kEventKeyUp, 8, layout.flag},
                                            {kEventFlagsChanged, layout.reportedAs, 0}});
  }
  ASSERT_EQ(desktop_->run({"setxkbmap", "-layout", "us", "-option", ""}), 0);
}

}  // namespace
}  // namespace qc
