#include "input/event_monitor.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <string>
#include <vector>

#include "monitor_fixture.h"

namespace qc {
namespace {

using namespace platform;
using Kind = InputEvent::Kind;
using test::buttonEvent;
using test::keyEvent;
using test::modifierKeyEvent;
using test::pointerEvent;
using Calls = std::vector<std::string>;
using Json = nlohmann::json;

constexpr const char* kZeroSummary =
    "[EventMonitor] summary: move=0 down=0 up=0 scroll=0 keydown=0 keyup=0\n";

class EventMonitorTest : public test::MonitorTest {
 protected:
  void setIBeamAsCurrentCursor() {
    platform.cursorsSim.standard[StandardCursor::text] =
        sim::makeCursor("ibeam", CursorImage{{9, 18}, {1}}, {4, 9});
    platform.cursorsSim.current =
        std::make_shared<const Cursor>(platform.cursorsSim.standard[StandardCursor::text]);
  }
  // Runs the main queue until a record is written; the bound only keeps a
  // broken timer from hanging the test.
  void runUntilRecord() {
    for (int slice = 0; slice < 1000 && streams.out().empty(); ++slice) {
      mainQueue.runFor(std::chrono::milliseconds(5));
    }
  }
  // One event of each kind that gives a record.
  void sendOneOfEach() {
    InputEvent scroll = pointerEvent(Kind::scrolled);
    scroll.scrollY = 1;
    for (const InputEvent& event :
         {buttonEvent(Kind::buttonPressed, PointerButton::left),
          buttonEvent(Kind::buttonReleased, PointerButton::left), pointerEvent(Kind::pointerMoved),
          scroll, keyEvent(Kind::keyPressed, KEY_A),
          modifierKeyEvent(Kind::keyReleased, KEY_LEFTSHIFT, Modifier::shift, {})}) {
      platform.taps.send(event);
    }
  }
};

TEST_F(EventMonitorTest, ConstructedIdle) {
  EXPECT_TRUE(platform.taps.calls.empty());
  EXPECT_EQ(platform.cursorsSim.currentQueries, 0);
}

TEST_F(EventMonitorTest, StartStartsTheTapThenThePoll) {
  setIBeamAsCurrentCursor();
  monitor->start();
  EXPECT_EQ(platform.taps.calls, (Calls{"start"}));
  EXPECT_EQ(streams.err(), "[EventMonitor] CGEventTap enabled\n");
  EXPECT_NE(platform.taps.live, nullptr);
  runUntilRecord();
  EXPECT_EQ(records(),
            (std::vector<Json>{{{"type", "move"}, {"x", 0}, {"y", 0}, {"cursorType", "text"}}}));
}

TEST_F(EventMonitorTest, TapThatCannotStartStillPollsTheCursorAndSummarisesZeros) {
  platform.taps.failure = Error{"SimInput", 1, "no input on this desktop"};
  setIBeamAsCurrentCursor();
  monitor->start();
  EXPECT_EQ(streams.err(),
            "[EventMonitor] CGEventTapCreate failed \xE2\x80\x94 no cursor events will be "
            "emitted\n");
  EXPECT_EQ(platform.taps.live, nullptr);

  runUntilRecord();
  const auto records = this->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["cursorType"], "text");

  monitor->stop();
  EXPECT_TRUE(streams.err().ends_with(kZeroSummary));
  EXPECT_EQ(platform.taps.calls, (Calls{"start"}));
}

TEST_F(EventMonitorTest, StopSummarisesFirstThenReleasesTheTapAndEndsThePoll) {
  monitor->start();
  auto repeat = [&](int times, const InputEvent& event) {
    for (int i = 0; i < times; ++i) platform.taps.send(event);
  };
  repeat(1, pointerEvent(Kind::pointerMoved));
  repeat(2, buttonEvent(Kind::buttonPressed, PointerButton::right));
  repeat(3, buttonEvent(Kind::buttonReleased, PointerButton::left));
  repeat(4, pointerEvent(Kind::scrolled));
  repeat(5, keyEvent(Kind::keyPressed, KEY_A));
  repeat(6, modifierKeyEvent(Kind::keyReleased, KEY_LEFTCTRL, Modifier::control, {}));

  const std::string summary =
      "[EventMonitor] summary: move=1 down=2 up=3 scroll=4 keydown=5 keyup=6\n";
  Calls observed;
  platform.taps.onCall = [&](const std::string& call) {
    observed.push_back(call);
    EXPECT_TRUE(streams.err().ends_with(summary)) << call;
  };
  monitor->stop();
  EXPECT_EQ(observed, (Calls{"release"}));
  const int queries = platform.cursorsSim.currentQueries;
  mainQueue.runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(platform.cursorsSim.currentQueries, queries);

  // A second stop repeats the summary and finds nothing to release.
  platform.taps.onCall = nullptr;
  monitor->stop();
  EXPECT_TRUE(streams.err().ends_with(summary + summary));
  EXPECT_EQ(observed.size(), 1u);
}

TEST_F(EventMonitorTest, PausedMonitorIsSilentAndCountsNothing) {
  setIBeamAsCurrentCursor();
  monitor->start();
  monitor->pause();
  sendOneOfEach();
  mainQueue.runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(streams.out(), "");
  EXPECT_EQ(platform.cursorsSim.currentQueries, 0);
  // The tap stays started throughout.
  EXPECT_EQ(platform.taps.calls, (Calls{"start"}));

  monitor->resume();
  runUntilRecord();
  EXPECT_EQ(records().size(), 1u);
  platform.taps.send(pointerEvent(Kind::pointerMoved, {4, 5}));
  // Tap records carry the shape the poll found.
  EXPECT_EQ(records().back(), (Json{{"type", "move"}, {"x", 4}, {"y", 5}, {"cursorType", "text"}}));
  monitor->stop();
  EXPECT_TRUE(streams.err().ends_with(
      "[EventMonitor] summary: move=1 down=0 up=0 scroll=0 keydown=0 keyup=0\n"));
}

TEST_F(EventMonitorTest, NothingRunsAfterStop) {
  setIBeamAsCurrentCursor();
  monitor->start();
  monitor->stop();
  EXPECT_EQ(platform.taps.live, nullptr);
  sendOneOfEach();
  const int queries = platform.cursorsSim.currentQueries;
  mainQueue.runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(platform.cursorsSim.currentQueries, queries);
  EXPECT_EQ(streams.out(), "");
}

}  // namespace
}  // namespace qc
