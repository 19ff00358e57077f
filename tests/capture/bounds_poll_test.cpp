#include "capture/bounds_poll.h"

#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"

namespace qc {
namespace {

const platform::Rect kStartBounds{100, 50, 800, 600};

class BoundsPollTest : public test::EngineTest {
 protected:
  void SetUp() override {
    setScale(2.0);
    setWindowBounds(kStartBounds);
  }
  void setWindowBounds(std::optional<platform::Rect> bounds) {
    platform::WindowDescription window;
    window.bounds = bounds;
    platform.windows.setWindow(42, window);
  }
  void setScale(double scale) {
    const platform::Screen screen{{0, 0, 1920, 1080}, 1u, scale};
    platform.screensSim.set({screen}, screen);
  }
  // A poll that has reported the start bounds at scale 2; ticked by hand.
  BoundsPoll makePoll() {
    return BoundsPoll(mainQueue, platform.windows, platform.screensSim, 42, {kStartBounds, 2.0});
  }
  // What standard output received since the last call.
  std::string newOut() {
    const std::string all = out();
    const std::string fresh = all.substr(outSeen_);
    outSeen_ = all.size();
    return fresh;
  }

 private:
  size_t outSeen_ = 0;
};

std::string boundsRecord(const std::string& values) {
  return "{\"type\":\"bounds\"," + values + "}\n";
}

TEST_F(BoundsPollTest, ATickReportsOnlyMovesOfHalfAPointOrScaleChangesOfOneHundredth) {
  const struct {
    const char* name;
    std::optional<platform::Rect> bounds;
    double scale;
    std::string record;
  } cases[] = {
      {"unchanged", kStartBounds, 2.0, ""},
      {"0.4 in x", platform::Rect{100.4, 50, 800, 600}, 2.0, ""},
      {"0.5 in x", platform::Rect{100.5, 50, 800, 600}, 2.0,
       boundsRecord("\"x\":100.5,\"y\":50.0,\"width\":800.0,\"height\":600.0,\"scaleFactor\":2.0")},
      {"0.49 in width, -0.49 in y", platform::Rect{100, 49.51, 800.49, 600}, 2.0, ""},
      {"0.5 in height", platform::Rect{100, 50, 800, 599.5}, 2.0,
       boundsRecord("\"x\":100.0,\"y\":50.0,\"width\":800.0,\"height\":599.5,\"scaleFactor\":2.0")},
      {"scale 2.0 to 1.0", kStartBounds, 1.0,
       boundsRecord("\"x\":100.0,\"y\":50.0,\"width\":800.0,\"height\":600.0,\"scaleFactor\":1.0")},
      {"scale 2.0 to 2.005", kStartBounds, 2.005, ""},
      {"window gone", std::nullopt, 1.0, ""},
      {"zero width", platform::Rect{300, 300, 0, 600}, 1.0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoundsPoll poll = makePoll();
    setWindowBounds(c.bounds);
    setScale(c.scale);
    poll.tick();
    EXPECT_EQ(newOut(), c.record);
    // What was reported is the new reference; the next tick finds no change.
    poll.tick();
    EXPECT_EQ(newOut(), "");
  }
}

TEST_F(BoundsPollTest, SmallMovesAreMeasuredFromTheLastReportedBounds) {
  BoundsPoll poll = makePoll();
  setWindowBounds(platform::Rect{100.3, 50, 800, 600});
  poll.tick();
  setWindowBounds(platform::Rect{100.6, 50, 800, 600});
  poll.tick();
  EXPECT_EQ(newOut(), boundsRecord("\"x\":100.6,\"y\":50.0,\"width\":800.0,\"height\":600.0,"
                                   "\"scaleFactor\":2.0"));
  // A window that comes back after being gone is compared with what was last reported.
  setWindowBounds(std::nullopt);
  poll.tick();
  setWindowBounds(platform::Rect{100.6, 50, 800, 600});
  poll.tick();
  EXPECT_EQ(newOut(), "");
}

TEST_F(BoundsPollTest, AWindowCaptureTicksOnTheMainQueueUntilItStops) {
  startRecording(test::windowCapture(42));
  EXPECT_EQ(newOut(), boundsRecord("\"x\":100.0,\"y\":50.0,\"width\":800.0,\"height\":600.0,"
                                   "\"scaleFactor\":2.0"));
  // Ticks that find the window where it was write nothing.
  const int queries = platform.windows.singleWindowQueries;
  ASSERT_TRUE(runMainUntil([&] { return platform.windows.singleWindowQueries >= queries + 2; }));
  EXPECT_EQ(newOut(), "");

  setWindowBounds(platform::Rect{0, 0, 640, 480});
  std::string record;
  ASSERT_TRUE(runMainUntil([&] {
    record += newOut();
    return !record.empty();
  }));
  EXPECT_EQ(record, boundsRecord("\"x\":0.0,\"y\":0.0,\"width\":640.0,\"height\":480.0,"
                                 "\"scaleFactor\":2.0"));
  // Pausing the recording does not pause the poll.
  engine->pause();
  setWindowBounds(platform::Rect{10, 0, 640, 480});
  record.clear();
  ASSERT_TRUE(runMainUntil([&] {
    record += newOut();
    return !record.empty();
  }));
}

TEST_F(BoundsPollTest, ADisplayCaptureHasNoPoll) {
  startRecording();
  EXPECT_FALSE(windowBoundsPolledWithin(std::chrono::milliseconds(300)));
  EXPECT_EQ(platform.windows.singleWindowQueries, 0);
}

}  // namespace
}  // namespace qc
