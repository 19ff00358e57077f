#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/input/raw_input_event_source.h"
#include "platform/main_queue.h"
#include "support/virtual_desktop.h"

namespace qc {
namespace {

using linux_desktop::DeviceEvent;
using Kind = DeviceEvent::Kind;

// The fallback for displays without RECORD (which Xvfb cannot leave out
// without XTEST): raw events carry no position, so the source asks for it.
TEST(RawInputEventSourceTest, ReportsButtonsAndKeysWithThePointerPosition) {
  test::VirtualDesktop desktop(test::VirtualDesktop::Options{});
  setenv("DISPLAY", desktop.display().c_str(), 1);
  platform::MainQueue queue;
  auto source = linux_desktop::makeRawInputEventSource(queue.context());
  ASSERT_NE(source, nullptr);
  std::vector<DeviceEvent> events;
  ASSERT_TRUE(source->start([&](const DeviceEvent& event) { events.push_back(event); }));
  desktop.run({"xdotool", "mousemove", "120", "130"});

  struct Step {
    std::vector<std::string> xdotoolArguments;
    std::vector<Kind> kinds;
    unsigned detail;
  };
  // X key code 38 is the A key.
  const std::vector<Step> steps = {
      {{"click", "3"}, {Kind::buttonDown, Kind::buttonUp}, 3},
      {{"click", "4"}, {Kind::buttonDown, Kind::buttonUp}, 4},
      {{"key", "a"}, {Kind::keyDown, Kind::keyUp}, 38},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.xdotoolArguments.front() + " " + step.xdotoolArguments.back());
    events.clear();
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), step.xdotoolArguments.begin(), step.xdotoolArguments.end());
    desktop.run(command);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events.size() < step.kinds.size() && std::chrono::steady_clock::now() < deadline) {
      queue.runFor(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(events.size(), step.kinds.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, step.kinds[i]);
      EXPECT_EQ(events[i].detail, step.detail);
      if (step.detail == 38) {
        EXPECT_FALSE(events[i].rootPosition);
      } else {
        ASSERT_TRUE(events[i].rootPosition);
        EXPECT_EQ(events[i].rootPosition->x, 120);
        EXPECT_EQ(events[i].rootPosition->y, 130);
      }
    }
  }

  source->stop();
  events.clear();
  desktop.run({"xdotool", "click", "1"});
  queue.runFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace qc
