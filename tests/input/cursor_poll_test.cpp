#include "input/cursor_poll.h"

#include <gtest/gtest.h>

#include <vector>

#include "monitor_fixture.h"
#include "sim/sim_input.h"

namespace qc {
namespace {

using namespace platform;
using Json = nlohmann::json;

class CursorPollTest : public ::testing::Test {
 protected:
  CursorPollTest() {
    uint8_t byte = 0;
    for (StandardCursor kind :
         {StandardCursor::arrow, StandardCursor::text, StandardCursor::verticalText,
          StandardCursor::pointer, StandardCursor::alias}) {
      cursors.standard[kind] = sim::makeCursor("", CursorImage{{16, 16}, {++byte}}, {2, 2});
    }
  }
  // The system shows a copy of a standard cursor: equal bytes, not the same object.
  void show(StandardCursor kind) {
    cursors.current = std::make_shared<const Cursor>(cursors.standard[kind]);
  }
  std::vector<Json> records() { return test::recordsWithoutTimestamps(streams.out()); }
  static Json cursorMove(const char* cursorType, double x, double y) {
    return {{"type", "move"}, {"x", x}, {"y", y}, {"cursorType", cursorType}};
  }

  test::CapturedStreams streams;
  sim::SimCursors cursors;
  CursorPoll poll{cursors};
};

TEST_F(CursorPollTest, UnchangedCursorWritesNothing) {
  show(StandardCursor::arrow);
  poll.poll();
  poll.poll();
  EXPECT_EQ(streams.out(), "");
  EXPECT_EQ(poll.cursorType(), "default");
}

TEST_F(CursorPollTest, ArrowToIBeamWritesOneMoveAtTheBottomLeftPosition) {
  cursors.location = {300, 120.5};  // measured up from the bottom
  show(StandardCursor::arrow);
  poll.poll();
  show(StandardCursor::text);
  poll.poll();
  poll.poll();
  EXPECT_EQ(records(), (std::vector<Json>{cursorMove("text", 300, 120.5)}));
  EXPECT_EQ(poll.cursorType(), "text");
}

TEST_F(CursorPollTest, ShapesOfTheSameTypeWriteNothing) {
  const std::pair<StandardCursor, StandardCursor> sequences[] = {
      {StandardCursor::text, StandardCursor::verticalText},
      {StandardCursor::pointer, StandardCursor::alias},
  };
  for (const auto& [first, second] : sequences) {
    show(first);
    poll.poll();
    const std::string before = streams.out();
    show(second);
    poll.poll();
    EXPECT_EQ(streams.out(), before);
  }
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(CursorPollTest, NoCurrentCursorChangesNothing) {
  show(StandardCursor::text);
  poll.poll();
  cursors.current = nullptr;
  poll.poll();
  EXPECT_EQ(poll.cursorType(), "text");
  EXPECT_EQ(records().size(), 1u);
}

}  // namespace
}  // namespace qc
