#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "desktop/tap_recorder.h"
#include "platform/linux/x11/x11_cursors.h"
#include "platform/linux/input/x11_event_taps.h"

namespace qc {
namespace {

using namespace std::chrono_literals;

// At Xft.dpi 192 one point is two pixels: every position and size is halved.
TEST(X11PointsScaleTest, PositionsAndCursorSizesAreInPoints) {
  test::VirtualDesktop desktop(test::VirtualDesktop::Options{});
  setenv("DISPLAY", desktop.display().c_str(), 1);
  ASSERT_EQ(desktop.run({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"}), 0);

  platform::MainQueue queue;
  auto taps = linux_desktop::makeX11EventTaps(queue);
  test::TapRecorder recorder(queue, *taps);
  ASSERT_NE(recorder.tap(), nullptr);
  recorder.tap()->addToMainRunLoop();
  desktop.run({"xdotool", "mousemove", "200", "300"});
  ASSERT_TRUE(recorder.serveUntilCount(1));
  const auto& events = recorder.events();
  EXPECT_EQ(events[0].location.x, 100);
  EXPECT_EQ(events[0].location.y, 150);

  auto cursors = linux_desktop::makeX11Cursors();
  auto& client = desktop.spawn({std::string(QC_TEST_CLIENTS_DIR) + "/cursor_window", "400", "400",
                                "100", "100", "unnamed-9x18"});
  ASSERT_TRUE(client.waitForStdout("ready", 10s));
  const auto before = cursors->currentSystemCursor();
  desktop.run({"xdotool", "mousemove", "450", "420"});
  auto shown = before;
  for (int attempt = 0; attempt < 100 && shown == before; ++attempt) {
    std::this_thread::sleep_for(20ms);
    shown = cursors->currentSystemCursor();
  }
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->image);
  EXPECT_EQ(shown->image->size.width, 4.5);
  EXPECT_EQ(shown->image->size.height, 9);
  EXPECT_EQ(shown->hotSpot.x, 2);
  EXPECT_EQ(shown->hotSpot.y, 4.5);
  const platform::Point location = cursors->mouseLocation();
  EXPECT_EQ(location.x, 225);
  EXPECT_EQ(location.y, (720 - 420) / 2.0);
}

}  // namespace
}  // namespace qc
