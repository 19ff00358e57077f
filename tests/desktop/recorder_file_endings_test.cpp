// How a recording's file ends up when the recorder is killed, when its disk
// fills, and when it stops in order; and that sound survives a screen the
// encoder cannot keep up with.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "recorder_harness.h"

namespace qc::test {
namespace {

using Clock = std::chrono::steady_clock;

inline const std::string kNoiseWindow = std::string(QC_TEST_CLIENTS_DIR) + "/noise_window";

double secondsSince(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

double streamDuration(const nlohmann::json& probe, const std::string& type) {
  for (const auto& stream : probe["streams"]) {
    if (stream["codec_type"] == type) return std::stod(stream.value("duration", "0"));
  }
  return 0;
}

// A small tmpfs at a folder, unmounted when it goes.
class SmallDisk {
 public:
  SmallDisk(std::string folder, const char* size) : folder_(std::move(folder)) {
    std::filesystem::create_directory(folder_);
    mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

class RecorderFileEndings : public SharedDesktopTest<RecorderFileEndings> {
 protected:
  // A tone into the desktop's sink for as long as the test needs.
  ChildProcess& playTone() {
    const std::string tone = scratch_.file("tone.wav");
    EXPECT_EQ(desktop_->run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=48000", "-ac", "2", "-t", "60", tone}),
              0);
    return desktop_->spawn({"paplay", "-d", "rec_sink", tone});
  }
};

// Killed at any moment once it runs, a recording leaves a file that plays
// and tells its length, or, before its first frame is written, none.
TEST_F(RecorderFileEndings, AKilledRecordingKeepsAllButItsLastSecond) {
  const struct {
    const char* what;
    bool changing;
    std::chrono::milliseconds length;
  } cases[] = {
      {"right at the start", true, 0ms},      {"0.2 s after the start", true, 200ms},
      {"0.6 s after the start", true, 600ms}, {"still screen, 4 s", false, 4000ms},
      {"changing screen, 4 s", true, 4000ms}, {"changing screen, 12 s", true, 12000ms},
  };
  for (const auto& ending : cases) {
    SCOPED_TRACE(ending.what);
    ChildProcess* scene =
        ending.changing ? &showWindow(*desktop_, {"Scene", "3366cc", "320x180+100+80", "blink"})
                        : nullptr;
    const std::string file = scratch_.file(std::string("killed-") + ending.what + ".mp4");
    // Light work for the encoder: what is measured is how the file is written,
    // not how far a starved encoder falls behind.
    RecorderRun run(*desktop_, {"--output", file, "--fps", "15"});
    ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
    // The file's time 0 is the first frame, which comes before the line.
    const Clock::time_point started = Clock::now();
    std::this_thread::sleep_for(ending.length);
    const double elapsed = secondsSince(started);
    run.process().signal(SIGKILL);
    EXPECT_EQ(run.waitForEnd(), -SIGKILL);
    if (scene) scene->signal(SIGTERM);
    if (ending.length < 1s && !std::filesystem::exists(file)) continue;

    const auto probe = probeStreams(file);
    ASSERT_TRUE(probe.contains("streams")) << probe.dump();
    EXPECT_EQ(probe["streams"].size(), 2u) << probe.dump();
    EXPECT_EQ(decodeErrors(file), "");
    const auto frames = videoFrameTimes(file);
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.back(), elapsed - 1.5)
        << "of " << elapsed << " s; sound to " << packetsEnd(file, "a:0") << " s";
    // A player that reads the header alone knows how long it is.
    const double recorded = std::max(packetsEnd(file, "v:0"), packetsEnd(file, "a:0"));
    const std::optional<double> told = discoveredDuration(file);
    ASSERT_TRUE(told.has_value());
    EXPECT_NEAR(*told, recorded, 0.05);
  }
}

TEST_F(RecorderFileEndings, AnOrderlyStopLeavesARegularFileOfTheRecordedLength) {
  ChildProcess& scene = showWindow(*desktop_, {"Scene", "cc6633", "320x180+100+80", "blink"});
  const std::string file = scratch_.file("orderly.mp4");
  RecorderRun run(*desktop_, {"--output", file, "--fps", "30"});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  const Clock::time_point started = Clock::now();
  std::this_thread::sleep_for(3s);
  const double elapsed = secondsSince(started);
  EXPECT_EQ(run.interruptAndWait(), 0);
  scene.signal(SIGTERM);

  EXPECT_EQ(topLevelBoxes(file), (std::vector<std::string>{"ftyp", "free", "mdat", "moov"}));
  const auto probe = probeStreams(file);
  ASSERT_TRUE(probe.contains("format")) << probe.dump();
  // The index gives each track's exact length, and the file's is the longer.
  const double video = streamDuration(probe, "video");
  const double audio = streamDuration(probe, "audio");
  EXPECT_NEAR(video, packetsEnd(file, "v:0"), 0.002);
  EXPECT_NEAR(audio, packetsEnd(file, "a:0"), 0.002);
  const double length = std::stod(probe["format"]["duration"].get<std::string>());
  EXPECT_NEAR(length, std::max(video, audio), 0.002);
  // It holds the whole recording: its first frame came before "Recording
  // started" was read, its end after the interrupt was sent.
  EXPECT_GE(length, elapsed - 0.1);
  EXPECT_LE(length, elapsed + 1.0);
  // The sound reaches the end; the picture may lack its last frames when a
  // busy machine made the recorder drop them (each drop has its line).
  EXPECT_GE(audio, video - 0.05);
  EXPECT_TRUE(DecodedFrame::at(file, length / 2, kDesktopWidth, kDesktopHeight).has_value());
}

TEST_F(RecorderFileEndings, AFullDiskIsReportedAtOnceAndTheFileUpToThenPlays) {
  const std::string disk = scratch_.file("small-disk");
  SmallDisk small(disk, "size=3m");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << strerror(errno);
  ChildProcess& noise = desktop_->spawn({kNoiseWindow, "640x360+0+0"});
  ASSERT_TRUE(noise.waitForStdout("shown", 30s)) << noise.stderrText();
  const std::string file = disk + "/full.mp4";
  RecorderRun run(*desktop_, {"--output", file, "--fps", "30"});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  const std::string line =
      "[CaptureEngine] writer failed: Cannot write " + file + ": No space left on device\n";
  EXPECT_TRUE(run.process().waitForStderr(line, 60s)) << run.process().stderrText();
  EXPECT_EQ(run.interruptAndWait(), 0);
  noise.signal(SIGTERM);
  const std::string text = run.process().stderrText();
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << text;

  const auto probe = probeStreams(file);
  ASSERT_TRUE(probe.contains("streams")) << probe.dump();
  EXPECT_EQ(probe["streams"].size(), 2u);
  EXPECT_GT(videoFrameTimes(file).size(), 5u);
}

TEST_F(RecorderFileEndings, SoundHasNoHolesWhileTheEncoderFallsBehind) {
  ChildProcess& player = playTone();
  ChildProcess& noise = desktop_->spawn({kNoiseWindow, "640x360+0+0"});
  ASSERT_TRUE(noise.waitForStdout("shown", 30s)) << noise.stderrText();
  std::this_thread::sleep_for(500ms);  // the tone is playing
  const std::string file = scratch_.file("tone.mp4");
  RecorderRun run(*desktop_, {"--output", file, "--fps", "60"});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  std::this_thread::sleep_for(8s);
  EXPECT_EQ(run.interruptAndWait(), 0);
  noise.signal(SIGTERM);
  player.signal(SIGTERM);
  const std::string err = run.process().stderrText();
  // The screen really was too much for the encoder, and no sound was dropped.
  EXPECT_FALSE(run.stderrLinesStartingWith("[CaptureEngine] dropped complete frame").empty());
  EXPECT_TRUE(run.stderrLinesStartingWith("[CaptureEngine] dropped audio").empty()) << err;
  EXPECT_EQ(err.find("audio dropped"), std::string::npos) << err;

  // Over the span where the tone is heard (the file may begin and end with
  // the encoder's silent padding), from its first half second on, every
  // 10 ms holds some of it.
  constexpr size_t kWindow = kSoundRate / 100;
  constexpr float kHeard = 0.05f;  // the tone's peaks are at 0.125
  const std::vector<float> sound = decodedSound(file);
  std::vector<bool> heard;
  for (size_t start = 0; start + kWindow <= sound.size(); start += kWindow) {
    heard.push_back(std::any_of(sound.begin() + start, sound.begin() + start + kWindow,
                                [&](float sample) { return std::fabs(sample) >= kHeard; }));
  }
  const auto first = std::find(heard.begin(), heard.end(), true);
  ASSERT_NE(first, heard.end()) << "no tone at all";
  const auto last = std::find(heard.rbegin(), heard.rend(), true).base();
  const double span = double(last - first) / 100;
  // Most of the recording; how soon the sound begins is another test's.
  EXPECT_GT(span, 4.0) << "the tone is heard from " << double(first - heard.begin()) / 100
                       << " s to " << double(last - heard.begin()) / 100 << " s of "
                       << double(heard.size()) / 100 << " s";
  std::string holes;
  for (auto window = std::min(first + 50, last); window != last; ++window) {
    if (!*window) holes += " " + std::to_string(double(window - heard.begin()) / 100);
  }
  EXPECT_EQ(holes, "") << "silent 10 ms windows at (s)";
}

}  // namespace
}  // namespace qc::test
