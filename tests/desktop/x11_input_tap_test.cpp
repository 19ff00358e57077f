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
  PointerButton button = PointerButton::left;  // for presses and releases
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
    if (events[i].kind == Kind::buttonPressed || events[i].kind == Kind::buttonReleased) {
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
  expectPointerEvents(events, {{Kind::pointerMoved, 100, 100},
                               {Kind::buttonPressed, 100, 100, right, {right}},
                               {Kind::pointerMoved, 150, 120, left, {right}},
                               {Kind::pointerMoved, 200, 140, left, {right}},
                               {Kind::buttonReleased, 200, 140, right},
                               {Kind::buttonPressed, 200, 140, left, {left}},
                               {Kind::buttonPressed, 200, 140, middle, {left, middle}},
                               {Kind::pointerMoved, 210, 150, left, {left, middle}},
                               {Kind::buttonReleased, 210, 150, left, {middle}},
                               {Kind::pointerMoved, 220, 160, left, {middle}},
                               {Kind::buttonReleased, 220, 160, middle},
                               {Kind::pointerMoved, 230, 170}});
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
    case Step::press:
    case Step::release: {
      const bool down = step.kind == Step::press;
      if (isButton) return injector.sendButton(x11Button(step.code), down);
      return injector.send(step.code + 8, down);
    }
    case Step::wheel:
      return turnWheel(injector, step.code == REL_WHEEL, step.value);
    case Step::highResolutionWheel:
      return turnWheel(injector, step.code == REL_WHEEL_HI_RES, step.value / 120);
    case Step::repeat:
    case Step::dropped:
    case Step::move:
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
    std::erase_if(events, [](const InputEvent& event) { return event.kind == Kind::pointerMoved; });
    test::expectCaseResults(inputCase, events);
  }
}

TEST_F(X11InputTapTest, HeldLetterRepeatsUntilReleased) {
  auto recorder = startedRecorder();
  auto events =
      record(*recorder, {{"sh", "-c", "xdotool keydown a && sleep 1.5 && xdotool keyup a"}});
  ASSERT_GE(events.size(), 3u) << describe(events);
  expectKeyEvents({events.front()}, {{Kind::keyPressed, KEY_A, kNone}});
  expectKeyEvents({events.back()}, {{Kind::keyReleased, KEY_A, kNone}});
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    expectKeyEvents({events[i]}, {{Kind::keyPressed, KEY_A, kNone, std::nullopt, true}});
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
      {"ctrl:nocaps", test::KeyInjector::kCapsLockKey, KEY_CAPSLOCK, Modifier::control},
      {"altwin:swap_alt_win", test::KeyInjector::kLeftAltKey, KEY_LEFTALT, Modifier::super},
      {"altwin:swap_alt_win", test::KeyInjector::kLeftSuperKey, KEY_LEFTMETA, Modifier::alt},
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
                    {modifierKey(Kind::keyPressed, layout.key, layout.actsAs, engaged),
                     {Kind::keyPressed, KEY_C, engaged},
                     {Kind::keyReleased, KEY_C, engaged},
                     modifierKey(Kind::keyReleased, layout.key, layout.actsAs, kNone)});
  }
  ASSERT_EQ(desktop_->run({"setxkbmap", "-layout", "us", "-option", ""}), 0);
}

}  // namespace
}  // namespace qc
