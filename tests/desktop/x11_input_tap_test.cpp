#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/key_injector.h"
#include "desktop/tap_recorder.h"
#include "platform/linux/input/x11_input_taps.h"
#include "support/input_cases.h"

namespace qc {
namespace {

using platform::InputEvent;
using platform::KeyCode;
using platform::Modifier;
using platform::Modifiers;
using platform::PointerButton;
using platform::PointerButtons;
using test::describe;
using test::TapRecorder;
using test::VirtualDesktop;
using Kind = InputEvent::Kind;

constexpr Modifiers kNone = {};

struct PointerExpectation {
  Kind kind;
  double x;
  double y;
  PointerButton button = PointerButton::Left;  // for presses and releases
  PointerButtons held = {};
  double scrollX = 0;
  double scrollY = 0;
};

struct KeyExpectation {
  Kind kind;
  KeyCode key;
  Modifiers modifiers;
  std::optional<Modifier> actsAs = std::nullopt;
  bool isRepeat = false;
};

void expectPointerEvents(const std::vector<InputEvent>& events,
                         const std::vector<PointerExpectation>& expected) {
  ASSERT_EQ(events.size(), expected.size()) << describe(events);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i) + "\n" + describe(events));
    EXPECT_EQ(events[i].kind, expected[i].kind);
    EXPECT_EQ(events[i].location.x, expected[i].x);
    EXPECT_EQ(events[i].location.y, expected[i].y);
    if (events[i].kind == Kind::ButtonPressed || events[i].kind == Kind::ButtonReleased) {
      EXPECT_EQ(events[i].button, expected[i].button);
    }
    EXPECT_TRUE(events[i].heldButtons == expected[i].held);
    EXPECT_EQ(events[i].scrollX, expected[i].scrollX);
    EXPECT_EQ(events[i].scrollY, expected[i].scrollY);
  }
}

void expectKeyEvents(const std::vector<InputEvent>& events,
                     const std::vector<KeyExpectation>& expected) {
  ASSERT_EQ(events.size(), expected.size()) << describe(events);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i) + "\n" + describe(events));
    EXPECT_EQ(events[i].kind, expected[i].kind);
    EXPECT_EQ(events[i].key, expected[i].key);
    EXPECT_TRUE(events[i].modifiers == expected[i].modifiers);
    EXPECT_EQ(events[i].actsAs, expected[i].actsAs);
    EXPECT_EQ(events[i].isRepeat, expected[i].isRepeat);
  }
}

class X11InputTapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<VirtualDesktop>(VirtualDesktop::Options{});
    setenv("DISPLAY", desktop_->display().c_str(), 1);
  }
  static void TearDownTestSuite() { desktop_.reset(); }

  std::unique_ptr<TapRecorder> startedRecorder() {
    auto recorder = std::make_unique<TapRecorder>(queue_, *taps_);
    EXPECT_TRUE(recorder->started()) << recorder->failure();
    return recorder;
  }

  std::vector<InputEvent> record(TapRecorder& recorder,
                                 const std::vector<std::vector<std::string>>& commands) {
    return recorder.record(*desktop_, commands);
  }

  static std::vector<std::string> xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return arguments;
  }

  static std::unique_ptr<VirtualDesktop> desktop_;
  platform::MainQueue queue_;
  std::unique_ptr<platform::InputTaps> taps_ = linux_desktop::makeX11InputTaps(queue_);
};

std::unique_ptr<VirtualDesktop> X11InputTapTest::desktop_;

TEST_F(X11InputTapTest, MovesWhileButtonsAreHeldAreDrags) {
  using enum PointerButton;
  auto recorder = startedRecorder();
  auto events =
      record(*recorder, {xdotool({"mousemove", "100", "100"}), xdotool({"mousedown", "3"}),
                         xdotool({"mousemove", "150", "120"}), xdotool({"mousemove", "200", "140"}),
                         xdotool({"mouseup", "3"}), xdotool({"mousedown", "1"}),
                         xdotool({"mousedown", "2"}), xdotool({"mousemove", "210", "150"}),
                         xdotool({"mouseup", "1"}), xdotool({"mousemove", "220", "160"}),
                         xdotool({"mouseup", "2"}), xdotool({"mousemove", "230", "170"})});
  expectPointerEvents(events, {{Kind::PointerMoved, 100, 100},
                               {Kind::ButtonPressed, 100, 100, Right, {Right}},
                               {Kind::PointerMoved, 150, 120, Left, {Right}},
                               {Kind::PointerMoved, 200, 140, Left, {Right}},
                               {Kind::ButtonReleased, 200, 140, Right},
                               {Kind::ButtonPressed, 200, 140, Left, {Left}},
                               {Kind::ButtonPressed, 200, 140, Middle, {Left, Middle}},
                               {Kind::PointerMoved, 210, 150, Left, {Left, Middle}},
                               {Kind::ButtonReleased, 210, 150, Left, {Middle}},
                               {Kind::PointerMoved, 220, 160, Left, {Middle}},
                               {Kind::ButtonReleased, 220, 160, Middle},
                               {Kind::PointerMoved, 230, 170}});
}

TEST_F(X11InputTapTest, ReleasedTapDeliversNothingAndTapsStartAgain) {
  auto released = startedRecorder();
  released->release();
  auto witness = startedRecorder();
  auto witnessed = record(*witness, {xdotool({"mousemove", "80", "90"}), xdotool({"click", "1"})});
  ASSERT_EQ(witnessed.size(), 3u) << describe(witnessed);
  // The released tap would have read the same events by now or very soon after.
  queue_.runFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(released->events().empty()) << describe(released->events());
}

TEST_F(X11InputTapTest, ATapThatCannotStartSaysWhy) {
  platform::MainQueue queue;
  setenv("DISPLAY", ":9999", 1);
  auto taps = linux_desktop::makeX11InputTaps(queue);
  TapRecorder recorder(queue, *taps);
  setenv("DISPLAY", desktop_->display().c_str(), 1);
  EXPECT_FALSE(recorder.started());
  EXPECT_EQ(recorder.failure(), "Cannot open the X display");
}

KeyExpectation modifierKey(Kind kind, KeyCode key, Modifier actsAs, Modifiers modifiers) {
  return {kind, key, modifiers, actsAs};
}

// X11's numbers for the mouse buttons of evdev.
unsigned x11Button(unsigned code) {
  switch (code) {
    case BTN_LEFT:
      return 1;
    case BTN_MIDDLE:
      return 2;
    case BTN_RIGHT:
      return 3;
    case BTN_SIDE:
      return 8;
    default:
      return 9;
  }
}

// A wheel notch is a click of a button: 4 up, 5 down, 6 left, 7 right.
void turnWheel(test::KeyInjector& injector, bool vertical, int notches) {
  const unsigned button = vertical ? (notches > 0 ? 4 : 5) : (notches > 0 ? 7 : 6);
  for (int i = 0; i < std::abs(notches); ++i) {
    injector.sendButton(button, true);
    injector.sendButton(button, false);
  }
}

void perform(test::KeyInjector& injector, const test::InputStep& step) {
  using Step = test::InputStep::Kind;
  const bool isButton = step.code >= BTN_MOUSE && step.code <= BTN_TASK;
  switch (step.kind) {
    case Step::Press:
    case Step::Release: {
      const bool down = step.kind == Step::Press;
      if (isButton) return injector.sendButton(x11Button(step.code), down);
      return injector.send(step.code + 8, down);
    }
    case Step::Wheel:
      return turnWheel(injector, step.code == REL_WHEEL, step.value);
    case Step::HighResolutionWheel:
      return turnWheel(injector, step.code == REL_WHEEL_HI_RES, step.value / 120);
    case Step::Repeat:
    case Step::Dropped:
    case Step::Move:
      ADD_FAILURE() << "a step of evdev only";
  }
}

// The same table of cases runs on evdev devices (evdev_input_taps_test).
TEST_F(X11InputTapTest, CasesGiveTheEventsAndRecordsOfEvdev) {
  // No repeat of a step held long on a busy machine.
  struct RepeatOff {
    explicit RepeatOff(VirtualDesktop& desktop) : desktop(desktop) {
      EXPECT_EQ(desktop.run({"xset", "r", "off"}), 0);
    }
    ~RepeatOff() { EXPECT_EQ(desktop.run({"xset", "r", "on"}), 0); }
    VirtualDesktop& desktop;
  } repeatOff(*desktop_);
  test::KeyInjector injector;
  ASSERT_TRUE(injector.connected());
  auto recorder = startedRecorder();
  for (const test::InputCase& inputCase : test::inputCases()) {
    if (inputCase.evdevOnly) continue;
    injector.moveTo(test::kCasePointer);
    for (const test::InputStep& step : inputCase.steps) perform(injector, step);
    auto events = record(*recorder, {});
    std::erase_if(events, [](const InputEvent& event) { return event.kind == Kind::PointerMoved; });
    test::expectCaseResults(inputCase, events);
  }
}

TEST_F(X11InputTapTest, HeldLetterRepeatsUntilReleased) {
  auto recorder = startedRecorder();
  auto events =
      record(*recorder, {{"sh", "-c", "xdotool keydown a && sleep 1.5 && xdotool keyup a"}});
  ASSERT_GE(events.size(), 3u) << describe(events);
  expectKeyEvents({events.front()}, {{Kind::KeyPressed, KEY_A, kNone}});
  expectKeyEvents({events.back()}, {{Kind::KeyReleased, KEY_A, kNone}});
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    expectKeyEvents({events[i]}, {{Kind::KeyPressed, KEY_A, kNone, std::nullopt, true}});
  }
}

struct LayoutCase {
  std::string option;  // setxkbmap option
  unsigned modifierKey;
  KeyCode key;      // the key's own code
  Modifier actsAs;  // the modifier the layout makes it
};

// Modifier keys are what the layout makes them, whichever key they are; the
// other keys keep their codes.
TEST_F(X11InputTapTest, ModifiersFollowTheKeyboardLayout) {
  const std::vector<LayoutCase> cases = {
      {"ctrl:nocaps", test::KeyInjector::kCapsLockKey, KEY_CAPSLOCK, Modifier::Control},
      {"altwin:swap_alt_win", test::KeyInjector::kLeftAltKey, KEY_LEFTALT, Modifier::Super},
      {"altwin:swap_alt_win", test::KeyInjector::kLeftSuperKey, KEY_LEFTMETA, Modifier::Alt},
  };
  test::KeyInjector injector;
  ASSERT_TRUE(injector.connected());
  for (const auto& layout : cases) {
    SCOPED_TRACE(layout.option + " key " + std::to_string(layout.modifierKey));
    ASSERT_EQ(
        desktop_->run({"setxkbmap", "-layout", "us", "-option", "", "-option", layout.option}), 0);
    auto recorder = startedRecorder();
    injector.chord(layout.modifierKey, test::KeyInjector::kCKey);
    const Modifiers engaged = {layout.actsAs};
    expectKeyEvents(record(*recorder, {}),
                    {modifierKey(Kind::KeyPressed, layout.key, layout.actsAs, engaged),
                     {Kind::KeyPressed, KEY_C, engaged},
                     {Kind::KeyReleased, KEY_C, engaged},
                     modifierKey(Kind::KeyReleased, layout.key, layout.actsAs, kNone)});
  }
  ASSERT_EQ(desktop_->run({"setxkbmap", "-layout", "us", "-option", ""}), 0);
}

}  // namespace
}  // namespace qc
