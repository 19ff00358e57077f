// Cursor shapes in the shipped program's pointer records: the shape of the
// window under the pointer, whatever name or image it was set by.
#include <gtest/gtest.h>

#include "recorder_harness.h"

namespace qc::test {
namespace {

constexpr int kHeight = 300;
const std::string kCursorWindow = std::string(QC_TEST_CLIENTS_DIR) + "/cursor_window";

TEST(RecorderCursor, MovesNameTheShapeOfTheWindowUnderThePointer) {
  VirtualDesktop desktop({.width = 800, .height = kHeight});
  // Legacy X names as older toolkits set them, a theme name, an unnamed copy
  // of a theme image, and an image of its own that only its metrics give away.
  // Neighbours differ in shape, so that each move in is a change of shape.
  const std::pair<const char*, const char*> cases[] = {
      {"xterm", "text"},          {"hand2", "pointer"},
      {"crosshair", "crosshair"}, {"sb_h_double_arrow", "resize"},
      {"grabbing", "grab"},       {"unnamed:text", "text"},
      {"top_side", "resize"},     {"unnamed-9x18", "text"},
      {"left_ptr", "default"},
  };
  std::vector<int> lefts;
  for (const auto& [cursor, type] : cases) {
    const int left = 10 + static_cast<int>(lefts.size()) * 85;
    ChildProcess& client =
        desktop.spawn({kCursorWindow, std::to_string(left), "100", "80", "80", cursor});
    ASSERT_TRUE(client.waitForStdout("ready", 30s)) << cursor << ": " << client.stderrText();
    lefts.push_back(left);
  }
  ScratchFolder scratch;
  RecorderRun run(desktop, {"--output", scratch.file("cursor.mp4"), "--fps", "10"});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  ASSERT_TRUE(run.waitUntilMonitoring()) << run.process().stderrText();
  for (size_t i = 0; i < lefts.size(); ++i) {
    const auto& [cursor, type] = cases[i];
    SCOPED_TRACE(cursor);
    const int x = lefts[i] + 40;
    ASSERT_EQ(desktop.run({"xdotool", "mousemove", std::to_string(x), "130"}), 0);
    // The change of shape is a move of its own, measured up from the bottom;
    // the pointer's own move there may come first, with the shape it left.
    const std::string expected = type;
    const auto change = run.waitForRecord([x, expected](const nlohmann::json& r) {
      return r.value("type", "") == "move" && r["x"] == x && r["y"] == kHeight - 130 &&
             r.value("cursorType", "") == expected;
    });
    EXPECT_TRUE(change) << run.process().stdoutText();
  }
  EXPECT_EQ(run.interruptAndWait(), 0);
}

}  // namespace
}  // namespace qc::test
