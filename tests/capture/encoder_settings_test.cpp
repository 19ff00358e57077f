#include "capture/encoder_settings.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace qc {
namespace {

struct SettingsCase {
  uint64_t width;
  uint64_t height;
  int64_t fps;
  int64_t bitRate;
  int64_t keyFrameInterval;
};

TEST(CaptureVideoSettings, BitRateAndKeyFrameIntervalFollowSizeAndFrameRate) {
  const SettingsCase cases[] = {
      {1920, 1080, 60, 20000000, 120},     // floor
      {3840, 2160, 60, 34836480, 120},     //
      {3840, 2160, 30, 20000000, 60},      // raw 17418240 is below the floor
      {3024, 1964, 120, 49888742, 240},    // raw 49888742.4
      {3024, 1964, 24, 20000000, 60},      //
      {7680, 4320, 60, 100000000, 120},    // ceiling
      {2880, 1800, 60, 21772800, 120},     //
      {1920, 1080, 0, 20000000, 60},       // fps 0 counts as 1 in the bit rate
      {1920, 1080, -5, 20000000, 60},      //
      {0, 0, 60, 20000000, 120},           // sizes below 1 count as 1
      {100000, 100000, 1, 100000000, 60},  //
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.fps);
    const platform::VideoSettings settings = CaptureVideoSettings(c.width, c.height, c.fps);
    EXPECT_EQ(settings.width, c.width);
    EXPECT_EQ(settings.height, c.height);
    EXPECT_EQ(settings.compression.averageBitRate, c.bitRate);
    EXPECT_EQ(settings.compression.expectedSourceFrameRate, c.fps);
    EXPECT_EQ(settings.compression.maxKeyFrameInterval, c.keyFrameInterval);
  }
}

using WriterStep = test::EngineTest;

TEST_F(WriterStep, OpensTheFileWithBothTracks) {
  EngineOptions options = test::defaultOptions();
  options.outputPath = "/tmp/out file.mp4";
  options.fps = 30;
  startRecording(options);
  auto simWriter = writer();
  EXPECT_EQ(simWriter->path, "/tmp/out file.mp4");
  EXPECT_EQ(simWriter->status(), platform::WriterStatus::writing);
  const platform::VideoSettings& video = simWriter->settings.video;
  EXPECT_EQ(video.width, 1920u);
  EXPECT_EQ(video.height, 1080u);
  EXPECT_EQ(video.compression.expectedSourceFrameRate, 30);
  EXPECT_EQ(simWriter->settings.audio.sampleRate, 48000);
  EXPECT_EQ(simWriter->settings.audio.channels, 2);
  EXPECT_EQ(simWriter->settings.audio.bitRate, 192000);
  EXPECT_TRUE(simWriter->sessionStarts().empty());  // the first frame begins the session
}

// A recording whose file cannot be written would never start; the parent
// hears so at once rather than at the stop.
TEST_F(WriterStep, AWriterThatCannotStartFailsTheStartWithItsErrorAndLeavesNoFile) {
  platform.writers.script.startFails = true;
  const EngineOptions options = test::defaultOptions();
  const auto result = start(options);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->domain, "SimMediaWriter");
  EXPECT_EQ((*result)->description, "The writer cannot start at " + options.outputPath);
  EXPECT_TRUE(platform.writers.opened().empty());
  EXPECT_FALSE(platform.writers.files->exists(options.outputPath));
  EXPECT_TRUE(noStreamRan());
  EXPECT_EQ(err().find("Recording started"), std::string::npos);
}

}  // namespace
}  // namespace qc
