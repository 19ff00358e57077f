// The system audio of a recording on a Wayland desktop is in sync with its
// picture, as on X11: the screen comes through the portal and PipeWire, the
// sound through PipeWire's PulseAudio server, each timed on its own path.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

#include "support/beep_sync.h"
#include "support/child_process.h"
#include "support/recorded_file.h"
#include "support/wayland_desktop.h"

namespace qc::test {
namespace {

using namespace std::chrono_literals;

constexpr int kFps = 30;

double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(WaylandAudio, BeepsAreInSyncWithTheFramesShowingThem) {
  WaylandDesktop desktop({.width = 640, .height = 360, .xwayland = true});
  // The watcher, an X11 program, gets the whole screen; without a border its
  // window starts at the top left.
  ASSERT_TRUE(desktop.swayCommand("default_border none"));
  const std::string program = desktop.userCopyOfProgram(QC_PROGRAM, QC_REAL_PROGRAM);
  const std::string folder = desktop.userFolder("recordings");
  const ChildProcess::Environment state{{"XDG_STATE_HOME", desktop.userFolder("state")}};

  auto watcher =
      desktop.spawn({desktop.userCopy(std::string(QC_TEST_CLIENTS_DIR) + "/beep_watcher"),
                     std::to_string(kWatcherSize) + "x" + std::to_string(kWatcherSize) + "+0+0"},
                    {{"DISPLAY", desktop.xwaylandDisplay()}});
  ASSERT_TRUE(watcher->waitForStdout("shown", 30s)) << watcher->stderrText() << desktop.logs();
  // 200 ms of 1 kHz every 800 ms, the first at 0.4 s.
  const std::string beeps = folder + "/beeps.wav";
  ASSERT_EQ(ChildProcess({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                          "aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t+0.4\\,0.8)\\,0.2):s=48000:d=4",
                          "-ac", "2", beeps})
                .waitForExit(30s),
            0);

  const std::string file = folder + "/sync.mp4";
  auto run = desktop.spawn({program, "--output", file, "--fps", std::to_string(kFps)}, state);
  ASSERT_TRUE(desktop.waitForRecordingStart(*run, 60s)) << run->stderrText();
  const double startSeen = monotonicSeconds();
  // A player that buffers as media players and browsers do.
  auto player = desktop.spawn({"paplay", "-d", "rec_sink", "--latency-msec=300", beeps});
  ASSERT_EQ(player->waitForExit(30s), 0) << player->stderrText();
  std::this_thread::sleep_for(1s);
  run->signal(SIGINT);
  ASSERT_EQ(run->waitForExit(30s), 0) << run->stderrText();
  run->waitForOutputEnd(10s);

  EXPECT_EQ(decodeErrors(file), "");
  EXPECT_GE(expectBeepsInSyncWithFlashes(
                file, flashLateness(file, watcher->stderrText(), startSeen), 1.0 / kFps),
            4u)
      << run->stderrText() << "watcher: " << watcher->stderrText();
}

// A player on PulseAudio's default buffer (2 s) played before the launch is
// heard from the file's first tenth of a second: PipeWire renders one quantum
// ahead, so a monitor that listens from the launch on misses nothing of it.
TEST(WaylandAudio, SoundPlayingBeforeTheLaunchIsThereFromTheFilesFirstTenthOfASecond) {
  WaylandDesktop desktop({.width = 640, .height = 360});
  const std::string program = desktop.userCopyOfProgram(QC_PROGRAM, QC_REAL_PROGRAM);
  const std::string folder = desktop.userFolder("recordings");
  const ChildProcess::Environment state{{"XDG_STATE_HOME", desktop.userFolder("state")}};
  const std::string tone = folder + "/tone.wav";
  ASSERT_EQ(ChildProcess({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=30", "-ac", "2", tone})
                .waitForExit(30s),
            0);
  auto player = desktop.spawn({"paplay", "-d", "rec_sink", tone});
  // Its buffer full, as a player that has been playing for a while.
  std::this_thread::sleep_for(2s);

  const std::string file = folder + "/early.mp4";
  auto run = desktop.spawn({program, "--output", file, "--fps", std::to_string(kFps)}, state);
  ASSERT_TRUE(desktop.waitForRecordingStart(*run, 60s)) << run->stderrText();
  std::this_thread::sleep_for(1s);
  run->signal(SIGINT);
  ASSERT_EQ(run->waitForExit(30s), 0) << run->stderrText();
  run->waitForOutputEnd(10s);

  const std::optional<double> onset = soundOnset(file, kLoud);
  ASSERT_TRUE(onset.has_value()) << run->stderrText();
  EXPECT_LT(*onset, 0.1) << run->stderrText();
}

}  // namespace
}  // namespace qc::test
