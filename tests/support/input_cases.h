#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_events.h"

namespace qc::test {

// One step of a user at a keyboard or mouse, in evdev's terms, which each
// backend's test turns into its own input.
struct InputStep {
  enum class Kind {
    press,    // a key or button goes down
    release,  // and up
    repeat,   // the key sends its automatic repeat
    wheel,    // code REL_WHEEL or REL_HWHEEL turns value notches
    // code REL_WHEEL_HI_RES or REL_HWHEEL_HI_RES turns value 120ths of a
    // notch; the kernel adds the low-resolution notches where they complete
    highResolutionWheel,
    // the kernel drops events; the device then holds the keys of heldAfter
    dropped,
    // the desktop reports the pointer at kCasePointer again (devices report
    // no position)
    move,
  };
  Kind kind;
  unsigned code = 0;
  int value = 0;
  std::vector<unsigned> heldAfter = {};
};

struct InputCase {
  std::string name;
  std::vector<InputStep> steps;
  std::vector<platform::InputEvent> events;  // located at kCasePointer
  std::vector<nlohmann::json> records;       // without "timestamp"
  bool evdevOnly = false;                    // X11 has no such input
};

// Where the pointer rests in every case.
inline constexpr platform::Point kCasePointer{100, 200};

// Keys, modifiers, buttons and wheels with the input events and records they
// give, the same on every backend.
const std::vector<InputCase>& inputCases();

// The events in words, one a line, for failure messages.
std::string describe(const std::vector<platform::InputEvent>& events);

// Checks events against the case's, then their records (with the cursor type
// "default").
void expectCaseResults(const InputCase& inputCase, const std::vector<platform::InputEvent>& events);

}  // namespace qc::test
