#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/key_injector.h"
#include "desktop/tap_recorder.h"
#include "platform/linux/input/x11_input_taps.h"

namespace qc {
namespace {

using platform::InputEvent;
using platform::KeyCode;
using platform::Modifier;
using platform::Modifiers;
using platform::PointerButton;
using platform::PointerButtons;
using test::TapRecorder;
using test::VirtualDesktop;
using Kind = InputEvent::Kind;

constexpr Modifiers kNone = {};
constexpr Modifiers kShift = {Modifier::Shift};
constexpr Modifiers kControl = {Modifier::Control};
constexpr Modifiers kCapsLock = {Modifier::CapsLock};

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

std::ostream& operator<<(std::ostream& out, const InputEvent& e) {
  out << "{kind " << static_cast<int>(e.kind) << " at (" << e.location.x << "," << e.location.y
      << ") button " << static_cast<int>(e.button) << " held";
  for (auto b :
       {PointerButton::Left, PointerButton::Right, PointerButton::Middle, PointerButton::Other}) {
    if (e.heldButtons.contains(b)) out << " " << static_cast<int>(b);
  }
  out << " scroll " << e.scrollX << "/" << e.scrollY << " key " << e.key << " as "
      << (e.actsAs ? static_cast<int>(*e.actsAs) : -1) << " modifiers";
  for (auto m :
       {Modifier::Shift, Modifier::Control, Modifier::Alt, Modifier::Super, Modifier::CapsLock}) {
    if (e.modifiers.contains(m)) out << " " << static_cast<int>(m);
  }
  return out << " repeat " << e.isRepeat << "}";
}

std::string describe(const std::vector<InputEvent>& events) {
  std::ostringstream out;
  for (const auto& event : events) out << event << "\n";
  return out.str();
}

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

TEST_F(X11InputTapTest, EveryButtonIsReportedWithWhatIsHeld) {
  using enum PointerButton;
  auto recorder = startedRecorder();
  auto events = record(*recorder,
                       {xdotool({"mousemove", "100", "200"}), xdotool({"click", "1"}),
                        xdotool({"click", "2"}), xdotool({"click", "3"}), xdotool({"click", "8"})});
  expectPointerEvents(events, {{Kind::PointerMoved, 100, 200},
                               {Kind::ButtonPressed, 100, 200, Left, {Left}},
                               {Kind::ButtonReleased, 100, 200, Left},
                               {Kind::ButtonPressed, 100, 200, Middle, {Middle}},
                               {Kind::ButtonReleased, 100, 200, Middle},
                               {Kind::ButtonPressed, 100, 200, Right, {Right}},
                               {Kind::ButtonReleased, 100, 200, Right},
                               {Kind::ButtonPressed, 100, 200, Other, {Other}},
                               {Kind::ButtonReleased, 100, 200, Other}});
}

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

TEST_F(X11InputTapTest, WheelButtonsScrollUpDownLeftAndRight) {
  auto recorder = startedRecorder();
  auto events = record(*recorder,
                       {xdotool({"mousemove", "300", "310"}), xdotool({"click", "4"}),
                        xdotool({"click", "5"}), xdotool({"click", "6"}), xdotool({"click", "7"})});
  expectPointerEvents(events, {{Kind::PointerMoved, 300, 310},
                               {Kind::Scrolled, 300, 310, PointerButton::Left, {}, 0, 1},
                               {Kind::Scrolled, 300, 310, PointerButton::Left, {}, 0, -1},
                               {Kind::Scrolled, 300, 310, PointerButton::Left, {}, 1, 0},
                               {Kind::Scrolled, 300, 310, PointerButton::Left, {}, -1, 0}});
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

struct KeyCase {
  std::string name;
  std::vector<std::string> xdotoolArguments;
  std::vector<KeyExpectation> expected;
};

KeyExpectation modifierKey(Kind kind, KeyCode key, Modifier actsAs, Modifiers modifiers) {
  return {kind, key, modifiers, actsAs};
}

TEST_F(X11InputTapTest, KeysGiveTheirCodesModifiersAndRoles) {
  using enum Modifier;
  const Kind down = Kind::KeyPressed;
  const Kind up = Kind::KeyReleased;
  auto plainKey = [&](const std::string& name, const std::string& keysym, KeyCode key) {
    return KeyCase{name, {"key", keysym}, {{down, key, kNone}, {up, key, kNone}}};
  };
  // xdotool releases the modifiers of a chord before its key.
  const std::vector<KeyCase> cases = {
      plainKey("letter", "a", KEY_A),
      {"shift letter",
       {"key", "shift+a"},
       {modifierKey(down, KEY_LEFTSHIFT, Shift, kShift),
        {down, KEY_A, kShift},
        modifierKey(up, KEY_LEFTSHIFT, Shift, kNone),
        {up, KEY_A, kNone}}},
      {"control letter",
       {"key", "ctrl+c"},
       {modifierKey(down, KEY_LEFTCTRL, Control, kControl),
        {down, KEY_C, kControl},
        modifierKey(up, KEY_LEFTCTRL, Control, kNone),
        {up, KEY_C, kNone}}},
      {"shift space",
       {"key", "shift+space"},
       {modifierKey(down, KEY_LEFTSHIFT, Shift, kShift),
        {down, KEY_SPACE, kShift},
        modifierKey(up, KEY_LEFTSHIFT, Shift, kNone),
        {up, KEY_SPACE, kNone}}},
      plainKey("return", "Return", KEY_ENTER),
      plainKey("backspace", "BackSpace", KEY_BACKSPACE),
      plainKey("arrow", "Left", KEY_LEFT),
      {"control escape",
       {"key", "ctrl+Escape"},
       {modifierKey(down, KEY_LEFTCTRL, Control, kControl),
        {down, KEY_ESC, kControl},
        modifierKey(up, KEY_LEFTCTRL, Control, kNone),
        {up, KEY_ESC, kNone}}},
      plainKey("function key", "F1", KEY_F1),
      // The keypad 1 key; its unshifted symbol needs no Num Lock.
      plainKey("keypad digit", "KP_End", KEY_KP1),
      plainKey("page down", "Next", KEY_PAGEDOWN),
      plainKey("insert", "Insert", KEY_INSERT),
      plainKey("print screen", "Print", KEY_SYSRQ),
      plainKey("scroll lock", "Scroll_Lock", KEY_SCROLLLOCK),
      plainKey("pause", "Pause", KEY_PAUSE),
      // Control stays while the other Control key is still held.
      {"both control keys",
       {"keydown", "Control_L", "keydown", "Control_R", "keyup", "Control_L", "keyup", "Control_R"},
       {modifierKey(down, KEY_LEFTCTRL, Control, kControl),
        modifierKey(down, KEY_RIGHTCTRL, Control, kControl),
        modifierKey(up, KEY_LEFTCTRL, Control, kControl),
        modifierKey(up, KEY_RIGHTCTRL, Control, kNone)}},
      // Caps Lock changes when its key goes down.
      {"caps lock on and off",
       {"key", "Caps_Lock", "a", "Caps_Lock"},
       {modifierKey(down, KEY_CAPSLOCK, CapsLock, kCapsLock),
        modifierKey(up, KEY_CAPSLOCK, CapsLock, kCapsLock),
        {down, KEY_A, kCapsLock},
        {up, KEY_A, kCapsLock},
        modifierKey(down, KEY_CAPSLOCK, CapsLock, kNone),
        modifierKey(up, KEY_CAPSLOCK, CapsLock, kNone)}},
      {"repeated release", {"key", "a", "keyup", "a"}, {{down, KEY_A, kNone}, {up, KEY_A, kNone}}},
  };
  auto recorder = startedRecorder();
  for (const auto& keyCase : cases) {
    SCOPED_TRACE(keyCase.name);
    // A loaded machine may hold a key past the server's repeat delay between
    // xdotool's press and release; repeats have a test of their own.
    auto events = record(*recorder, {xdotool(keyCase.xdotoolArguments)});
    std::erase_if(events, [](const InputEvent& event) { return event.isRepeat; });
    expectKeyEvents(events, keyCase.expected);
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
