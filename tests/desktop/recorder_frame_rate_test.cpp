// A recording at a given frame rate is a constant-rate file: every frame lies
// a whole number of frame intervals after the first, through a pause too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "recorder_harness.h"

namespace qc::test {
namespace {

struct VideoPackets {
  int64_t timescale = 0;  // ticks per second of the track
  std::vector<int64_t> times;
};

VideoPackets videoPackets(const std::string& path) {
  const auto probed = nlohmann::json::parse(
      commandOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                     "stream=time_base:packet=pts", "-of", "json", path}),
      nullptr, false);
  VideoPackets found;
  if (probed.is_discarded() || probed["streams"].empty()) return found;
  const std::string base = probed["streams"][0].value("time_base", "");
  if (base.rfind("1/", 0) == 0) found.timescale = std::stoll(base.substr(2));
  for (const auto& packet : probed["packets"]) found.times.push_back(packet.value("pts", -1LL));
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

}  // namespace
}  // namespace qc::test
