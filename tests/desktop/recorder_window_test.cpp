// A window recording by the shipped program: the window's own pixels, its
// bounds records, and the window closing while it is recorded.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "recorder_harness.h"

namespace qc::test {
namespace {

bool isBounds(const nlohmann::json& record, double x, double y, double width, double height) {
  return record.value("type", "") == "bounds" && record["x"] == x && record["y"] == y &&
         record["width"] == width && record["height"] == height && record["scaleFactor"] == 1.0;
}

TEST(RecorderWindow, RecordsACoveredWindowFollowsItsBoundsAndOutlivesIt) {
  VirtualDesktop desktop({.width = 640, .height = 360, .sound = true});
  ChildProcess& target = showWindow(desktop, {"Target", "0000ff", "200x120+100+100"});
  // Covers the right half of the target.
  showWindow(desktop, {"Cover", "ffff00", "200x120+200+100"});
  const unsigned long id = windowIdOf(desktop, "^Target$");
  ASSERT_NE(id, 0u);

  ScratchFolder scratch;
  const std::string file = scratch.file("window.mp4");
  RecorderRun run(desktop, {"--output", file, "--window-id", std::to_string(id), "--fps", "30"});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  const auto first = run.records();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(isBounds(first.front(), 100, 100, 200, 120)) << first.front().dump();
  std::this_thread::sleep_for(1s);

  ASSERT_EQ(desktop.run({"xdotool", "windowmove", std::to_string(id), "150", "140"}), 0);
  EXPECT_TRUE(run.waitForRecord([](const auto& r) { return isBounds(r, 150, 140, 200, 120); }))
      << run.process().stdoutText();
  ASSERT_EQ(desktop.run({"xdotool", "windowsize", std::to_string(id), "240", "160"}), 0);
  EXPECT_TRUE(run.waitForRecord([](const auto& r) { return isBounds(r, 150, 140, 240, 160); }))
      << run.process().stdoutText();

  target.signal(SIGKILL);
  target.waitForExit(10s);
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(run.process().waitForExit(0ms)) << run.process().stderrText();
  EXPECT_EQ(run.interruptAndWait(), 0) << run.process().stderrText();
  for (const auto& record : run.records()) EXPECT_EQ(record["type"], "bounds");

  EXPECT_EQ(decodeErrors(file), "");
  const nlohmann::json video = probeStreams(file)["streams"][0];
  ASSERT_EQ(video["codec_type"], "video");
  const int width = video["width"], height = video["height"];
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 120);
  const auto frame = DecodedFrame::at(file, 0.5, width, height);
  ASSERT_TRUE(frame);
  const Rgb blue{0, 0, 0xff};
  EXPECT_TRUE(closeTo(frame->pixel(width / 4, height / 2), blue))
      << frame->pixel(width / 4, height / 2);
  EXPECT_TRUE(closeTo(frame->pixel(width * 3 / 4, height / 2), blue))
      << frame->pixel(width * 3 / 4, height / 2);  // under the cover
}

}  // namespace
}  // namespace qc::test
