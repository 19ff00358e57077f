// The X server dying under a recording: the recorder says so once, keeps its
// sound and its file, and finishes a playable file at the interrupt.
#include <gtest/gtest.h>

#include <thread>

#include "recorder_harness.h"

namespace qc::test {
namespace {

TEST(RecorderDisplayLoss, KilledServerLeavesAPlayableFileAndNoSignalDeath) {
  // A few rounds, the server killed at different moments of the recording.
  for (const auto recordFor : {700ms, 1500ms, 2600ms}) {
    SCOPED_TRACE(recordFor.count());
    ScratchFolder scratch;
    VirtualDesktop desktop({.width = 640, .height = 360, .sound = true});
    showWindow(desktop, {"Scene", "3366cc", "320x180+100+80", "blink"});
    const std::string file = scratch.file("lost.mp4");
    RecorderRun run(desktop, {"--output", file, "--fps", "30"});
    ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
    // The pointer moving keeps the event tap and the cursor poll busy.
    desktop.run({"xdotool", "mousemove", "200", "150"});
    std::this_thread::sleep_for(recordFor);
    desktop.killDisplayServer();

    ASSERT_TRUE(run.process().waitForStderr("[CaptureEngine] stream stopped with error: ", 30s))
        << run.process().stderrText();
    std::this_thread::sleep_for(1s);
    ASSERT_FALSE(run.process().waitForExit(0ms)) << run.process().stderrText();
    EXPECT_EQ(run.interruptAndWait(), 0) << run.process().stderrText();
    EXPECT_EQ(run.stderrLinesStartingWith("[CaptureEngine] stream stopped with error: ").size(), 1u)
        << run.process().stderrText();
    EXPECT_EQ(decodeErrors(file), "");
    const nlohmann::json probe = probeStreams(file);
    ASSERT_TRUE(probe.contains("format")) << probe.dump();
    // Up to the loss, less what a loaded machine may not have grabbed yet.
    EXPECT_GT(std::stod(probe["format"]["duration"].get<std::string>()),
              std::chrono::duration<double>(recordFor).count() - 0.5);
  }
}

}  // namespace
}  // namespace qc::test
