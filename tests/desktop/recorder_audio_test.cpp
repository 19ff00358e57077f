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
#include "support/silent_sound_server.h"

namespace qc::test {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
// The watcher's window: white while the sink renders a beep.
constexpr int kWatcherSize = 160;
const std::string kBeepWatcher = std::string(QC_TEST_CLIENTS_DIR) + "/beep_watcher";
// A player that buffers like media players and browsers do.
constexpr const char* kPlayerLatency = "--latency-msec=300";
constexpr float kLoud = 0.05f;
// A beep over a quiet tone (0.07, below the watcher's threshold) starts here.
constexpr float kBeepOverTone = 0.3f;
// Light work for the encoder: a busy machine drops fewer frames.
constexpr const char* kFramesPerSecond = "30";
constexpr double kOneFrame = 1.0 / 30;
// Flashes the watcher painted at most this late after their sound came place
// the file's time on the host clock.
constexpr double kPromptFlash = 0.010;
// Half the beeps' period: a flash nearer than this to a beep's time is its own.
constexpr double kHalfPeriod = 0.4;
constexpr double kWellMeasured = 2 * kOneFrame;

// Mean brightness (0-255) of the watcher's window in each video frame, with
// the frame's time.
std::vector<std::pair<double, int>> watcherBrightness(const std::string& path) {
  const std::string crop = "crop=" + std::to_string(kWatcherSize) + ":" +
                           std::to_string(kWatcherSize) + ":0:0,scale=1:1:flags=area,format=gray";
  const std::string bytes =
      commandOutput({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-vf", crop,
                     "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
  const std::vector<double> times = videoFrameTimes(path);
  std::vector<std::pair<double, int>> frames;
  for (size_t i = 0; i < std::min(times.size(), bytes.size()); ++i) {
    frames.emplace_back(times[i], static_cast<unsigned char>(bytes[i]));
  }
  return frames;
}

// Times (s) at which sound reaches `loud` after at least 0.2 s of the file
// below it: sound the file starts in has no onset there.
std::vector<double> soundOnsets(const std::vector<float>& samples, float loud) {
  std::vector<double> onsets;
  long lastLoud = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) < loud) continue;
    if (static_cast<long>(i) - lastLoud > kSoundRate / 5) onsets.push_back(double(i) / kSoundRate);
    lastLoud = static_cast<long>(i);
  }
  return onsets;
}

// Each flash as the times of its first white frame and of the frame before
// it: the watcher turned white in between.
struct Flash {
  double lastDark;
  double firstWhite;
};
std::vector<Flash> flashes(const std::vector<std::pair<double, int>>& frames) {
  std::vector<Flash> found;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i - 1].second <= 128 && frames[i].second > 128) {
      found.push_back({frames[i - 1].first, frames[i].first});
    }
  }
  return found;
}

// How late (s) the watcher painted the flash of a beep at a given time of the
// file, when it painted one about then.
using FlashLateness = std::function<std::optional<double>(double beep)>;

// The watcher's flashes as it reports them: painted when (host seconds) and
// how late (s) after their sound came.
struct PaintedFlash {
  double at;
  double late;
};
std::vector<PaintedFlash> paintedFlashes(const std::string& watcherStderr) {
  std::vector<PaintedFlash> painted;
  std::istringstream lines(watcherStderr);
  for (std::string line; std::getline(lines, line);) {
    double at = 0, lateMs = 0;
    if (std::sscanf(line.c_str(), "flash at %lf s, %lf ms late", &at, &lateMs) == 2) {
      painted.push_back({at, lateMs / 1000});
    }
  }
  return painted;
}

// Each beep of the file is matched with its flash: the flash comes within
// ±60 ms of the beep as a median and within `each` for every beep. A frame
// shows a flash up to a frame interval after it began, more when the encoder
// dropped frames, so each flash lies between its first white frame and the
// frame before. The median takes the middle of those spans that are no wider
// than two frames. A flash the watcher painted late (a busy machine) is taken
// back by that much: the test measures the file, not the watcher. The number
// of beeps checked.
size_t expectBeepsInSyncWithFlashes(const std::string& path, const FlashLateness& lateness,
                                    double each = 0.100, float loud = kLoud) {
  const std::vector<double> beeps = soundOnsets(decodedSound(path), loud);
  const std::vector<Flash> seen = flashes(watcherBrightness(path));
  std::vector<double> offsets;
  std::string listing;
  size_t checked = 0;
  for (double beep : beeps) {
    const double late = lateness(beep).value_or(0);
    // The flash whose span lies nearest: a beep that came while the encoder
    // dropped frames has its flash in a wide span, not in the next one.
    const auto distance = [&](const Flash& flash) {
      return std::max({flash.lastDark - beep, beep - flash.firstWhite, 0.0});
    };
    const auto flash =
        std::min_element(seen.begin(), seen.end(),
                         [&](const Flash& a, const Flash& b) { return distance(a) < distance(b); });
    if (flash == seen.end()) {
      ADD_FAILURE() << "no flash at all";
      break;
    }
    // The encoder dropped every frame that showed it.
    if (distance(*flash) - late > kHalfPeriod) {
      listing += " (no frame shows its flash)";
      continue;
    }
    ++checked;
    const double earliest = flash->lastDark - beep - late;
    const double latest = flash->firstWhite - beep - late;
    if (latest - earliest <= kWellMeasured) offsets.push_back((earliest + latest) / 2);
    listing += " " + std::to_string(std::lround(earliest * 1000)) + ".." +
               std::to_string(std::lround(latest * 1000));
    if (late > kPromptFlash) listing += "(" + std::to_string(std::lround(late * 1000)) + " late)";
    EXPECT_TRUE(earliest <= each && latest >= -each)
        << "beep at " << beep << " s, flash between " << flash->lastDark << " and "
        << flash->firstWhite << " s";
  }
  if (offsets.size() < 3) {
    ADD_FAILURE() << "too few beeps measured to a frame or two:" << listing;
    return checked;
  }
  std::vector<double> sorted = offsets;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  EXPECT_LE(std::fabs(median), 0.060) << "flash minus beep (ms):" << listing;
  std::printf("flash minus beep (ms):%s; median %ld\n", listing.c_str(),
              std::lround(median * 1000));
  return checked;
}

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

  // How late the watcher painted each beep's flash: the one nearest to the
  // beep's host time. The file's time 0 on the host clock is where the
  // prompt flashes put the file's flashes, near when the start was seen (a
  // busy test can see it late, but not by half a period).
  FlashLateness flashLateness(const std::string& path) {
    const std::vector<PaintedFlash> painted = paintedFlashes(watcher_->stderrText());
    std::vector<double> origins;
    for (const Flash& flash : flashes(watcherBrightness(path))) {
      for (const PaintedFlash& paint : painted) {
        const double origin = paint.at - flash.firstWhite;
        if (paint.late <= kPromptFlash && std::fabs(origin - startSeen_) < kHalfPeriod) {
          origins.push_back(origin);
        }
      }
    }
    double origin = startSeen_;
    if (!origins.empty()) {
      std::nth_element(origins.begin(), origins.begin() + origins.size() / 2, origins.end());
      origin = origins[origins.size() / 2];
    }
    // A beep's flash is the one meant for its moment: a watcher that was held
    // up paints a late flash right before the next one, and by the moment
    // painted the two are a millisecond apart.
    return [painted, origin](double beep) -> std::optional<double> {
      std::optional<double> late;
      double nearest = kHalfPeriod;
      for (const PaintedFlash& paint : painted) {
        const double distance = std::fabs(paint.at - paint.late - origin - beep);
        if (distance < nearest) {
          nearest = distance;
          late = paint.late;
        }
      }
      return late;
    };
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
  EXPECT_GE(expectBeepsInSyncWithFlashes(output, flashLateness(output)), 4u)
      << run.process().stderrText();
  EXPECT_EQ(run.stderrLinesStartingWith("[QuilloryCapture] warning").size(), 0u)
      << run.process().stderrText();
}

// Sound already playing is there from the first moments, and timed right
// from its first piece: the beeps over the tone match their flashes to a frame.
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
  const std::vector<float> samples = decodedSound(output);
  const auto firstLoud = std::find_if(samples.begin(), samples.end(),
                                      [](float sample) { return std::fabs(sample) >= kLoud; });
  ASSERT_NE(firstLoud, samples.end());
  EXPECT_LT(double(firstLoud - samples.begin()) / kSoundRate, 0.25);
  EXPECT_GE(expectBeepsInSyncWithFlashes(output, flashLateness(output), kOneFrame, kBeepOverTone),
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
  EXPECT_GE(expectBeepsInSyncWithFlashes(output, flashLateness(output)), 8u) << err;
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
