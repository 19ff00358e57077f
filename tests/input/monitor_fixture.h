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

inline platform::TapEvent tapEvent(uint32_t type, platform::Point location = {}) {
  platform::TapEvent event;
  event.type = type;
  event.location = location;
  return event;
}

inline platform::TapEvent keyEvent(uint32_t type, int64_t keyCode, uint64_t flags,
                                   int64_t autorepeat = 0) {
  platform::TapEvent event;
  event.type = type;
  event.keyCode = keyCode;
  event.flags = flags;
  event.autorepeat = autorepeat;
  return event;
}

// A monitor on the simulated platform, with both standard streams captured.
class MonitorTest : public ::testing::Test {
 protected:
  ~MonitorTest() override {
    // A started monitor is kept alive by its module; never let it outlive the platform.
    monitor->stop();
  }

  std::vector<nlohmann::json> records() { return recordsWithoutTimestamps(streams.out()); }

  sim::SimPlatform platform;
  platform::MainQueue mainQueue;
  CapturedStreams streams;
  std::shared_ptr<EventMonitor> monitor = std::make_shared<EventMonitor>(platform, mainQueue);
};

}  // namespace qc::test
