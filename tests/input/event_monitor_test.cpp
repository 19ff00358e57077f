#include "input/event_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "monitor_fixture.h"

namespace qc {
namespace {

using namespace platform;
using test::keyEvent;
using test::tapEvent;
using Calls = std::vector<std::string>;

constexpr const char* kZeroSummary =
    "[EventMonitor] summary: move=0 down=0 up=0 scroll=0 keydown=0 keyup=0\n";

class EventMonitorTest : public test::MonitorTest {
 protected:
  void setIBeamAsCurrentCursor() {
    platform.cursorsSim.standard[StandardCursor::IBeam] =
        sim::makeCursor("ibeam", sim::makeCursorImage({9, 18}, std::vector<uint8_t>{1}), {4, 9});
    platform.cursorsSim.current =
        std::make_shared<const Cursor>(platform.cursorsSim.standard[StandardCursor::IBeam]);
  }
  // Runs the main queue until a record is written; the bound only keeps a
  // broken timer from hanging the test.
  void runUntilRecord() {
    for (int slice = 0; slice < 1000 && streams.out().empty(); ++slice) {
      mainQueue.runFor(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(EventMonitorTest, ConstructedIdle) {
  EXPECT_FALSE(monitor->isPaused());
  EXPECT_EQ(monitor->eventTap(), nullptr);
  EXPECT_EQ(monitor->runLoopSource(), nullptr);
  EXPECT_EQ(monitor->cursorTimer(), nullptr);
  EXPECT_EQ(monitor->lastCursorType(), "default");
  EXPECT_TRUE(platform.taps.calls.empty());
}

TEST_F(EventMonitorTest, StartInstallsTheTapThenThePoll) {
  monitor->start();
  EXPECT_EQ(platform.taps.lastMask, 0x401cfeu);
  EXPECT_EQ(platform.taps.calls, (Calls{"create", "add", "enable"}));
  EXPECT_EQ(streams.err(), "[EventMonitor] CGEventTap enabled\n");
  EXPECT_NE(monitor->eventTap(), nullptr);
  EXPECT_NE(monitor->runLoopSource(), nullptr);
  EXPECT_NE(monitor->cursorTimer(), nullptr);
}

TEST_F(EventMonitorTest, TapFailureStillPollsTheCursorAndSummarisesZeros) {
  platform.taps.failCreation = true;
  setIBeamAsCurrentCursor();
  monitor->start();
  EXPECT_EQ(streams.err(),
            "[EventMonitor] CGEventTapCreate failed \xE2\x80\x94 no cursor events will be "
            "emitted\n");
  EXPECT_EQ(monitor->eventTap(), nullptr);
  EXPECT_EQ(monitor->runLoopSource(), nullptr);

  runUntilRecord();
  const auto records = this->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["cursorType"], "text");

  monitor->stop();
  EXPECT_TRUE(streams.err().ends_with(kZeroSummary));
  EXPECT_EQ(monitor->cursorTimer(), nullptr);
  EXPECT_EQ(platform.taps.calls, (Calls{"create"}));
}

TEST_F(EventMonitorTest, StopSummarisesFirstThenTearsDownTimerSourceTapAndReference) {
  monitor->start();
  auto repeat = [&](int times, const TapEvent& event) {
    for (int i = 0; i < times; ++i) platform.taps.send(event);
  };
  repeat(1, tapEvent(kEventMouseMoved));
  repeat(2, tapEvent(kEventRightMouseDown));
  repeat(3, tapEvent(kEventLeftMouseUp));
  repeat(4, tapEvent(kEventScrollWheel));
  repeat(5, keyEvent(kEventKeyDown, 0, 0));
  repeat(6, keyEvent(kEventFlagsChanged, 59, 0));

  const std::string summary =
      "[EventMonitor] summary: move=1 down=2 up=3 scroll=4 keydown=5 keyup=6\n";
  Calls observed;
  platform.taps.onCall = [&](const std::string& call) {
    observed.push_back(call);
    EXPECT_TRUE(streams.err().ends_with(summary)) << call;
    EXPECT_EQ(monitor->cursorTimer(), nullptr) << call;
    if (call == "disable" || call == "release") {
      EXPECT_EQ(monitor->runLoopSource(), nullptr) << call;
    }
  };
  monitor->stop();
  EXPECT_EQ(observed, (Calls{"remove", "disable", "release"}));
  EXPECT_EQ(monitor->eventTap(), nullptr);

  // A second stop repeats the summary and finds nothing to tear down.
  platform.taps.onCall = nullptr;
  monitor->stop();
  EXPECT_TRUE(streams.err().ends_with(summary + summary));
  EXPECT_EQ(observed.size(), 3u);
}

TEST_F(EventMonitorTest, StopKeepsCountersPauseAndCursorType) {
  setIBeamAsCurrentCursor();
  monitor->start();
  monitor->pollCursor();
  platform.taps.send(tapEvent(kEventMouseMoved));
  monitor->pause();
  monitor->stop();
  EXPECT_EQ(monitor->moveCount(), 1u);
  EXPECT_TRUE(monitor->isPaused());
  EXPECT_EQ(monitor->lastCursorType(), "text");
}

TEST_F(EventMonitorTest, NothingRunsAfterStop) {
  setIBeamAsCurrentCursor();
  monitor->start();
  monitor->stop();
  platform.taps.send(tapEvent(kEventLeftMouseDown));
  const int queries = platform.cursorsSim.currentQueries;
  mainQueue.runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(platform.cursorsSim.currentQueries, queries);
  EXPECT_EQ(streams.out(), "");
}

}  // namespace
}  // namespace qc
