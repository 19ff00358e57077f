// Display recordings by the shipped program: the file it leaves, pausing,
// still screens, excluded windows, and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <thread>

#include "recorder_harness.h"

namespace qc::test {
namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double largestGap(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  double gap = 0;
  for (size_t i = 1; i < times.size(); ++i) gap = std::max(gap, times[i] - times[i - 1]);
  return gap;
}

// The count after "name=" in the finalizing summary line; -1 when absent.
long summaryCount(RecorderRun& run, const std::string& name) {
  const auto lines = run.stderrLinesStartingWith("[CaptureEngine] finalizing — ");
  if (lines.size() != 1) return -1;
  std::smatch match;
  if (!std::regex_search(lines.front(), match, std::regex(" " + name + "=(\\d+)"))) return -1;
  return std::stol(match[1]);
}

class RecorderDisplay : public SharedDesktopTest<RecorderDisplay> {};

TEST_F(RecorderDisplay, PausedSpanIsCutFromAFileOfHevcAndStereoAac) {
  ChildProcess& scene = showWindow(*desktop_, {"Scene", "3366cc", "320x180+100+80", "blink"});
  const std::string tone = scratch_.file("tone.wav");
  ASSERT_EQ(desktop_->run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000", "-ac", "2", "-t", "30", tone}),
            0);
  ChildProcess& player = desktop_->spawn({"paplay", "-d", "rec_sink", tone});

  const std::string file = scratch_.file("paused.mp4");
  RecorderRun run(*desktop_, {"--output", file, "--fps", "30"});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  const Clock::time_point started = Clock::now();
  std::this_thread::sleep_for(1500ms);
  run.process().writeToStdin("pause\n");
  const Clock::time_point paused = Clock::now();
  std::this_thread::sleep_for(1000ms);
  run.process().writeToStdin("resume\n");
  const Clock::time_point resumed = Clock::now();
  std::this_thread::sleep_for(1500ms);
  const Clock::time_point interrupted = Clock::now();
  EXPECT_EQ(run.interruptAndWait(), 0);
  player.signal(SIGTERM);
  scene.signal(SIGTERM);
  EXPECT_GT(summaryCount(run, "written"), 0) << run.process().stderrText();

  const nlohmann::json probe = probeStreams(file);
  ASSERT_TRUE(probe.contains("streams")) << probe.dump();
  ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
  int videoStreams = 0, audioStreams = 0;
  for (const auto& stream : probe["streams"]) {
    if (stream["codec_type"] == "video") {
      ++videoStreams;
      EXPECT_EQ(stream["codec_name"], "hevc");
      EXPECT_EQ(stream["codec_tag_string"], "hvc1");
      EXPECT_EQ(stream["width"], kDesktopWidth);
      EXPECT_EQ(stream["height"], kDesktopHeight);
    } else {
      ++audioStreams;
      EXPECT_EQ(stream["codec_name"], "aac");
      EXPECT_EQ(stream["sample_rate"], "48000");
      EXPECT_EQ(stream["channels"], 2);
    }
  }
  EXPECT_EQ(videoStreams, 1);
  EXPECT_EQ(audioStreams, 1);
  EXPECT_EQ(decodeErrors(file), "");

  const double expected = secondsBetween(started, interrupted) - secondsBetween(paused, resumed);
  const double duration = std::stod(probe["format"]["duration"].get<std::string>());
  std::string trackDurations;
  for (const auto& stream : probe["streams"]) {
    trackDurations += stream["codec_type"].get<std::string>() + " " +
                      stream.value("duration", std::string("?")) + " s ";
  }
  EXPECT_NEAR(duration, expected, 0.5) << trackDurations << run.process().stderrText();
  const auto frames = videoFrameTimes(file);
  ASSERT_GT(frames.size(), 10u);
  EXPECT_LT(largestGap(frames), 0.5);

  // The tone reached the file: sine at full scale from lavfi peaks near -18 dB.
  ChildProcess volume(
      {"ffmpeg", "-nostdin", "-i", file, "-vn", "-af", "volumedetect", "-f", "null", "-"});
  ASSERT_EQ(volume.waitForExit(120s), 0);
  volume.waitForOutputEnd(10s);
  std::smatch match;
  const std::string report = volume.stderrText();
  ASSERT_TRUE(std::regex_search(report, match, std::regex("max_volume: (-?[0-9.]+) dB"))) << report;
  EXPECT_GT(std::stod(match[1]), -30.0);
}

TEST_F(RecorderDisplay, StillScreenYieldsSyntheticFramesAtAboutTheTargetRate) {
  const std::string file = scratch_.file("still.mp4");
  RecorderRun run(*desktop_, {"--output", file, "--fps", "10"});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(run.interruptAndWait(), 0);

  EXPECT_GT(summaryCount(run, "synthetic"), 0) << run.process().stderrText();
  EXPECT_EQ(decodeErrors(file), "");
  const auto frames = videoFrameTimes(file);
  const double duration = std::stod(probeStreams(file)["format"]["duration"].get<std::string>());
  // About ten a second: at least a third of that, with no long hole anywhere.
  EXPECT_GE(static_cast<double>(frames.size()), duration * 10 / 3) << duration;
  EXPECT_LT(largestGap(frames), 0.5);
  ASSERT_FALSE(frames.empty());
  EXPECT_GT(*std::max_element(frames.begin(), frames.end()), duration - 0.5);
}

TEST_F(RecorderDisplay, ExcludedWindowIsLeftOutAndWhatLiesBeneathShows) {
  ChildProcess& below = showWindow(*desktop_, {"Below", "00c000", "640x360+0+0"});
  ChildProcess& excluded = showWindow(*desktop_, {"Secret", "e00000", "200x100+200+120"});
  const std::string file = scratch_.file("excluded.mp4");
  RecorderRun run(*desktop_, {"--output", file, "--fps", "10", "--exclude-window-title", "Secret"});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(run.interruptAndWait(), 0);
  excluded.signal(SIGTERM);
  below.signal(SIGTERM);

  const auto frame = DecodedFrame::at(file, -0.3, kDesktopWidth, kDesktopHeight);
  ASSERT_TRUE(frame);
  const Rgb green{0, 0xc0, 0};
  EXPECT_TRUE(closeTo(frame->pixel(300, 170), green))
      << frame->pixel(300, 170);  // where the excluded window is
  EXPECT_TRUE(closeTo(frame->pixel(100, 60), green)) << frame->pixel(100, 60);  // beside it
}

TEST_F(RecorderDisplay, ClosedStdinChangesNothingAndTwoQuickInterruptsFinishOnce) {
  const std::string file = scratch_.file("interrupted.mp4");
  RecorderRun run(*desktop_, {"--output", file, "--fps", "10"});
  run.process().closeStdin();
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(run.process().waitForExit(0ms)) << run.process().stderrText();

  run.process().signal(SIGINT);
  EXPECT_EQ(run.interruptAndWait(), 0);
  EXPECT_EQ(run.stderrLinesStartingWith("[CaptureEngine] finalizing — ").size(), 1u)
      << run.process().stderrText();
  EXPECT_EQ(decodeErrors(file), "");
  EXPECT_GT(std::stod(probeStreams(file)["format"]["duration"].get<std::string>()), 1.0);
}

// A remote display shares no memory with us: frames come through the connection.
TEST(RecorderWithoutSharedMemory, DisplayAndWindowAreReadThroughTheConnection) {
  VirtualDesktop desktop(
      {.width = kDesktopWidth, .height = kDesktopHeight, .withoutExtensions = {"MIT-SHM"}});
  showWindow(desktop, {"Plain", "0000ff", "200x120+100+100"});
  const unsigned long id = windowIdOf(desktop, "^Plain$");
  ASSERT_NE(id, 0u);
  const Rgb blue{0, 0, 0xff};
  struct Case {
    std::vector<std::string> target;
    int width, height, x, y;  // the frame's size and a point inside the window
  };
  for (const Case& c : {Case{{}, kDesktopWidth, kDesktopHeight, 200, 160},
                        Case{{"--window-id", std::to_string(id)}, 200, 120, 100, 60}}) {
    SCOPED_TRACE(c.target.empty() ? "display" : "window");
    ScratchFolder scratch;
    const std::string file = scratch.file("unshared.mp4");
    std::vector<std::string> arguments{"--output", file, "--fps", "10"};
    arguments.insert(arguments.end(), c.target.begin(), c.target.end());
    RecorderRun run(desktop, arguments);
    ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(run.interruptAndWait(), 0);
    EXPECT_EQ(run.stderrLinesStartingWith(
                     "[QuilloryCapture] warning: the X server shares no memory (MIT-SHM)")
                  .size(),
              1u)
        << run.process().stderrText();
    EXPECT_EQ(decodeErrors(file), "");
    const auto frame = DecodedFrame::at(file, -0.3, c.width, c.height);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(closeTo(frame->pixel(c.x, c.y), blue)) << frame->pixel(c.x, c.y);
  }
}

}  // namespace
}  // namespace qc::test
