#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "input/event_monitor.h"
#include "sim/sim_platform.h"
#include "support/captured_streams.h"

namespace qc::test {

// The records written on standard output, each checked for an integral time
// stamp where it carries one and returned without it, so cases can compare
// whole records. Members compare by name, not by order.
inline std::vector<nlohmann::json> recordsWithoutTimestamps(const std::string& out) {
  std::vector<nlohmann::json> records;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json record = nlohmann::json::parse(line);
    if (record.contains("timestamp")) {
      EXPECT_TRUE(record["timestamp"].is_number_integer()) << line;
      record.erase("timestamp");
    }
    records.push_back(std::move(record));
  }
  return records;
}

inline platform::InputEvent pointerEvent(platform::InputEvent::Kind kind,
                                         platform::Point location = {}) {
  platform::InputEvent event;
  event.kind = kind;
  event.location = location;
  return event;
}

inline platform::InputEvent buttonEvent(platform::InputEvent::Kind kind,
                                        platform::PointerButton button,
                                        platform::Point location = {}) {
  platform::InputEvent event = pointerEvent(kind, location);
  event.button = button;
  return event;
}

inline platform::InputEvent keyEvent(platform::InputEvent::Kind kind, platform::KeyCode key,
                                     platform::Modifiers modifiers = {}, bool isRepeat = false) {
  platform::InputEvent event;
  event.kind = kind;
  event.key = key;
  event.modifiers = modifiers;
  event.isRepeat = isRepeat;
  return event;
}

// A key that acts as a modifier in the layout.
inline platform::InputEvent modifierKeyEvent(platform::InputEvent::Kind kind, platform::KeyCode key,
                                             platform::Modifier actsAs,
                                             platform::Modifiers modifiers) {
  platform::InputEvent event = keyEvent(kind, key, modifiers);
  event.actsAs = actsAs;
  return event;
}

// A monitor on the simulated platform, with both standard streams captured.
class MonitorTest : public ::testing::Test {
 protected:
  std::vector<nlohmann::json> records() { return recordsWithoutTimestamps(streams.out()); }

  sim::SimPlatform platform;
  platform::MainQueue mainQueue;
  CapturedStreams streams;
  std::unique_ptr<EventMonitor> monitor = std::make_unique<EventMonitor>(platform, mainQueue);
};

}  // namespace qc::test
