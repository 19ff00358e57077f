// A recording at a given frame rate is a constant-rate file: every frame lies
// a whole number of frame intervals after the first, through a pause too, and
// the first frame after each resume one interval after the last before it,
// with the sound in sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "recorder_harness.h"
#include "support/beep_sync.h"

namespace qc::test {
namespace {

struct VideoPackets {
  int64_t timescale = 0;  // ticks per second of the track
  std::vector<int64_t> times;
  std::vector<int64_t> durations;
};

VideoPackets videoPackets(const std::string& path) {
  const auto probed = nlohmann::json::parse(
      commandOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                     "stream=time_base:packet=pts,duration", "-of", "json", path}),
      nullptr, false);
  VideoPackets found;
  if (probed.is_discarded() || probed["streams"].empty()) return found;
  const std::string base = probed["streams"][0].value("time_base", "");
  if (base.rfind("1/", 0) == 0) found.timescale = std::stoll(base.substr(2));
  for (const auto& packet : probed["packets"]) {
    found.times.push_back(packet.value("pts", -1LL));
    found.durations.push_back(packet.value("duration", -1LL));
  }
  return found;
}

// Every frame of the file lies a whole number of 1/fps intervals after the
// first, in order, and the file decodes at that rate.
void expectConstantRate(const std::string& file, int fps, const std::string& log) {
  const VideoPackets packets = videoPackets(file);
  ASSERT_GT(packets.timescale, 0);
  ASSERT_EQ(packets.timescale % fps, 0) << packets.timescale;
  const int64_t interval = packets.timescale / fps;
  ASSERT_GE(packets.times.size(), 3u) << log;
  std::vector<std::string> offTheGrid;
  for (size_t index = 1; index < packets.times.size(); ++index) {
    const int64_t sinceFirst = packets.times[index] - packets.times[0];
    if (sinceFirst % interval != 0 || packets.times[index] <= packets.times[index - 1]) {
      offTheGrid.push_back(std::to_string(index) + " at " + std::to_string(sinceFirst));
    }
  }
  EXPECT_EQ(offTheGrid, std::vector<std::string>{})
      << packets.times.size() << " frames, " << interval << " ticks apart";
  EXPECT_EQ(decodeErrorsAtNominalRate(file), "");
}

class RecorderFrameRate : public SharedDesktopTest<RecorderFrameRate> {};

TEST_F(RecorderFrameRate, EveryFrameIsOnTheGridOfTheFrameRateThroughAPause) {
  // Changes every 50 ms, out of step with every rate here: complete frames
  // and idle ticks take turns.
  showWindow(*desktop_, {"Scene", "3366cc", "320x180+100+80", "blink"});
  for (int fps : {24, 30, 60}) {
    SCOPED_TRACE(fps);
    const std::string file = scratch_.file("at-" + std::to_string(fps) + ".mp4");
    RecorderRun run(*desktop_, {"--output", file, "--fps", std::to_string(fps)});
    ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
    std::this_thread::sleep_for(1000ms);
    run.process().writeToStdin("pause\n");
    // No whole number of frames at any of the rates.
    std::this_thread::sleep_for(370ms);
    run.process().writeToStdin("resume\n");
    std::this_thread::sleep_for(1000ms);
    ASSERT_EQ(run.interruptAndWait(), 0) << run.process().stderrText();
    for (const std::string& line : run.stderrLinesStartingWith("[CaptureEngine] finalizing")) {
      std::printf("%d fps: %s\n", fps, line.c_str());
    }

    // A starved encoder takes only a few frames: on a machine loaded thirty
    // times over, five of the first fifth of a second.
    expectConstantRate(file, fps, run.process().stderrText());
  }
}

// The command line takes any number; the recording runs at a rate it keeps,
// says which once, and ends with a file that plays.
TEST_F(RecorderFrameRate, AnyNumberRecordsAtARateTheRecordingKeeps) {
  showWindow(*desktop_, {"Scene", "3366cc", "320x180+100+80", "blink"});
  const struct {
    const char* fps;
    int rate;
  } cases[] = {
      {"200000", 120},                // past the 90 kHz ticks at 180,000
      {"9223372036854775807", 120},   // twice it is past 64 bits
      {"99999999999999999999", 120},  // atol saturates
      {"0", 60},
      {"-1", 60},
      {"-9223372036854775808", 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    const std::string file = scratch_.file(std::string("any-") + c.fps + ".mp4");
    RecorderRun run(*desktop_, {"--output", file, "--fps", c.fps});
    ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
    std::this_thread::sleep_for(1000ms);
    ASSERT_EQ(run.interruptAndWait(), 0) << run.process().stderrText();
    const auto notices = run.stderrLinesStartingWith("[CaptureEngine] fps ");
    ASSERT_EQ(notices.size(), 1u) << run.process().stderrText();
    EXPECT_NE(notices[0].find("recording at " + std::to_string(c.rate) + " fps"), std::string::npos)
        << notices[0];
    expectConstantRate(file, c.rate, run.process().stderrText());
  }
}

// A recording paused three times at 15 fps, on a desktop of its own: a stack
// of coloured windows loses its top one in each pause, so that the file's
// colour tells the spans between pauses apart; a beep_watcher flashes for the
// beeps played throughout; and a small window blinks every 50 ms, more often
// than frames come, so that every frame is a new picture of the screen.
class RecorderPauses : public testing::Test {
 protected:
  static constexpr int kFps = 15;
  // The colour windows' patch, away from the watcher at the top left.
  static constexpr int kPatchX = 536;
  static constexpr int kPatchY = 286;

  void SetUp() override {
    desktop_ = std::make_unique<VirtualDesktop>(
        VirtualDesktop::Options{.width = kDesktopWidth, .height = kDesktopHeight, .sound = true});
  }

  // Each frame's patch colour as the index of the span it belongs to; -1 when
  // it is none of the windows' colours.
  std::vector<int> spanOfEachFrame(const std::string& path) {
    const std::string crop = "crop=8:8:" + std::to_string(kPatchX - 4) + ":" +
                             std::to_string(kPatchY - 4) + ",scale=1:1:flags=area,format=rgb24";
    const std::string bytes =
        commandOutput({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-vf",
                       crop, "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
    std::vector<int> spans;
    for (size_t at = 0; at + 3 <= bytes.size(); at += 3) {
      const Rgb seen{static_cast<unsigned char>(bytes[at]),
                     static_cast<unsigned char>(bytes[at + 1]),
                     static_cast<unsigned char>(bytes[at + 2])};
      int span = -1;
      for (size_t index = 0; index < kSpanColours.size(); ++index) {
        if (closeTo(seen, *rgbFromHex(kSpanColours[index]))) span = static_cast<int>(index);
      }
      spans.push_back(span);
    }
    return spans;
  }

  // One colour for each span between pauses, the first on top.
  const std::vector<std::string> kSpanColours = {"ff0000", "00ff00", "0000ff", "ffff00"};
  std::unique_ptr<VirtualDesktop> desktop_;
  ScratchFolder scratch_;
};

double hostSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST_F(RecorderPauses, EachResumeComesOneIntervalAfterThePauseWithTheSoundInSync) {
  ChildProcess& watcher =
      desktop_->spawn({std::string(QC_TEST_CLIENTS_DIR) + "/beep_watcher",
                       std::to_string(kWatcherSize) + "x" + std::to_string(kWatcherSize) + "+0+0"});
  ASSERT_TRUE(watcher.waitForStdout("shown", 30s)) << watcher.stderrText();
  showWindow(*desktop_, {"Blink", "3366cc", "40x40+300+20", "blink"});
  // The bottom window first: each new one goes on top.
  std::vector<ChildProcess*> windows(kSpanColours.size());
  for (size_t span = kSpanColours.size(); span-- > 0;) {
    windows[span] = &showWindow(*desktop_, {"Span " + std::to_string(span), kSpanColours[span],
                                            "160x100+" + std::to_string(kPatchX - 80) + "+" +
                                                std::to_string(kPatchY - 50)});
  }
  const std::string beeps = scratch_.file("beeps.wav");
  // 200 ms of 1 kHz every 800 ms, the first at 0.4 s.
  ASSERT_EQ(desktop_->run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                           "aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t+0.4\\,0.8)\\,0.2):s=48000:d=12",
                           "-ac", "2", beeps}),
            0);

  const std::string file = scratch_.file("paused.mp4");
  RecorderRun run(*desktop_, {"--output", file, "--fps", std::to_string(kFps)});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  const double startSeen = hostSeconds();
  desktop_->spawn({"paplay", "-d", "rec_sink", "--latency-msec=300", beeps});
  // Two beeps between pauses, each pause in the quiet after a beep, so that
  // no beep is cut: a beep's sound and flash on both sides of a pause would
  // match neither. Each pause is shorter than the quiet and no whole number
  // of frames long.
  const auto twoBeepsLater = [&] {
    const auto flashes = [&] {
      const std::string text = watcher.stderrText();
      size_t count = 0;
      for (size_t at = text.find("flash at"); at != std::string::npos;
           at = text.find("flash at", at + 1)) {
        ++count;
      }
      return count;
    };
    const size_t seen = flashes();
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         flashes() < seen + 2 && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(5ms);
    }
    // The beep lasts 200 ms.
    std::this_thread::sleep_for(250ms);
  };
  std::vector<PausedSpan> pauses;
  for (double length : {0.35, 0.3, 0.37}) {
    twoBeepsLater();
    run.process().writeToStdin("pause\n");
    const double paused = hostSeconds();
    std::this_thread::sleep_for(150ms);
    windows[pauses.size()]->signal(SIGTERM);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(paused + length))));
    run.process().writeToStdin("resume\n");
    pauses.emplace_back(paused, hostSeconds());
  }
  twoBeepsLater();
  ASSERT_EQ(run.interruptAndWait(), 0) << run.process().stderrText();
  const std::string err = run.process().stderrText();

  const VideoPackets packets = videoPackets(file);
  ASSERT_GT(packets.timescale, 0);
  ASSERT_EQ(packets.timescale % kFps, 0) << packets.timescale;
  const int64_t interval = packets.timescale / kFps;
  // Decode order is presentation order: no frame refers to a later one.
  const std::vector<int64_t>& times = packets.times;
  ASSERT_TRUE(std::is_sorted(times.begin(), times.end()));
  // Where the writer could not take a frame: after the frames written then,
  // or after the one held for its slot.
  std::set<size_t> drops;
  const std::regex dropped("dropped .* \\(written=(\\d+)");
  for (const std::string& line : run.stderrLinesStartingWith("[CaptureEngine] dropped")) {
    std::smatch match;
    if (!std::regex_search(line, match, dropped)) continue;
    drops.insert(std::stoul(match[1]));
    drops.insert(std::stoul(match[1]) + 1);
  }
  // Where the screen stream itself fell behind by a frame or more, before the
  // frame that ended the gap.
  std::set<size_t> reportedGaps;
  const std::regex gap("gap detected: ([0-9.]+) ms .* after (\\d+) frames written");
  for (const std::string& line : run.stderrLinesStartingWith("[CaptureEngine] frame gap")) {
    std::smatch match;
    if (std::regex_search(line, match, gap) && std::stod(match[1]) > 1500.0 / kFps) {
      reportedGaps.insert(std::stoul(match[2]) - 1);
    }
  }
  std::vector<std::string> steps;
  for (size_t index = 1; index < times.size(); ++index) {
    if (drops.count(index) || reportedGaps.count(index)) continue;
    if (times[index] - times[index - 1] != interval || packets.durations[index - 1] != interval) {
      steps.push_back(std::to_string(index) + ": " +
                      std::to_string(times[index] - times[index - 1]) + " after a packet of " +
                      std::to_string(packets.durations[index - 1]));
    }
  }
  EXPECT_EQ(steps, std::vector<std::string>{}) << interval << " ticks apart\n" << err;

  // Each span's colour follows the last frame of the one before at one interval.
  const std::vector<int> spans = spanOfEachFrame(file);
  ASSERT_EQ(spans.size(), times.size());
  std::vector<size_t> resumes;
  for (size_t index = 1; index < spans.size(); ++index) {
    ASSERT_GE(spans[index], spans[index - 1]) << "frame " << index;
    if (spans[index] != spans[index - 1]) resumes.push_back(index);
  }
  ASSERT_EQ(resumes.size(), pauses.size()) << err;
  // A late stream does not excuse these: the frame after a resume takes the
  // next slot whenever it comes.
  for (size_t index : resumes) {
    if (drops.count(index)) continue;
    EXPECT_EQ(times[index] - times[index - 1], interval) << "resume at frame " << index;
  }

  EXPECT_GE(expectBeepsInSyncWithFlashes(
                file, flashLateness(file, watcher.stderrText(), startSeen, pauses), 1.0 / kFps),
            4u)
      << err;
  std::printf("%zu frames, %zu drops and %zu gaps reported; resumes at frames", times.size(),
              drops.size() / 2, reportedGaps.size());
  for (size_t index : resumes) {
    std::printf(" %zu (%.1f intervals after the last)", index,
                double(times[index] - times[index - 1]) / double(interval));
  }
  std::printf("\n");
}

}  // namespace
}  // namespace qc::test
