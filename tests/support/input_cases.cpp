#include "support/input_cases.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <sstream>

#include "input/event_records.h"
#include "support/captured_streams.h"

namespace qc::test {
namespace {

using platform::InputEvent;
using platform::KeyCode;
using platform::Modifier;
using platform::Modifiers;
using platform::PointerButton;
using platform::PointerButtons;
using Kind = InputEvent::Kind;
using Step = InputStep::Kind;
using nlohmann::json;

constexpr Modifiers kNone = {};
constexpr Modifiers kShift = {Modifier::shift};
constexpr Modifiers kControl = {Modifier::control};
constexpr Modifiers kAlt = {Modifier::alt};
constexpr Modifiers kSuper = {Modifier::super};
constexpr Modifiers kCapsLock = {Modifier::capsLock};

InputStep press(unsigned code) {
  return {Step::press, code};
}
InputStep release(unsigned code) {
  return {Step::release, code};
}
InputStep repeat(unsigned code) {
  return {Step::repeat, code};
}
InputStep wheel(unsigned axis, int notches) {
  return {Step::wheel, axis, notches};
}
InputStep fineWheel(unsigned axis, int units) {
  return {Step::highResolutionWheel, axis, units};
}
InputStep dropped(std::vector<unsigned> heldAfter) {
  return {Step::dropped, 0, 0, std::move(heldAfter)};
}
InputStep move() {
  return {Step::move};
}

InputEvent event(Kind kind) {
  InputEvent made;
  made.kind = kind;
  made.location = kCasePointer;
  return made;
}

InputEvent key(Kind kind, KeyCode code, Modifiers modifiers = kNone, bool isRepeat = false) {
  InputEvent made = event(kind);
  made.key = code;
  made.modifiers = modifiers;
  made.isRepeat = isRepeat;
  return made;
}

InputEvent modifierKey(Kind kind, KeyCode code, Modifier actsAs, Modifiers modifiers,
                       bool isRepeat = false) {
  InputEvent made = key(kind, code, modifiers, isRepeat);
  made.actsAs = actsAs;
  return made;
}

InputEvent button(Kind kind, PointerButton which, PointerButtons held) {
  InputEvent made = event(kind);
  made.button = which;
  made.heldButtons = held;
  return made;
}

InputEvent moved(PointerButtons held = {}) {
  InputEvent made = event(Kind::pointerMoved);
  made.heldButtons = held;
  return made;
}

InputEvent scroll(double dx, double dy) {
  InputEvent made = event(Kind::scrolled);
  made.scrollX = dx;
  made.scrollY = dy;
  return made;
}

// "modifiers" as meta, ctrl, alt, shift.
json keyRecord(const char* type, const char* category, std::array<int, 4> modifiers,
               const char* label = nullptr, bool isRepeat = false) {
  json record = {{"type", type},
                 {"keyCategory", category},
                 {"modifiers",
                  {{"meta", modifiers[0]},
                   {"ctrl", modifiers[1]},
                   {"alt", modifiers[2]},
                   {"shift", modifiers[3]}}},
                 {"repeat", isRepeat}};
  if (label) record["keyLabel"] = label;
  return record;
}

json pointerRecord(const char* type, const char* buttonName = nullptr) {
  json record = {
      {"type", type}, {"x", kCasePointer.x}, {"y", kCasePointer.y}, {"cursorType", "default"}};
  if (buttonName) record["button"] = buttonName;
  return record;
}

json scrollRecord(double dx, double dy) {
  json record = pointerRecord("scroll");
  record["deltaX"] = dx;
  record["deltaY"] = dy;
  return record;
}

constexpr std::array<int, 4> kPlain = {0, 0, 0, 0};
constexpr std::array<int, 4> kMeta = {1, 0, 0, 0};
constexpr std::array<int, 4> kCtrl = {0, 1, 0, 0};
constexpr std::array<int, 4> kAltKey = {0, 0, 1, 0};
constexpr std::array<int, 4> kShiftKey = {0, 0, 0, 1};

std::vector<InputCase> makeCases() {
  using enum Modifier;
  using enum PointerButton;
  const Kind down = Kind::keyPressed;
  const Kind up = Kind::keyReleased;
  return {
      {"typing keys without modifiers",
       {press(KEY_A), release(KEY_A), press(KEY_SPACE), release(KEY_SPACE), press(KEY_ENTER),
        release(KEY_ENTER), press(KEY_BACKSPACE), release(KEY_BACKSPACE)},
       {key(down, KEY_A), key(up, KEY_A), key(down, KEY_SPACE), key(up, KEY_SPACE),
        key(down, KEY_ENTER), key(up, KEY_ENTER), key(down, KEY_BACKSPACE), key(up, KEY_BACKSPACE)},
       {keyRecord("keydown", "character", kPlain), keyRecord("keyup", "character", kPlain),
        keyRecord("keydown", "whitespace", kPlain), keyRecord("keyup", "whitespace", kPlain),
        keyRecord("keydown", "enter", kPlain), keyRecord("keyup", "enter", kPlain),
        keyRecord("keydown", "delete", kPlain), keyRecord("keyup", "delete", kPlain)}},
      {"shift with a letter and with enter",
       {press(KEY_LEFTSHIFT), press(KEY_A), release(KEY_A), press(KEY_ENTER), release(KEY_ENTER),
        release(KEY_LEFTSHIFT)},
       {modifierKey(down, KEY_LEFTSHIFT, shift, kShift), key(down, KEY_A, kShift),
        key(up, KEY_A, kShift), key(down, KEY_ENTER, kShift), key(up, KEY_ENTER, kShift),
        modifierKey(up, KEY_LEFTSHIFT, shift, kNone)},
       {keyRecord("keydown", "modifier", kShiftKey, "Shift"),
        keyRecord("keydown", "character", kShiftKey), keyRecord("keyup", "character", kShiftKey),
        keyRecord("keydown", "enter", kShiftKey, "Enter"),
        keyRecord("keyup", "enter", kShiftKey, "Enter"),
        keyRecord("keyup", "modifier", kPlain, "Shift")}},
      {"control shortcut",
       {press(KEY_RIGHTCTRL), press(KEY_C), release(KEY_C), release(KEY_RIGHTCTRL)},
       {modifierKey(down, KEY_RIGHTCTRL, control, kControl), key(down, KEY_C, kControl),
        key(up, KEY_C, kControl), modifierKey(up, KEY_RIGHTCTRL, control, kNone)},
       {keyRecord("keydown", "modifier", kCtrl, "Ctrl"),
        keyRecord("keydown", "shortcut", kCtrl, "C"), keyRecord("keyup", "shortcut", kCtrl, "C"),
        keyRecord("keyup", "modifier", kPlain, "Ctrl")}},
      {"alt shortcut",
       {press(KEY_LEFTALT), press(KEY_TAB), release(KEY_TAB), release(KEY_LEFTALT)},
       {modifierKey(down, KEY_LEFTALT, alt, kAlt), key(down, KEY_TAB, kAlt), key(up, KEY_TAB, kAlt),
        modifierKey(up, KEY_LEFTALT, alt, kNone)},
       {keyRecord("keydown", "modifier", kAltKey, "Option"),
        keyRecord("keydown", "shortcut", kAltKey, "Tab"),
        keyRecord("keyup", "shortcut", kAltKey, "Tab"),
        keyRecord("keyup", "modifier", kPlain, "Option")}},
      {"super shortcut",
       {press(KEY_LEFTMETA), press(KEY_S), release(KEY_S), release(KEY_LEFTMETA)},
       {modifierKey(down, KEY_LEFTMETA, super, kSuper), key(down, KEY_S, kSuper),
        key(up, KEY_S, kSuper), modifierKey(up, KEY_LEFTMETA, super, kNone)},
       {keyRecord("keydown", "modifier", kMeta, "Cmd"),
        keyRecord("keydown", "shortcut", kMeta, "S"), keyRecord("keyup", "shortcut", kMeta, "S"),
        keyRecord("keyup", "modifier", kPlain, "Cmd")}},
      {"navigation and system keys",
       {press(KEY_LEFT), release(KEY_LEFT), press(KEY_ESC), release(KEY_ESC), press(KEY_F1),
        release(KEY_F1)},
       {key(down, KEY_LEFT), key(up, KEY_LEFT), key(down, KEY_ESC), key(up, KEY_ESC),
        key(down, KEY_F1), key(up, KEY_F1)},
       {keyRecord("keydown", "navigation", kPlain, "Left"),
        keyRecord("keyup", "navigation", kPlain, "Left"),
        keyRecord("keydown", "system", kPlain, "Esc"), keyRecord("keyup", "system", kPlain, "Esc"),
        keyRecord("keydown", "system", kPlain, "F1"), keyRecord("keyup", "system", kPlain, "F1")}},
      // Keys are reported by their position, whatever the layout puts there.
      {"keys without letters",
       {press(KEY_SYSRQ), release(KEY_SYSRQ), press(KEY_SCROLLLOCK), release(KEY_SCROLLLOCK),
        press(KEY_PAUSE), release(KEY_PAUSE), press(KEY_KP1), release(KEY_KP1), press(KEY_INSERT),
        release(KEY_INSERT), press(KEY_PAGEDOWN), release(KEY_PAGEDOWN)},
       {key(down, KEY_SYSRQ), key(up, KEY_SYSRQ), key(down, KEY_SCROLLLOCK),
        key(up, KEY_SCROLLLOCK), key(down, KEY_PAUSE), key(up, KEY_PAUSE), key(down, KEY_KP1),
        key(up, KEY_KP1), key(down, KEY_INSERT), key(up, KEY_INSERT), key(down, KEY_PAGEDOWN),
        key(up, KEY_PAGEDOWN)},
       {keyRecord("keydown", "system", kPlain, "F13"), keyRecord("keyup", "system", kPlain, "F13"),
        keyRecord("keydown", "system", kPlain, "F14"), keyRecord("keyup", "system", kPlain, "F14"),
        keyRecord("keydown", "system", kPlain, "F15"), keyRecord("keyup", "system", kPlain, "F15"),
        keyRecord("keydown", "character", kPlain), keyRecord("keyup", "character", kPlain),
        keyRecord("keydown", "navigation", kPlain, "Help"),
        keyRecord("keyup", "navigation", kPlain, "Help"),
        keyRecord("keydown", "navigation", kPlain, "Page Down"),
        keyRecord("keyup", "navigation", kPlain, "Page Down")}},
      // control stays while the other control key is held.
      {"both control keys",
       {press(KEY_LEFTCTRL), press(KEY_RIGHTCTRL), release(KEY_LEFTCTRL), release(KEY_RIGHTCTRL)},
       {modifierKey(down, KEY_LEFTCTRL, control, kControl),
        modifierKey(down, KEY_RIGHTCTRL, control, kControl),
        modifierKey(up, KEY_LEFTCTRL, control, kControl),
        modifierKey(up, KEY_RIGHTCTRL, control, kNone)},
       {keyRecord("keydown", "modifier", kCtrl, "Ctrl"),
        keyRecord("keydown", "modifier", kCtrl, "Ctrl"),
        keyRecord("keydown", "modifier", kCtrl, "Ctrl"),
        keyRecord("keyup", "modifier", kPlain, "Ctrl")}},
      // Caps Lock changes when its key goes down, and is no member of "modifiers".
      {"caps lock on and off",
       {press(KEY_CAPSLOCK), release(KEY_CAPSLOCK), press(KEY_A), release(KEY_A),
        press(KEY_CAPSLOCK), release(KEY_CAPSLOCK)},
       {modifierKey(down, KEY_CAPSLOCK, capsLock, kCapsLock),
        modifierKey(up, KEY_CAPSLOCK, capsLock, kCapsLock), key(down, KEY_A, kCapsLock),
        key(up, KEY_A, kCapsLock), modifierKey(down, KEY_CAPSLOCK, capsLock, kNone),
        modifierKey(up, KEY_CAPSLOCK, capsLock, kNone)},
       {keyRecord("keydown", "modifier", kPlain, "Caps Lock"),
        keyRecord("keydown", "character", kPlain), keyRecord("keyup", "character", kPlain),
        keyRecord("keyup", "modifier", kPlain, "Caps Lock")}},
      // X11 repeats a key only by its own timer; its tests hold a key for it.
      {"held key repeats",
       {press(KEY_DOWN), repeat(KEY_DOWN), repeat(KEY_DOWN), release(KEY_DOWN)},
       {key(down, KEY_DOWN), key(down, KEY_DOWN, kNone, true), key(down, KEY_DOWN, kNone, true),
        key(up, KEY_DOWN)},
       {keyRecord("keydown", "navigation", kPlain, "Down"),
        keyRecord("keydown", "navigation", kPlain, "Down", true),
        keyRecord("keydown", "navigation", kPlain, "Down", true),
        keyRecord("keyup", "navigation", kPlain, "Down")},
       true},
      // A held modifier changes nothing by repeating.
      {"held shift repeats without records",
       {press(KEY_RIGHTSHIFT), repeat(KEY_RIGHTSHIFT), release(KEY_RIGHTSHIFT)},
       {modifierKey(down, KEY_RIGHTSHIFT, shift, kShift),
        modifierKey(down, KEY_RIGHTSHIFT, shift, kShift, true),
        modifierKey(up, KEY_RIGHTSHIFT, shift, kNone)},
       {keyRecord("keydown", "modifier", kShiftKey, "Shift"),
        keyRecord("keyup", "modifier", kPlain, "Shift")},
       true},
      {"release without a press",
       {press(KEY_A), release(KEY_A), release(KEY_A)},
       {key(down, KEY_A), key(up, KEY_A)},
       {keyRecord("keydown", "character", kPlain), keyRecord("keyup", "character", kPlain)}},
      // The middle and other buttons give no record of their own.
      {"every button with what is held",
       {press(BTN_LEFT), press(BTN_RIGHT), release(BTN_LEFT), press(BTN_MIDDLE), release(BTN_RIGHT),
        release(BTN_MIDDLE), press(BTN_SIDE), release(BTN_SIDE)},
       {button(Kind::buttonPressed, left, {left}),
        button(Kind::buttonPressed, right, {left, right}),
        button(Kind::buttonReleased, left, {right}),
        button(Kind::buttonPressed, middle, {right, middle}),
        button(Kind::buttonReleased, right, {middle}), button(Kind::buttonReleased, middle, {}),
        button(Kind::buttonPressed, other, {other}), button(Kind::buttonReleased, other, {})},
       {pointerRecord("mousedown", "left"), pointerRecord("mousedown", "right"),
        pointerRecord("mouseup", "left"), pointerRecord("mouseup", "right")}},
      {"wheel up, down, right and left",
       {wheel(REL_WHEEL, 1), wheel(REL_WHEEL, -1), wheel(REL_HWHEEL, 1), wheel(REL_HWHEEL, -1)},
       {scroll(0, 1), scroll(0, -1), scroll(-1, 0), scroll(1, 0)},
       {scrollRecord(0, 1), scrollRecord(0, -1), scrollRecord(-1, 0), scrollRecord(1, 0)}},
      // The low-resolution notches beside them are not counted again.
      {"high-resolution wheel notches",
       {fineWheel(REL_WHEEL_HI_RES, 120), fineWheel(REL_WHEEL_HI_RES, -120),
        fineWheel(REL_HWHEEL_HI_RES, 120)},
       {scroll(0, 1), scroll(0, -1), scroll(-1, 0)},
       {scrollRecord(0, 1), scrollRecord(0, -1), scrollRecord(-1, 0)}},
      {"high-resolution wheel parts of a notch",
       {fineWheel(REL_WHEEL_HI_RES, 30), fineWheel(REL_WHEEL_HI_RES, 90)},
       {scroll(0, 0.25), scroll(0, 0.75)},
       {scrollRecord(0, 0.25), scrollRecord(0, 0.75)},
       true},
      // A drag is a move while the left or right button is held; with only
      // other buttons held it gives no record.
      {"moves and drags",
       {move(), press(BTN_LEFT), move(), release(BTN_LEFT), press(BTN_MIDDLE), move(),
        release(BTN_MIDDLE), press(BTN_RIGHT), move(), release(BTN_RIGHT)},
       {moved(), button(Kind::buttonPressed, left, {left}), moved({left}),
        button(Kind::buttonReleased, left, {}), button(Kind::buttonPressed, middle, {middle}),
        moved({middle}), button(Kind::buttonReleased, middle, {}),
        button(Kind::buttonPressed, right, {right}), moved({right}),
        button(Kind::buttonReleased, right, {})},
       {pointerRecord("move"), pointerRecord("mousedown", "left"), pointerRecord("move"),
        pointerRecord("mouseup", "left"), pointerRecord("mousedown", "right"),
        pointerRecord("move"), pointerRecord("mouseup", "right")},
       true},
      // The device's state after the drop says what changed meanwhile.
      {"keys changed while events were dropped",
       {press(KEY_LEFTCTRL), press(KEY_A), dropped({KEY_B}), release(KEY_B), press(KEY_C),
        release(KEY_C)},
       {modifierKey(down, KEY_LEFTCTRL, control, kControl), key(down, KEY_A, kControl),
        modifierKey(up, KEY_LEFTCTRL, control, kNone), key(up, KEY_A), key(down, KEY_B),
        key(up, KEY_B), key(down, KEY_C), key(up, KEY_C)},
       {keyRecord("keydown", "modifier", kCtrl, "Ctrl"),
        keyRecord("keydown", "shortcut", kCtrl, "A"),
        keyRecord("keyup", "modifier", kPlain, "Ctrl"), keyRecord("keyup", "character", kPlain),
        keyRecord("keydown", "character", kPlain), keyRecord("keyup", "character", kPlain),
        keyRecord("keydown", "character", kPlain), keyRecord("keyup", "character", kPlain)},
       true},
  };
}

std::string describe(const InputEvent& e) {
  std::ostringstream out;
  out << "{kind " << static_cast<int>(e.kind) << " at (" << e.location.x << "," << e.location.y
      << ") button " << static_cast<int>(e.button) << " held";
  for (auto b :
       {PointerButton::left, PointerButton::right, PointerButton::middle, PointerButton::other}) {
    if (e.heldButtons.contains(b)) out << " " << static_cast<int>(b);
  }
  out << " scroll " << e.scrollX << "/" << e.scrollY << " key " << e.key << " as "
      << (e.actsAs ? static_cast<int>(*e.actsAs) : -1) << " modifiers";
  for (auto m :
       {Modifier::shift, Modifier::control, Modifier::alt, Modifier::super, Modifier::capsLock}) {
    if (e.modifiers.contains(m)) out << " " << static_cast<int>(m);
  }
  out << " repeat " << e.isRepeat << "}";
  return out.str();
}

bool sameEvent(const InputEvent& a, const InputEvent& b) {
  const bool isButton = a.kind == Kind::buttonPressed || a.kind == Kind::buttonReleased;
  const bool isKey = a.kind == Kind::keyPressed || a.kind == Kind::keyReleased;
  return a.kind == b.kind && a.location.x == b.location.x && a.location.y == b.location.y &&
         (!isButton || a.button == b.button) && a.heldButtons == b.heldButtons &&
         a.scrollX == b.scrollX && a.scrollY == b.scrollY && (!isKey || a.key == b.key) &&
         a.isRepeat == b.isRepeat && a.actsAs == b.actsAs && a.modifiers == b.modifiers;
}

std::vector<json> recordsOf(const std::vector<InputEvent>& events) {
  CapturedStreams streams;
  EventRecords records;
  for (const InputEvent& e : events) records.write(e, "default");
  std::vector<json> written;
  std::istringstream lines(streams.out());
  for (std::string line; std::getline(lines, line);) {
    json record = json::parse(line);
    EXPECT_TRUE(record["timestamp"].is_number_integer()) << line;
    record.erase("timestamp");
    written.push_back(std::move(record));
  }
  return written;
}

}  // namespace

std::string describe(const std::vector<InputEvent>& events) {
  std::string text;
  for (const auto& e : events) text += describe(e) + "\n";
  return text;
}

const std::vector<InputCase>& inputCases() {
  static const std::vector<InputCase> cases = makeCases();
  return cases;
}

void expectCaseResults(const InputCase& inputCase, const std::vector<InputEvent>& events) {
  SCOPED_TRACE(inputCase.name + "; delivered:\n" + describe(events));
  ASSERT_EQ(events.size(), inputCase.events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_TRUE(sameEvent(events[i], inputCase.events[i]))
        << "event " << i << " expected " << describe(inputCase.events[i]);
  }
  const std::vector<json> written = recordsOf(events);
  ASSERT_EQ(written.size(), inputCase.records.size());
  for (size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i], inputCase.records[i]) << "record " << i;
  }
}

}  // namespace qc::test
