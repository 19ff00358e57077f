// The system audio in files of the shipped program: in sync with the screen,
// there from the first frame, and a sound server that dies, comes back or
// never answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "recorder_harness.h"
#include "support/beep_sync.h"
#include "support/silent_sound_server.h"

namespace qc::test {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
const std::string kBeepWatcher = std::string(QC_TEST_CLIENTS_DIR) + "/beep_watcher";
// A player that buffers like media players and browsers do.
constexpr const char* kPlayerLatency = "--latency-msec=300";
// A beep over a quiet tone (0.07, below the watcher's threshold) starts here.
constexpr float kBeepOverTone = 0.3f;
// Light work for the encoder: a busy machine drops fewer frames.
constexpr const char* kFramesPerSecond = "30";
constexpr double kOneFrame = 1.0 / 30;

class RecorderAudio : public testing::Test {
 protected:
  void SetUp() override {
    desktop_ = std::make_unique<VirtualDesktop>(
        VirtualDesktop::Options{.width = kWidth, .height = kHeight, .sound = true});
    beeps_ = scratch_.file("beeps.wav");
    // 200 ms of 1 kHz every 800 ms, the first at 0.4 s.
    ASSERT_EQ(desktop_->run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                             "aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t+0.4\\,0.8)\\,0.2):s=48000:d=4",
                             "-ac", "2", beeps_}),
              0);
  }

  void watchBeeps() {
    watcher_ = &desktop_->spawn(
        {kBeepWatcher, std::to_string(kWatcherSize) + "x" + std::to_string(kWatcherSize) + "+0+0"});
    ASSERT_TRUE(watcher_->waitForStdout("shown", 30s)) << watcher_->stderrText();
  }

  // Waits for the recording's start, which is about when its file's time 0 is
  // on the host clock.
  bool waitUntilRecording(RecorderRun& run) {
    if (!run.waitUntilRecording()) return false;
    startSeen_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return true;
  }

  FlashLateness lateness(const std::string& path) {
    return flashLateness(path, watcher_->stderrText(), startSeen_);
  }

  void TearDown() override {
    if (watcher_) std::printf("watcher: %s\n", watcher_->stderrText().c_str());
  }

  // Returns once the last beep is in the recorder's hands.
  void playBeeps() {
    ASSERT_EQ(desktop_->run({"paplay", "-d", "rec_sink", kPlayerLatency, beeps_}), 0);
    std::this_thread::sleep_for(1s);
  }

  std::unique_ptr<VirtualDesktop> desktop_;
  ScratchFolder scratch_;
  std::string beeps_;
  ChildProcess* watcher_ = nullptr;
  double startSeen_ = 0;  // host seconds (CLOCK_MONOTONIC)
};

TEST_F(RecorderAudio, BeepsAreInSyncWithTheFramesShowingThem) {
  watchBeeps();
  const std::string output = scratch_.file("sync.mp4");
  RecorderRun run(*desktop_, {"--output", output, "--fps", kFramesPerSecond});
  ASSERT_TRUE(waitUntilRecording(run)) << run.process().stderrText();
  playBeeps();
  EXPECT_EQ(run.interruptAndWait(), 0);
  EXPECT_GE(expectBeepsInSyncWithFlashes(output, lateness(output), kOneFrame), 4u)
      << run.process().stderrText();
  EXPECT_EQ(run.stderrLinesStartingWith("[QuilloryCapture] warning").size(), 0u)
      << run.process().stderrText();
}

// Sound already playing is there from the file's first moments, and timed
// right from its first piece: the beeps over the tone match their flashes to
// a frame. The sound stream listens from the launch on, but a monitor never
// hears what its sink rendered before the monitor connected, and the start
// does not wait for it: with this player's buffer that was up to 0.4 s.
TEST_F(RecorderAudio, SoundPlayingBeforeTheStartIsThereFromTheFirstMomentsInSync) {
  watchBeeps();
  const std::string sound = scratch_.file("tone-and-beeps.wav");
  ASSERT_EQ(desktop_->run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                           "aevalsrc=0.07*sin(2*PI*440*t)+0.5*sin(2*PI*1000*t)*lt(mod(t+0.4\\,0.8)"
                           "\\,0.2):s=48000:d=30",
                           "-ac", "2", sound}),
            0);
  desktop_->spawn({"paplay", "-d", "rec_sink", kPlayerLatency, sound});
  std::this_thread::sleep_for(1s);
  const std::string output = scratch_.file("early.mp4");
  RecorderRun run(*desktop_, {"--output", output, "--fps", kFramesPerSecond});
  ASSERT_TRUE(waitUntilRecording(run)) << run.process().stderrText();
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(run.interruptAndWait(), 0);
  const std::optional<double> onset = soundOnset(output, kLoud);
  ASSERT_TRUE(onset.has_value());
  EXPECT_LT(*onset, 0.5) << run.process().stderrText();
  EXPECT_GE(
      expectBeepsInSyncWithFlashes(output, lateness(output), kOneFrame, kOneFrame, kBeepOverTone),
      3u)
      << run.process().stderrText();
}

TEST_F(RecorderAudio, ASoundServerThatDiesAndComesBackIsWarnedOfOnceAndHeardAgainInSync) {
  watchBeeps();
  const std::string output = scratch_.file("restart.mp4");
  RecorderRun run(*desktop_, {"--output", output, "--fps", kFramesPerSecond});
  ASSERT_TRUE(waitUntilRecording(run)) << run.process().stderrText();
  playBeeps();
  desktop_->killSound();
  ASSERT_TRUE(run.process().waitForStderr("warning: system audio lost", 30s));
  std::this_thread::sleep_for(1s);
  desktop_->startSound();
  ASSERT_TRUE(run.process().waitForStderr("system audio is back", 30s))
      << run.process().stderrText();
  playBeeps();
  EXPECT_EQ(run.interruptAndWait(), 0);
  const std::string err = run.process().stderrText();
  EXPECT_EQ(run.stderrLinesStartingWith("[QuilloryCapture] warning").size(), 1u) << err;
  // Every beep, before and after the restart, is in sync; both runs are there.
  EXPECT_GE(expectBeepsInSyncWithFlashes(output, lateness(output), kOneFrame), 8u) << err;
}

// A socket that takes connections and never answers, as the sound server.
TEST_F(RecorderAudio, ASoundServerThatNeverAnswersGivesASilentTrackAndAPromptStop) {
  const SilentSoundServer silent(scratch_.file("mute"));
  ASSERT_TRUE(silent.listening());
  desktop_->spawn({"paplay", "-d", "rec_sink", beeps_});

  const std::string output = scratch_.file("mute.mp4");
  ChildProcess::Environment environment = desktop_->environment();
  environment["PULSE_SERVER"] = silent.address();
  ChildProcess recorder({kProgram, "--output", output}, environment);
  EXPECT_TRUE(recorder.waitForStderr("Recording started\n", 10s)) << recorder.stderrText();
  std::this_thread::sleep_for(4s);
  recorder.signal(SIGINT);
  EXPECT_EQ(recorder.waitForExit(12s), 0);
  recorder.waitForOutputEnd(10s);

  const std::string err = recorder.stderrText();
  EXPECT_NE(err.find("[QuilloryCapture] warning: system audio unavailable ("), std::string::npos)
      << err;
  const std::vector<float> sound = decodedSound(output);
  EXPECT_GT(sound.size(), size_t{kSoundRate * 3});
  EXPECT_TRUE(std::all_of(sound.begin(), sound.end(),
                          [](float sample) { return std::fabs(sample) < kLoud; }));
}

}  // namespace
}  // namespace qc::test
