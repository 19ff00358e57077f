#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "monitor_fixture.h"

namespace qc {
namespace {

using namespace platform;
using Json = nlohmann::json;

class CursorPollTest : public test::MonitorTest {
 protected:
  CursorPollTest() {
    uint8_t byte = 0;
    for (StandardCursor kind :
         {StandardCursor::Arrow, StandardCursor::IBeam, StandardCursor::IBeamForVerticalLayout,
          StandardCursor::PointingHand, StandardCursor::DragLink}) {
      platform.cursorsSim.standard[kind] =
          sim::makeCursor("", sim::makeCursorImage({16, 16}, std::vector<uint8_t>{++byte}), {2, 2});
    }
  }
  // The system shows a copy of a standard cursor: equal bytes, not the same object.
  void show(StandardCursor kind) {
    const Cursor& standard = platform.cursorsSim.standard[kind];
    platform.cursorsSim.current = std::make_shared<const Cursor>(
        sim::makeCursor("", sim::makeCursorImage(standard.image->size, standard.image->encoding),
                        standard.hotSpot));
  }
  Json cursorMove(const char* cursorType, double x, double y) {
    return {{"type", "move"}, {"x", x}, {"y", y}, {"cursorType", cursorType}};
  }
};

TEST_F(CursorPollTest, UnchangedCursorWritesNothing) {
  show(StandardCursor::Arrow);
  monitor->pollCursor();
  monitor->pollCursor();
  EXPECT_EQ(streams.out(), "");
  EXPECT_EQ(monitor->lastCursorType(), "default");
}

TEST_F(CursorPollTest, ArrowToIBeamWritesOneMoveAtTheBottomLeftPosition) {
  monitor->start();
  platform.cursorsSim.location = {300, 120.5};  // measured up from the bottom
  show(StandardCursor::Arrow);
  monitor->pollCursor();
  show(StandardCursor::IBeam);
  monitor->pollCursor();
  monitor->pollCursor();
  EXPECT_EQ(records(), (std::vector<Json>{cursorMove("text", 300, 120.5)}));
  EXPECT_EQ(monitor->lastCursorType(), "text");
  EXPECT_EQ(monitor->moveCount(), 0u);

  // Tap records carry the detected shape from now on.
  platform.taps.send(test::tapEvent(kEventLeftMouseDown, {300, 600}));
  EXPECT_EQ(records().back()["cursorType"], "text");
}

TEST_F(CursorPollTest, ShapesOfTheSameTypeWriteNothing) {
  const std::pair<StandardCursor, StandardCursor> sequences[] = {
      {StandardCursor::IBeam, StandardCursor::IBeamForVerticalLayout},
      {StandardCursor::PointingHand, StandardCursor::DragLink},
  };
  for (const auto& [first, second] : sequences) {
    show(first);
    monitor->pollCursor();
    const std::string before = streams.out();
    show(second);
    monitor->pollCursor();
    EXPECT_EQ(streams.out(), before);
  }
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(CursorPollTest, PausedPollDetectsNothingUntilResumed) {
  show(StandardCursor::IBeam);
  monitor->pause();
  monitor->pollCursor();
  EXPECT_EQ(platform.cursorsSim.currentQueries, 0);
  EXPECT_EQ(monitor->lastCursorType(), "default");
  EXPECT_EQ(streams.out(), "");

  monitor->resume();
  monitor->pollCursor();
  EXPECT_EQ(records(), (std::vector<Json>{cursorMove("text", 0, 0)}));
}

TEST_F(CursorPollTest, NoCurrentCursorChangesNothing) {
  show(StandardCursor::IBeam);
  monitor->pollCursor();
  platform.cursorsSim.current = nullptr;
  monitor->pollCursor();
  EXPECT_EQ(monitor->lastCursorType(), "text");
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(CursorPollTest, TheTimerPollsOnTheMainQueue) {
  show(StandardCursor::IBeam);
  monitor->start();
  // Bounded only so that a broken timer cannot hang the test.
  for (int slice = 0; slice < 1000 && streams.out().empty(); ++slice) {
    mainQueue.runFor(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(records(), (std::vector<Json>{cursorMove("text", 0, 0)}));
  EXPECT_GT(platform.cursorsSim.currentQueries, 0);
}

}  // namespace
}  // namespace qc
