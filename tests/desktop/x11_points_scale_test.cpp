#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "desktop/tap_recorder.h"
#include "platform/linux/input/x11_input_taps.h"
#include "platform/linux/x11/x11_cursors.h"
#include "platform/linux/x11/x11_screens.h"
#include "platform/linux/x11/x11_window_list.h"

namespace qc {
namespace {

using namespace std::chrono_literals;

// At Xft.dpi 192 one point is two pixels: every position and size is halved.
TEST(X11PointsScaleTest, PositionsAndCursorSizesAreInPoints) {
  test::VirtualDesktop desktop(test::VirtualDesktop::Options{});
  setenv("DISPLAY", desktop.display().c_str(), 1);
  ASSERT_EQ(desktop.run({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"}), 0);

  platform::MainQueue queue;
  auto taps = linux_desktop::makeX11InputTaps(queue);
  test::TapRecorder recorder(queue, *taps);
  ASSERT_TRUE(recorder.started()) << recorder.failure();
  desktop.run({"xdotool", "mousemove", "200", "300"});
  ASSERT_TRUE(recorder.serveUntilCount(1));
  const auto& events = recorder.events();
  EXPECT_EQ(events[0].location.x, 100);
  EXPECT_EQ(events[0].location.y, 150);

  auto cursors = linux_desktop::makeX11Cursors();
  auto& client = desktop.spawn({std::string(QC_TEST_CLIENTS_DIR) + "/cursor_window", "400", "400",
                                "100", "100", "unnamed-9x18"});
  ASSERT_TRUE(client.waitForStdout("ready", 10s));
  const auto before = cursors->currentCursor();
  desktop.run({"xdotool", "mousemove", "450", "420"});
  auto shown = before;
  for (int attempt = 0; attempt < 100 && shown == before; ++attempt) {
    std::this_thread::sleep_for(20ms);
    shown = cursors->currentCursor();
  }
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->image);
  EXPECT_EQ(shown->image->size.width, 4.5);
  EXPECT_EQ(shown->image->size.height, 9);
  EXPECT_EQ(shown->hotSpot.x, 2);
  EXPECT_EQ(shown->hotSpot.y, 4.5);
  const platform::Point location = cursors->pointerLocation();
  EXPECT_EQ(location.x, 225);
  EXPECT_EQ(location.y, (720 - 420) / 2.0);
}

void expectRect(const platform::Rect& actual, const platform::Rect& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
}

// Two monitors stacked on a 1280x1440 root, the lower one primary: positions
// are measured from the primary's top-left (so the upper monitor lies at
// negative y), and the cursor poll from its bottom edge.
TEST(X11PointsScaleTest, PositionsAreRelativeToThePrimaryMonitor) {
  test::VirtualDesktop desktop(test::VirtualDesktop::Options{.width = 1280, .height = 1440});
  setenv("DISPLAY", desktop.display().c_str(), 1);
  ASSERT_EQ(desktop.run({"xrandr", "--setmonitor", "upper", "1280/340x720/190+0+0", "screen"}), 0);
  ASSERT_EQ(desktop.run({"xrandr", "--setmonitor", "*lower", "1280/340x720/190+0+720", "none"}), 0);

  auto screens = linux_desktop::makeX11Screens();
  const auto all = screens->screens();
  ASSERT_EQ(all.size(), 2u);
  const auto main = screens->primaryScreen();
  ASSERT_TRUE(main);
  expectRect(main->bounds, {0, 0, 1280, 720});
  const platform::Screen& upper = all[0].id == main->id ? all[1] : all[0];
  expectRect(upper.bounds, {0, -720, 1280, 720});

  platform::MainQueue queue;
  auto taps = linux_desktop::makeX11InputTaps(queue);
  test::TapRecorder recorder(queue, *taps);
  ASSERT_TRUE(recorder.started()) << recorder.failure();
  desktop.run({"xdotool", "mousemove", "500", "1000"});
  desktop.run({"xdotool", "click", "1"});
  desktop.run({"xdotool", "mousemove", "500", "550"});
  ASSERT_TRUE(recorder.serveUntilCount(4));
  const auto& events = recorder.events();
  EXPECT_EQ(events[1].kind, platform::InputEvent::Kind::buttonPressed);
  EXPECT_EQ(events[1].location.x, 500);
  EXPECT_EQ(events[1].location.y, 280);
  EXPECT_EQ(events[3].location.y, -170);

  // The same position from the poll: tap y and poll y add up to the height.
  desktop.run({"xdotool", "mousemove", "500", "1000"});
  const platform::Point polled = linux_desktop::makeX11Cursors()->pointerLocation();
  EXPECT_EQ(polled.x, 500);
  EXPECT_EQ(polled.y, 720 - 280);

  auto& client = desktop.spawn(
      {std::string(QC_TEST_CLIENTS_DIR) + "/colour_window", "Lower", "ff0000", "100x80+300+900"});
  ASSERT_TRUE(client.waitForStdout("shown", 10s));
  const auto windows = linux_desktop::makeX11WindowList()->onScreenWindows();
  ASSERT_TRUE(windows);
  ASSERT_EQ(windows->size(), 1u);
  ASSERT_TRUE(windows->front().bounds);
  expectRect(*windows->front().bounds, {300, 180, 100, 80});
}

}  // namespace
}  // namespace qc
